/*
 * Runs a job by passing its action to the composite of executions, which it resolves at the first
 * job and keeps for later ones.
 */
#include "service/jobs/JobProcessor.h"

#include "core/logging/UlvexLogger.h"
#include "model/jobs/Job.h"

namespace quil {

TActionExecutionJobProcessor::TActionExecutionJobProcessor(TJobActionExecutionCompositeSource AActionExecutions)
    : FSource(std::move(AActionExecutions)) {}

TActionExecutionJobProcessor::~TActionExecutionJobProcessor() {
  auto track = UlvexLogger()->TrackMethod(ClassName() + ".Destroy");
  // The wait belongs here, while the members and the override of InternalProcessJob still exist
  // for a running job.
  WaitForExecution();
}

TJobResult TActionExecutionJobProcessor::InternalProcessJob() {
  if (!FActionExecutions && FSource)
    FActionExecutions = FSource();
  TJobAction* action = GetJob() ? GetJob()->GetJobAction() : nullptr;
  if (!FActionExecutions || !action)
    return TJobResult::jrFailed;
  // Executions can ask through this callback between steps whether to go on.
  return FActionExecutions->Execute(*action, [this] { return CanContinue(); });
}

void RegisterActionExecutionJobProcessor(TContainer& AContainer) {
  AContainer
      .RegisterType<TActionExecutionJobProcessor>([](TContainer& C) {
        return std::make_shared<TActionExecutionJobProcessor>(
            [&C] { return C.Resolve<IJobActionExecutionComposite>(); });
      })
      .Implements<IActionExecutionJobProcessor>();
}

} // namespace quil
