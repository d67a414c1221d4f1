/*
 * Runs job actions by finding the first execution whose action class the action inherits from. The
 * composite fetches its executions at the first Execute and hands the action over outside its
 * lock. For an action with children, the chosen execution goes back to the same composite with one
 * child after another, until one does not succeed or the run may not continue. The two refer to
 * each other, so both are reached through callbacks and the parent's side holds only a weak
 * pointer.
 */
#include "service/jobs/JobActionExecutions.h"

#include "core/logging/UlvexLogger.h"

namespace quil {

TJobActionExecutionComposite::TJobActionExecutionComposite(TJobActionExecutionsSource AExecutions)
    : FSource(std::move(AExecutions)) {}

TJobResult TJobActionExecutionComposite::Execute(TJobAction& AAction, const TCanContinueFunc& ACanContinueFunc) {
  IJobActionExecutionPtr chosen;
  {
    std::lock_guard guard(FLock);
    // An empty list left by Dispose still counts as fetched, so after it Execute fails instead of
    // asking the source again.
    if (!FExecutions)
      FExecutions = FSource ? FSource() : std::vector<IJobActionExecutionPtr>{};
    for (const auto& execution : *FExecutions) {
      // The first match wins: an execution for a base class registered earlier hides a later one
      // for a derived class.
      if (execution && AAction.InheritsFrom(execution->ActionClass())) {
        chosen = execution;
        break;
      }
    }
  }
  // FLock is released by now, because a parent action's execution calls Execute again for its
  // children and one thread may not lock a std::mutex twice.
  if (chosen)
    return chosen->Execute(AAction, ACanContinueFunc);
  UlvexLogger()->LogError("No action executor found for job action: [%s]", AAction.ClassName());
  UlvexLogger()->LogObject("Failed action", &AAction);
  return TJobResult::jrFailed;
}

void TJobActionExecutionComposite::Dispose() {
  std::lock_guard guard(FLock);
  FExecutions = std::vector<IJobActionExecutionPtr>{};
}

TParentJobActionExecution::TParentJobActionExecution(TJobActionExecutionCompositeSource AActionExecution,
                                                     ISubJobExecStateReporterPtr AStateReporter)
    : FSource(std::move(AActionExecution)), FStateReporter(std::move(AStateReporter)) {}

TJobResult TParentJobActionExecution::ExecuteAction(TJobAction& AAction, const TCanContinueFunc& ACanContinueFunc) {
  auto& parent = static_cast<TParentJobAction&>(AAction);
  // Held weakly: the composite holds this execution.
  auto composite = FActionExecution.lock();
  if (!composite && FSource) {
    composite = FSource();
    FActionExecution = composite;
  }
  // A parent without children succeeds.
  TJobResult result = TJobResult::jrSuccessful;
  auto& children = parent.GetChildren();
  for (std::size_t i = 0; i < children.Count(); ++i) {
    TChildJobAction& child = *children[i];
    if (ACanContinueFunc && !ACanContinueFunc())
      break;
    auto scope = UlvexLogger()->TrackMethod("Process child action: " + child.ClassName());
    UlvexLogger()->LogObject("Action", &child);
    // An aborted start ends the loop without a finish report, and the parent's result is jrSkipped
    // even after successful children.
    if (FStateReporter &&
        FStateReporter->ReportStarted(parent.GetJobExecId(), child.GetChildExecId(), parent.GetJobId(),
                                      child.GetMessageCode(), TQuilItemKind::aiNone) == TJobStartResult::srAborted) {
      UlvexLogger()->LogWarning("Execution of sub job action is not allowed");
      result = TJobResult::jrSkipped;
      break;
    }
    try {
      result = composite ? composite->Execute(child, ACanContinueFunc) : TJobResult::jrFailed;
    } catch (...) {
      // Pairs the reported start with a finish before the exception goes on to the caller.
      if (FStateReporter)
        FStateReporter->ReportFinished(parent.GetJobExecId(), child.GetChildExecId(), parent.GetJobId(),
                                       TJobResult::jrNone, child.GetErrorCode());
      throw;
    }
    if (FStateReporter)
      FStateReporter->ReportFinished(parent.GetJobExecId(), child.GetChildExecId(), parent.GetJobId(), result,
                                     child.GetErrorCode());
    if (result != TJobResult::jrSuccessful)
      break;
  }
  return result;
}

void RegisterJobActionExecutions(TContainer& AContainer) {
  AContainer
      .RegisterType<TJobActionExecutionComposite>([](TContainer& C) {
        return std::make_shared<TJobActionExecutionComposite>([&C] { return C.ResolveAll<IJobActionExecution>(); });
      })
      .Implements<IJobActionExecutionComposite>()
      .AsSingleton();
  AContainer
      .RegisterType<TParentJobActionExecution>([](TContainer& C) {
        return std::make_shared<TParentJobActionExecution>([&C] { return C.Resolve<IJobActionExecutionComposite>(); },
                                                           C.Resolve<ISubJobExecStateReporter>());
      })
      .Implements<IJobActionExecution>("TParentJobActionExecution")
      .AsSingleton();
}

QUIL_DEFINE_CLASSES(TParentJobActionExecution);

} // namespace quil
