#include "service/jobs/JobProcessor.h"

#include "core/logging/UlvexLogger.h"
#include "model/jobs/Job.h"
#include "platform/rtl/Guid.h"

#include <chrono>

namespace quil {

TCustomJobProcessor::TCustomJobProcessor() = default;

TCustomJobProcessor::~TCustomJobProcessor() { WaitForExecution(); }

void TCustomJobProcessor::WaitForExecution() {
  // A processor that never ran has nothing to wait for.
  if (FStarted) {
    FStarted = false;
    std::unique_lock guard(FFinishedLock);
    FFinishedChanged.wait_for(guard, std::chrono::milliseconds(5000), [this] { return FExecutionFinished; });
    guard.unlock();
    WaitFor();
  }
}

void TCustomJobProcessor::ProcessJob(TJob& AJob) {
  FJob = &AJob;
  FStarted = true;
  Start();
}

std::string TCustomJobProcessor::NewJobExecId() { return NewGuidString(); }

bool TCustomJobProcessor::CanContinue() { return !FProcessorPool || FProcessorPool->CanContinueWork(); }

void TCustomJobProcessor::SignalFinished() {
  std::lock_guard guard(FFinishedLock);
  FExecutionFinished = true;
  FFinishedChanged.notify_all();
}

bool TCustomJobProcessor::ReportStart() {
  TJobAction* action = FJob->GetJobAction();
  if (!FExecStateReporter || !action || action->GetJobExecId().empty()) {
    UlvexLogger()->LogDebug("No exec state reported");
    UlvexLogger()->LogDebug("Is ExecStateReporter assigned: %s", FExecStateReporter ? "True" : "False");
    UlvexLogger()->LogObject("Job", FJob);
    UlvexLogger()->LogObject("Job action", action);
    return false;
  }
  return FExecStateReporter->ReportStarted(action->GetJobExecId(), FJob->GetID(), std::string()) ==
         TJobStartResult::srAborted;
}

void TCustomJobProcessor::ReportEnd(TJobResult AResult) {
  TJobAction* action = FJob->GetJobAction();
  if (!FExecStateReporter || !action || action->GetJobExecId().empty()) {
    UlvexLogger()->LogDebug("No exec state reported");
    return;
  }
  FExecStateReporter->ReportFinished(action->GetJobExecId(), FJob->GetID(), AResult, std::string());
}

void TCustomJobProcessor::Execute() {
  try {
    UlvexLogger()->LogMessage("Process: \"%s\"", FJob->GetName());
    auto scope = UlvexLogger()->TrackMethod(ClassName() + ": Process: " + FJob->GetName());
    TJobAction* action = FJob->GetJobAction();
    if (!FJob->GetIsManualJob() && action)
      action->SetJobExecId(NewJobExecId());
    if (action)
      UlvexLogger()->LogMessage("Job action [%s]", action->ClassName());
    try {
      if (ReportStart()) {
        UlvexLogger()->LogWarning("Job execution aborted by Quil Server");
        if (FProcessorPool)
          FProcessorPool->GetOnJobAborted().Invoke(FJob);
      } else {
        TJobResult result = TJobResult::jrNone;
        try {
          result = ProcessAndWaitForJob();
        } catch (...) {
          if (ReportsJobEnd())
            ReportEnd(TJobResult::jrNone);
          throw;
        }
        if (ReportsJobEnd())
          ReportEnd(result);
      }
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "Failed job");
      UlvexLogger()->LogObject("Failed job", FJob);
    } catch (...) {
      UlvexLogger()->LogObject("Failed job", FJob);
    }
    try {
      if (auto pool = FProcessorPool) {
        std::shared_ptr<IJobProcessor> self = weak_from_this().lock();
        if (!self) // not held by a shared pointer: hand out a reference that owns nothing
          self = std::shared_ptr<IJobProcessor>(std::shared_ptr<void>(), static_cast<IJobProcessor*>(this));
        pool->ReleaseProcessor(self, ReportsJobEnd());
      }
      FProcessorPool.reset();
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "ReleaseProcessor");
    }
    FJob->SetState(TJobState::jsFinished);
    if (FJob->GetIsManualJob()) {
      delete FJob;
      FJob = nullptr;
    }
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "Execute");
  } catch (...) {
    UlvexLogger()->LogError("Execute: unknown error");
  }
  SignalFinished();
}

TActionExecutionJobProcessor::TActionExecutionJobProcessor(TJobActionExecutionCompositeSource AActionExecutions)
    : FSource(std::move(AActionExecutions)) {}

TActionExecutionJobProcessor::~TActionExecutionJobProcessor() {
  auto track = UlvexLogger()->TrackMethod(ClassName() + ".Destroy");
  WaitForExecution();
}

TJobResult TActionExecutionJobProcessor::InternalProcessJob() {
  if (!FActionExecutions && FSource)
    FActionExecutions = FSource();
  TJobAction* action = GetJob() ? GetJob()->GetJobAction() : nullptr;
  if (!FActionExecutions || !action)
    return TJobResult::jrFailed;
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
