#include "jobpipeline/queue/AgentTaskJobQueue.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

TAgentTaskJobQueue::TAgentTaskJobQueue(IManualJobSaverPtr AManualJobSaver, IManualJobListProviderPtr AManualJobLoader,
                                       IJobServantPtr AJobServant)
    : TJobQueueOf<TScannerJobAction>(std::move(AManualJobSaver), std::move(AManualJobLoader)),
      FJobServant(std::move(AJobServant)) {}

TJob* TAgentTaskJobQueue::PeekNextJobLocked() {
  if (FJobServant && FJobServant->IsRestartRequested()) {
    TJob* LManual = nullptr;
    for (const TEntry& LEntry : EntriesLocked()) {
      if (!SameText(LEntry.Job->GetContentId(), kRestartAgentTaskContentId)) continue;
      if (!LEntry.Job->GetIsManualJob()) return LEntry.Job;
      if (!LManual) LManual = LEntry.Job;
    }
    if (LManual) return LManual;
  }
  return TJobQueue::PeekNextJobLocked();
}

} // namespace quil
