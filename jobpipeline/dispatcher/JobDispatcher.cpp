#include "jobpipeline/dispatcher/JobDispatcher.h"

#include <memory>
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
void TJobDispatcher::PutBack(TJob& AJob) { FJobQueue->EnqueueJob(AJob); }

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

void TJobDispatcher::ProcessQueue() {
  auto log = UlvexLogger();
  auto track = log->TrackMethod("ProcessQueue");
  std::lock_guard guard(FCriticalSection);
  // Skipped manual jobs go back once the pass is over, so a pass never meets them again.
  std::vector<std::unique_ptr<TJob>> skipped;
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
      owned.release();
      processor->ProcessJob(*job);
    }
  } catch (...) {
    for (const auto& job : skipped)
      PutBack(*job);
    throw;
  }
  for (const auto& job : skipped)
    PutBack(*job);
}

QUIL_DEFINE_CLASSES(TJobDispatcher);

} // namespace quil
