/*
 * Takes one job from ProcessJob to its hand-back. ProcessJob stores the job and starts Execute, on
 * a pool thread if the pool offers them and accepts the work, otherwise on the processor's own
 * thread. Execute calls RunAndReport, which holds back the exceptions of the run, and then Finish,
 * which gives up the pool. Last it sets FExecutionFinished under FFinishedLock, the signal
 * WaitForExecution waits for. The pool and the reporter have to be set before ProcessJob, because
 * the run reads them from another thread.
 */
#include "model/pipeline/CustomJobProcessor.h"

#include "core/logging/UlvexLogger.h"
#include "model/jobs/Job.h"
#include "platform/rtl/Guid.h"

#include <chrono>
#include <optional>

namespace quil {

TCustomJobProcessor::TCustomJobProcessor() = default;

TCustomJobProcessor::~TCustomJobProcessor() {
  WaitForExecution();
}

void TCustomJobProcessor::WaitForExecution() {
  // A processor that never ran has nothing to wait for.
  if (!FStarted)
    return;
  // Cleared at once, so that a second call, such as the one from this class's destructor after a
  // derived destructor made its own, returns immediately.
  FStarted = false;
  std::unique_lock guard(FFinishedLock);
  if (FOnPoolThread) {
    FFinishedChanged.wait(guard, [this] { return FExecutionFinished; });
    return;
  }
  FFinishedChanged.wait_for(guard, std::chrono::milliseconds(5000), [this] { return FExecutionFinished; });
  // Execute needs this lock to set the flag. If a run outlasts the 5 s, joining with the lock held
  // would leave both threads waiting for each other.
  guard.unlock();
  WaitFor();
}

void TCustomJobProcessor::ProcessJob(TJob& AJob) {
  FJob = &AJob;
  if (AJob.GetIsManualJob())
    FManualJob.reset(&AJob);
  FStarted = true;
  if (auto* threads = dynamic_cast<IProcessorThreads*>(FProcessorPool.get())) {
    FOnPoolThread = true;
    // the pool holds this processor until the job is handed back
    if (threads->RunOnProcessorThread([this] { Execute(); }))
      return;
    // The pool refused the work, so the flag goes back to false; WaitForExecution must then join
    // the thread started below.
    FOnPoolThread = false;
  }
  Start();
}

std::string TCustomJobProcessor::NewJobExecId() {
  return NewGuidString();
}

bool TCustomJobProcessor::CanContinue() {
  auto pool = FProcessorPool;
  return !pool || pool->CanContinueWork();
}

void TCustomJobProcessor::Execute() {
  FRunner.store(std::this_thread::get_id());
  auto log = UlvexLogger();
  try {
    log->LogMessage("Process: \"%s\"", FJob->GetName());
    auto scope = log->TrackMethod(ClassName() + ": Process: " + FJob->GetName());
    TJobAction* action = FJob->GetJobAction();
    // A manual job keeps the execution ID its action already has, while other jobs get a new one
    // for this run. This comes before RunAndReport, since nothing is reported for an empty ID.
    if (!FJob->GetIsManualJob() && action)
      action->SetJobExecId(NewJobExecId());
    if (action)
      log->LogMessage("Job action [%s]", action->ClassName());
    RunAndReport();
    Finish();
  } catch (const std::exception& e) {
    log->LogException(e, "Execute");
  } catch (...) {
    log->LogError("Execute: unknown error");
  }
  // Reached after an exception too, so a waiter is not left hanging. Notifying under the lock
  // keeps a waiting destructor from destroying the condition variable before notify_all returns.
  std::lock_guard guard(FFinishedLock);
  FExecutionFinished = true;
  FFinishedChanged.notify_all();
}

void TCustomJobProcessor::RunAndReport() {
  try {
    if (ReportStart()) {
      UlvexLogger()->LogWarning("Job execution aborted by Quil Server");
      if (FProcessorPool)
        FProcessorPool->GetOnJobAborted().Invoke(FJob);
      KeepEnd();
      return;
    }
    TJobResult result = TJobResult::jrNone;
    try {
      result = ProcessAndWaitForJob();
    } catch (...) {
      KeepEnd();
      if (ReportsJobEnd())
        ReportEnd(TJobResult::jrNone);
      // The outer handler logs the exception and ends it there, so Execute still goes on to Finish
      // and the job is handed back.
      throw;
    }
    KeepEnd();
    if (ReportsJobEnd())
      ReportEnd(result);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "Failed job");
    UlvexLogger()->LogObject("Failed job", FJob);
  } catch (...) {
    UlvexLogger()->LogObject("Failed job", FJob);
  }
}

// The job is marked finished and handed back under the pipeline's job-state lock: a pass
// never sees it half done. The pool gets a reference that owns nothing; it owns the processor
// already, and a last reference dropped here would end the processor on its own thread.
void TCustomJobProcessor::Finish() {
  // The member is empty from here on, and the local reference keeps the pool alive until the lock
  // obtained from it has been released.
  IJobProcessorPoolPtr pool = std::move(FProcessorPool);
  std::optional<std::unique_lock<platform::TFairRecursiveMutex>> stateGuard;
  if (auto* lock = dynamic_cast<IJobStateLock*>(pool.get()))
    stateGuard.emplace(lock->GetJobStateLock());
  FJob->SetState(TJobState::jsFinished);
  try {
    if (pool)
      pool->ReleaseProcessor(IJobProcessorPtr(std::shared_ptr<void>(), static_cast<IJobProcessor*>(this)),
                             ReportsJobEnd());
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ReleaseProcessor");
  }
  stateGuard.reset();
  // The manual job is freed only after the hand-back, as ReleaseProcessor may still read it. FJob
  // is cleared with it so that GetJob does not return a dangling pointer.
  if (FManualJob && FManualJob.get() == FJob) {
    FManualJob.reset();
    FJob = nullptr;
  }
}

void TCustomJobProcessor::KeepEnd() {
  // without the pool's job-done the end leaves no state to keep
  auto* keeper = dynamic_cast<IJobEndKeeper*>(FProcessorPool.get());
  if (!keeper || !ReportsJobEnd())
    return;
  try {
    keeper->KeepJobEnd(*FJob);
  } catch (const std::exception& e) {
    // the end is reported all the same
    UlvexLogger()->LogException(e, "KeepJobEnd");
  }
}

bool TCustomJobProcessor::ReportStart() {
  TJobAction* action = FJob->GetJobAction();
  // Without a reporter, an action or an execution ID the answer is false, which means not aborted:
  // the job runs unreported.
  if (!FExecStateReporter || !action || action->GetJobExecId().empty()) {
    auto log = UlvexLogger();
    if (log->IsOn(TUlvexLevel::lvDebug)) {
      log->LogDebug("No exec state reported");
      log->LogDebug("Is ExecStateReporter assigned: %s", FExecStateReporter ? "True" : "False");
      log->LogObject("Job", FJob);
      log->LogObject("Job action", action);
    }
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

} // namespace quil
