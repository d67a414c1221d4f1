#pragma once
// The queue of the agent-task pipeline: while an agent restart is pending, the restart task
// goes first.

#include <string_view>

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "jobpipeline/queue/JobQueue.h"
#include "model/jobactions/ScannerJobAction.h"

namespace quil {

inline constexpr std::string_view kRestartAgentTaskContentId = "{D1831D0F-0620-4A5C-A0BE-0EBE5F41D040}";

class TAgentTaskJobQueue : public TJobQueueOf<TScannerJobAction> {
public:
  // Any of the three may be empty.
  TAgentTaskJobQueue(IManualJobSaverPtr AManualJobSaver, IManualJobListProviderPtr AManualJobLoader,
                     IJobServantPtr AJobServant);

protected:
  TJob* PeekNextJobLocked() override;

private:
  IJobServantPtr FJobServant;
};

} // namespace quil
