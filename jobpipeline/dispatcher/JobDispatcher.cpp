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
  TStartConditionFacade& LFacade = AJob.GetCondition();
  if (!LFacade.GetReEvaluateBeforeRun() || AJob.GetCanRunParallel())
    return false;
  // the queue's copy of a manual job comes without the run information its conditions ask
  if (!AJob.GetSystemRunInfo() && FJobListProvider) {
    TSystemRunInfo* LInfo = FJobListProvider->GetSystemRunInfo();
    AJob.SetSystemRunInfo(LInfo);
    for (auto* LCondition : LFacade.GetConditions())
      LCondition->SetSystemRunInfo(LInfo);
  }
  LFacade.SetIsReEvaluationRun(true);
  TDateTime LNext = CNotMet;
  try {
    LNext = LFacade.CalcNextExecution(Now());
  } catch (...) {
    LFacade.SetIsReEvaluationRun(false);
    throw;
  }
  LFacade.SetIsReEvaluationRun(false);
  return LNext == CNotMet;
}

void TJobDispatcher::ProcessQueue() {
  auto LLog = UlvexLogger();
  auto LTrack = LLog->TrackMethod("ProcessQueue");
  std::lock_guard LGuard(FCriticalSection);
  // Skipped manual jobs go back once the pass is over, so a pass never meets them again.
  std::vector<std::unique_ptr<TJob>> LSkipped;
  try {
    for (TJob* LJob = FJobQueue->DequeueNextJob(); LJob; LJob = FJobQueue->DequeueNextJob()) {
      std::unique_ptr<TJob> LOwned = OwnIfManual(LJob);
      if (FJobServant && FJobServant->GetIsSystemShutdownInProgress()) {
        LLog->LogWarning("System shutdown is in progress. Enqueue the job again and do not run it now");
        if (LOwned)
          PutBack(*LJob);
        break;
      }
      if (FJobServant && !FJobServant->IsJobStartDuringRebootAllowed(LJob->GetContentId())) {
        LLog->LogWarning("Job is skipped, because an agent restart or a reboot is requested");
        LLog->LogWarning("Skipped job: \"%s\"", LJob->GetName());
        if (LOwned)
          LSkipped.push_back(std::move(LOwned));
        continue;
      }
      LLog->LogMessage("Try to dispatch job: \"%s\"", LJob->GetName());
      if (DropAfterReEvaluation(*LJob)) {
        LLog->LogWarning("Job is dropped, because it's start condition is not fulfilled anymore");
        LLog->LogObject(TUlvexLevel::lvWarning, "Dropped job", LJob);
        LJob->GetCondition().SetAlreadyRunFlag(false);
        FOnJobDropped.Invoke(LJob);
        LJob->SetNextExecution(CNextExecutionNotComputed);
        if (LOwned)
          FJobListProvider->AddManualJob(*LOwned.release());
        continue;
      }
      IJobProcessorPtr LProcessor = FProcessorPool->RequestProcessor(LJob);
      if (!LProcessor) {
        LLog->LogMessage("No processor available for job: \"%s\"", LJob->GetName());
        PutBack(*LJob);
        break;
      }
      if (FJobServant && !FJobServant->IsJobStartAllowed(*LJob)) {
        // the processor never ran: it goes at once, without waiting for a run
        FJobQueue->EnqueueJob(*LJob);
        LProcessor->SetJob(LJob);
        FProcessorPool->ReleaseProcessor(LProcessor, false);
        LProcessor->SetJob(nullptr);
        break;
      }
      LJob->SetNextExecution(CNextExecutionNotComputed);
      LJob->SetState(TJobState::jsRunning);
      // the processor takes a manual job over
      LOwned.release();
      LProcessor->ProcessJob(*LJob);
    }
  } catch (...) {
    for (const auto& LJob : LSkipped)
      PutBack(*LJob);
    throw;
  }
  for (const auto& LJob : LSkipped)
    PutBack(*LJob);
}

QUIL_DEFINE_CLASSES(TJobDispatcher);

} // namespace quil
