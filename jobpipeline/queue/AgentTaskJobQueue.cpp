/*
 * While the job servant reports a requested restart, looks through the queued entries for the
 * restart task instead of taking the front of the base class's heap.
 */
#include "jobpipeline/queue/AgentTaskJobQueue.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

TAgentTaskJobQueue::TAgentTaskJobQueue(IManualJobSaverPtr AManualJobSaver, IManualJobListProviderPtr AManualJobLoader,
                                       IJobServantPtr AJobServant)
    : TJobQueueOf<TScannerJobAction>(std::move(AManualJobSaver), std::move(AManualJobLoader)),
      FJobServant(std::move(AJobServant)) {}

TJob* TAgentTaskJobQueue::PeekNextJobLocked() {
  if (FJobServant && FJobServant->IsRestartRequested()) {
    TJob* manual = nullptr;
    for (const TEntry& entry : EntriesLocked()) {
      if (!SameText(entry.Job->GetContentId(), kRestartAgentTaskContentId))
        continue;
      if (!entry.Job->GetIsManualJob())
        return entry.Job;
      // A manual restart task is only a fallback: the scan goes on, since an automatic one queued
      // later still wins.
      if (!manual)
        manual = entry.Job;
    }
    if (manual)
      return manual;
  }
  return TJobQueue::PeekNextJobLocked();
}

} // namespace quil
