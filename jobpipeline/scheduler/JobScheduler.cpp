/*
 * Fetches the provider's jobs, keeps those whose condition kinds are allowed, syncs the queue to
 * them and then enqueues the ones that are due. The sync runs first, so automatic jobs that left
 * the allowed list are out of the queue before new ones enter. Each computed execution time is
 * stored on its job, and while it is set a later call compares it without evaluating the
 * conditions again.
 */
#include "jobpipeline/scheduler/JobScheduler.h"

#include <vector>

#include "core/logging/UlvexLogger.h"
#include "model/jobs/Job.h"
#include "platform/rtl/Clock.h"

namespace quil {

TJobScheduler::TJobScheduler(IJobListProviderPtr AJobProvider, IJobQueuePtr AJobQueue, IJobServantPtr AJobServant)
    : FJobProvider(std::move(AJobProvider)), FJobQueue(std::move(AJobQueue)), FJobServant(std::move(AJobServant)) {}

bool TJobScheduler::HasAllowedConditions(const TJob& AJob, TConditions AAllowedConditions) noexcept {
  const TConditions kinds = AJob.GetCondition().GetConditionKinds();
  // The product is the set intersection, so one shared kind is enough.
  return kinds.Empty() || !(kinds * AAllowedConditions).Empty();
}

std::int32_t TJobScheduler::UpdateQueue(TConditions AAllowedConditions) {
  auto log = UlvexLogger();
  auto track = log->TrackMethod("UpdateQueue");
  const TDateTime now = Now();
  // due to the millisecond, as the queue compares times
  const std::int64_t nowMs = DateTimeToMSecs(now);
  std::int32_t count = 0;
  try {
    std::vector<TJob*> allowed;
    for (TJob* job : FJobProvider->FetchJobList())
      if (HasAllowedConditions(*job, AAllowedConditions))
        allowed.push_back(job);
    // Running jobs are still in this list; they are skipped only for the enqueueing below.
    FJobQueue->SyncQueue(allowed);

    std::vector<TJob*> affected;
    affected.reserve(allowed.size());
    for (TJob* job : allowed) {
      if (job->GetState() == TJobState::jsRunning)
        continue;
      if (!job->GetJobAction() || job->GetContentId().empty()) {
        log->LogObject(TUlvexLevel::lvWarning, "Job is not initialized.", job);
        continue;
      }
      affected.push_back(job);
    }

    for (TJob* job : affected) {
      TStartConditionFacade& facade = job->GetCondition();
      if (job->GetNextExecution() == CNextExecutionNotComputed) {
        log->LogMessage("Check job start condition: \"%s\"", job->GetName());
        job->SetNextExecution(facade.CalcNextExecution(now));
      }
      // Still not computed here means that the conditions gave no time. With nowMs at 1000, a job
      // at 1000 is due and one at 1001 waits.
      const TDateTime next = job->GetNextExecution();
      // a job set to run later (an agent task with a start time) waits for its time
      if (next == CNextExecutionNotComputed || DateTimeToMSecs(next) > nowMs)
        continue;
      if (FJobServant && !FJobServant->IsJobStartDuringRebootAllowed(job->GetContentId())) {
        log->LogWarning("Job is skipped, because a reboot or agent restart is requested");
        log->LogObject("Skipped job", job);
        continue;
      }
      // Refused for a content ID already queued: the job is not counted, and a manual one stays
      // with the provider.
      if (!FJobQueue->EnqueueJob(*job))
        continue;
      log->LogMessage("New job in queue: \"%s\"", job->GetName());
      log->LogObject("Condition", &facade);
      ++count;
      // the queue holds its own copy; this frees the provider's
      if (job->GetIsManualJob())
        FJobProvider->RemoveManualJob(*job);
    }
  } catch (const std::exception& e) {
    // An exception ends the whole call, but jobs queued before it stay queued and counted.
    log->LogException(e, "TJobScheduler.UpdateQueue");
  }
  log->LogInteger("New enqueued jobs count", count);
  return count;
}

} // namespace quil
