#include "jobpipeline/dispatcher/JobDispatcher.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Clock.h"

namespace quil {

TJobDispatcher::TJobDispatcher(IJobQueuePtr AJobQueue, IJobProcessorPoolPtr AProcessorPool, IJobServantPtr AJobServant,
                               IJobListProviderPtr AJobListProvider)
    : FJobQueue(std::move(AJobQueue)), FProcessorPool(std::move(AProcessorPool)), FJobServant(std::move(AJobServant)),
      FJobListProvider(std::move(AJobListProvider)) {}

namespace {

// The queue hands out a manual job for the caller to own, and keeps an automatic one.
std::unique_ptr<TJob> OwnIfManual(TJob* AJob) {
  return std::unique_ptr<TJob>(AJob->GetIsManualJob() ? AJob : nullptr);
}

} // namespace

// The queue takes a copy of a manual job; the one handed out stays with its owner.
void TJobDispatcher::PutBack(TJob& AJob) {
  FJobQueue->EnqueueJob(AJob);
}

bool TJobDispatcher::DropAfterReEvaluation(TJob& AJob) {
  TStartConditionFacade& facade = AJob.GetCondition();
  if (!facade.GetReEvaluateBeforeRun() || AJob.GetCanRunParallel())
    return false;
  // the queue's copy of a manual job comes without the run information its conditions ask
  if (!AJob.GetSystemRunInfo() && FJobListProvider) {
    TSystemRunInfo* info = FJobListProvider->GetSystemRunInfo();
    AJob.SetSystemRunInfo(info);
    for (auto* condition : facade.GetConditions())
      condition->SetSystemRunInfo(info);
  }
  facade.SetIsReEvaluationRun(true);
  TDateTime next = CNotMet;
  try {
    next = facade.CalcNextExecution(Now());
  } catch (...) {
    facade.SetIsReEvaluationRun(false);
    throw;
  }
  facade.SetIsReEvaluationRun(false);
  return next == CNotMet;
}

// Manual jobs leave the files before their runs can report anything: a process killed after a
// run's start must not find its job there again. The queue's first, so that a job moving from
// the provider to the queue is in one of them at every moment.
void TJobDispatcher::SaveBeforeStart() {
  try {
    if (auto* saves = dynamic_cast<IPassSaves*>(FJobQueue.get()))
      saves->FlushSaves();
    if (auto* saves = dynamic_cast<IPassSaves*>(FJobListProvider.get()))
      saves->FlushSaves();
  } catch (const std::exception& e) {
    // the job runs all the same; the pass tries the saves again
    UlvexLogger()->LogException(e, "TJobDispatcher.SaveBeforeStart");
  }
}

void TJobDispatcher::ProcessQueue() {
  auto log = UlvexLogger();
  auto track = log->TrackMethod("ProcessQueue");
  std::lock_guard guard(FCriticalSection);
  // Skipped manual jobs go back once the pass is over, so a pass never meets them again.
  std::vector<std::unique_ptr<TJob>> skipped;
  // The processors start once the files no longer hold their manual jobs, all at the end.
  std::vector<std::pair<IJobProcessorPtr, TJob*>> starts;
  bool manualStart = false;
  // Every processor handed out starts, whatever fails before it; the first error goes on.
  const auto finish = [&] {
    std::exception_ptr error;
    try {
      for (const auto& job : skipped)
        PutBack(*job);
    } catch (...) {
      error = std::current_exception();
    }
    skipped.clear();
    if (manualStart)
      SaveBeforeStart();
    for (auto& [processor, job] : starts) {
      try {
        processor->ProcessJob(*job);
      } catch (...) {
        if (!error)
          error = std::current_exception();
      }
    }
    starts.clear();
    if (error)
      std::rethrow_exception(error);
  };
  try {
    for (TJob* job = FJobQueue->DequeueNextJob(); job; job = FJobQueue->DequeueNextJob()) {
      std::unique_ptr<TJob> owned = OwnIfManual(job);
      if (FJobServant && FJobServant->GetIsSystemShutdownInProgress()) {
        log->LogWarning("System shutdown is in progress. Enqueue the job again and do not run it now");
        if (owned)
          PutBack(*job);
        break;
      }
      if (FJobServant && !FJobServant->IsJobStartDuringRebootAllowed(job->GetContentId())) {
        log->LogWarning("Job is skipped, because an agent restart or a reboot is requested");
        log->LogWarning("Skipped job: \"%s\"", job->GetName());
        if (owned)
          skipped.push_back(std::move(owned));
        continue;
      }
      log->LogMessage("Try to dispatch job: \"%s\"", job->GetName());
      if (DropAfterReEvaluation(*job)) {
        log->LogWarning("Job is dropped, because it's start condition is not fulfilled anymore");
        log->LogObject(TUlvexLevel::lvWarning, "Dropped job", job);
        job->GetCondition().SetAlreadyRunFlag(false);
        FOnJobDropped.Invoke(job);
        job->SetNextExecution(CNextExecutionNotComputed);
        if (owned)
          FJobListProvider->AddManualJob(*owned.release());
        continue;
      }
      IJobProcessorPtr processor = FProcessorPool->RequestProcessor(job);
      if (!processor) {
        log->LogMessage("No processor available for job: \"%s\"", job->GetName());
        PutBack(*job);
        break;
      }
      if (FJobServant && !FJobServant->IsJobStartAllowed(*job)) {
        // the processor never ran: it goes at once, without waiting for a run
        FJobQueue->EnqueueJob(*job);
        processor->SetJob(job);
        FProcessorPool->ReleaseProcessor(processor, false);
        processor->SetJob(nullptr);
        break;
      }
      job->SetNextExecution(CNextExecutionNotComputed);
      job->SetState(TJobState::jsRunning);
      // the processor takes a manual job over
      manualStart = manualStart || owned != nullptr;
      owned.release();
      starts.emplace_back(std::move(processor), job);
    }
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // the loop's error is the one that goes on
    }
    throw;
  }
  finish();
}

QUIL_DEFINE_CLASSES(TJobDispatcher);

} // namespace quil
