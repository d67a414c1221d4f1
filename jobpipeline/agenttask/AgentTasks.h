#pragma once
// The agent commands of this library: restart the agent, reload the job lists, scan for client
// commands (which only asks the client-command provider to reload).

#include <functional>
#include <memory>

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "jobpipeline/common/PipelineIntf.h"
#include "model/jobs/JobAction.h"

namespace quil {

// A task that only runs; its scan alone does nothing.
class TAgentCommandTask : public IAgentTask {
public:
  bool ScanOnly(const std::string&, TScannerJobAction&, const TCanContinueProcessing&, const std::string&) override {
    return true;
  }
};

class TRestartAgentTask final : public TAgentCommandTask {
public:
  explicit TRestartAgentTask(std::function<std::shared_ptr<IQuilAgentRestartCommand>()> ARestartAgentCommand);
  [[nodiscard]] bool Execute(const std::string& AClientId, TScannerJobAction& AJobAction,
                             const TCanContinueProcessing& ACanContinueProcessing) override;
  std::string GetAgentTaskId() override;

private:
  std::function<std::shared_ptr<IQuilAgentRestartCommand>()> FRestartAgentCommand;
};

class TSettingsWatchTask final : public TAgentCommandTask {
public:
  explicit TSettingsWatchTask(std::function<IJobListProviderPtr()> ATaskJobListProvider);
  [[nodiscard]] bool Execute(const std::string& AClientId, TScannerJobAction& AJobAction,
                             const TCanContinueProcessing& ACanContinueProcessing) override;
  std::string GetAgentTaskId() override;

private:
  std::function<IJobListProviderPtr()> FTaskJobListProvider;
};

class TClientCommandScanner final : public TAgentCommandTask {
public:
  // The client-command provider belongs to another module; none registered leaves nothing to do.
  explicit TClientCommandScanner(std::function<IJobListProviderPtr()> AJobListProvider);
  [[nodiscard]] bool Execute(const std::string& AClientId, TScannerJobAction& AJobAction,
                             const TCanContinueProcessing& ACanContinueProcessing) override;
  std::string GetAgentTaskId() override;

private:
  std::function<IJobListProviderPtr()> FJobListProvider;
};

} // namespace quil
