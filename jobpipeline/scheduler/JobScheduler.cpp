#include "jobpipeline/scheduler/JobScheduler.h"

#include <vector>

#include "core/logging/UlvexLogger.h"
#include "model/jobs/Job.h"
#include "platform/rtl/Clock.h"

namespace quil {

TJobScheduler::TJobScheduler(IJobListProviderPtr AJobProvider, IJobQueuePtr AJobQueue, IJobServantPtr AJobServant)
    : FJobProvider(std::move(AJobProvider)), FJobQueue(std::move(AJobQueue)), FJobServant(std::move(AJobServant)) {}

bool TJobScheduler::HasAllowedConditions(const TJob& AJob, TConditions AAllowedConditions) noexcept {
  const TConditions LKinds = AJob.GetCondition().GetConditionKinds();
  return LKinds.Empty() || !(LKinds * AAllowedConditions).Empty();
}

std::int32_t TJobScheduler::UpdateQueue(TConditions AAllowedConditions) {
  auto LLog = UlvexLogger();
  auto LTrack = LLog->TrackMethod("UpdateQueue");
  const TDateTime LNow = Now();
  // due to the millisecond, as the queue compares times
  const std::int64_t LNowMs = DateTimeToMSecs(LNow);
  std::int32_t LCount = 0;
  try {
    std::vector<TJob*> LAllowed;
    for (TJob* LJob : FJobProvider->FetchJobList())
      if (HasAllowedConditions(*LJob, AAllowedConditions)) LAllowed.push_back(LJob);
    FJobQueue->SyncQueue(LAllowed);

    std::vector<TJob*> LAffected;
    LAffected.reserve(LAllowed.size());
    for (TJob* LJob : LAllowed) {
      if (LJob->GetState() == TJobState::jsRunning) continue;
      if (!LJob->GetJobAction() || LJob->GetContentId().empty()) {
        LLog->LogObject(TUlvexLevel::lvWarning, "Job is not initialized.", LJob);
        continue;
      }
      LAffected.push_back(LJob);
    }

    for (TJob* LJob : LAffected) {
      TStartConditionFacade& LFacade = LJob->GetCondition();
      if (LJob->GetNextExecution() == CNextExecutionNotComputed) {
        LLog->LogMessage("Check job start condition: \"%s\"", LJob->GetName());
        LJob->SetNextExecution(LFacade.CalcNextExecution(LNow));
      }
      const TDateTime LNext = LJob->GetNextExecution();
      // a job set to run later (an agent task with a start time) waits for its time
      if (LNext == CNextExecutionNotComputed || DateTimeToMSecs(LNext) > LNowMs) continue;
      if (FJobServant && !FJobServant->IsJobStartDuringRebootAllowed(LJob->GetContentId())) {
        LLog->LogWarning("Job is skipped, because a reboot or agent restart is requested");
        LLog->LogObject("Skipped job", LJob);
        continue;
      }
      if (!FJobQueue->EnqueueJob(*LJob)) continue;
      LLog->LogMessage("New job in queue: \"%s\"", LJob->GetName());
      LLog->LogObject("Condition", &LFacade);
      ++LCount;
      // the queue holds its own copy; this frees the provider's
      if (LJob->GetIsManualJob()) FJobProvider->RemoveManualJob(*LJob);
    }
  } catch (const std::exception& E) {
    LLog->LogException(E, "TJobScheduler.UpdateQueue");
  }
  LLog->LogInteger("New enqueued jobs count", LCount);
  return LCount;
}

} // namespace quil
