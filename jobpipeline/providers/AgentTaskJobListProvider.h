#pragma once
// The job-list provider of the agent tasks: scanner jobs from the server, and agent tasks
// queued by their ID from other modules.

#include <string>
#include <string_view>

#include "agentruntime/interfaces/AgentTaskQueueIntf.h"
#include "jobpipeline/common/PipelineIntf.h"
#include "jobpipeline/providers/CustomJobListProvider.h"
#include "platform/container/Container.h"

namespace quil {

namespace agenttask {
inline constexpr std::string_view RestartAgentId = "{D1831D0F-0620-4A5C-A0BE-0EBE5F41D040}";
inline constexpr std::string_view SettingsWatchId = "{EE727092-AD9C-42F3-B73D-053CAD48C72B}";
inline constexpr std::string_view ClientCommandScannerId = "{F5C78CFA-15A8-434E-812F-6FB8908CB015}";
// Jobs of this content are never taken from the server's list.
inline constexpr std::string_view IgnoredContentId = "{50016F8B-504D-4D1D-ACE0-A94F6EAC704F}";
} // namespace agenttask

// The display name of an agent task; empty for an unknown ID.
std::string AgentTaskDisplayName(std::string_view AAgentTaskId);
// A new action for the task: the scanner classes that carry settings by their ID, else the
// plain scanner action.
std::unique_ptr<TScannerJobAction> CreateAgentTaskAction(const std::string& AAgentTaskId);

class TAgentTaskJobListProvider : public TClientJobListProvider,
                                  public IJobListProviderOf<TScannerJobAction>,
                                  public IAgentTaskQueue {
  QUIL_CLASS(TAgentTaskJobListProvider, TClientJobListProvider);

public:
  TAgentTaskJobListProvider(IServerRequestSenderPtr ARequestSender, TLazy<IAgentTaskDispatcher> AAgentTaskDispatcher,
                            TClientIdSource AClientId, IManualJobListProviderPtr AManualJobListLoader,
                            IManualJobSaverPtr AManualJobListSaver,
                            IStartConditionStorageManagerPtr AStartConditionStorageManager);

  void EnqueueAgentTask(const std::string& AScannerId, TDateTime ANow) override;
  void EnqueueAgentTask(const std::string& AScannerId, TDateTime ANow, std::int32_t AStartDelayInMinutes) override;
  void EnqueueAllAgentTasks(TDateTime ANow) override;
  void RunAndWaitForAgentTask(const std::string& AScannerId) override;

protected:
  bool ManualJobNeedsRegisteredClient(const std::string& AJobId) override;
  [[nodiscard]] bool LoadJobs(TJobList& AList, std::int32_t& AManualCount) override;
  bool LoadedOnlyManualJobs() override { return LastManualJobCount() > 0; }

private:
  std::unique_ptr<TJob> CreateAgentTaskJob(const std::string& AAgentTaskId, TDateTime ANow);
  bool HasManualJob(std::string_view AId);

  TLazy<IAgentTaskDispatcher> FAgentTaskDispatcher;
};

} // namespace quil
