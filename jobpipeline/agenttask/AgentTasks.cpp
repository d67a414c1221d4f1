/*
 * Implements three agent commands that trigger work elsewhere: one calls the restart command, the
 * other two flag job-list providers to load from the server on their next fetch. Each task gets
 * its target from a function called at execution time, so a target registered after construction
 * is still found. Client ID, job action and continue condition are ignored.
 */
#include "jobpipeline/agenttask/AgentTasks.h"

#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "core/logging/UlvexLogger.h"
#include "jobpipeline/providers/AgentTaskJobListProvider.h"

namespace quil {

TRestartAgentTask::TRestartAgentTask(std::function<std::shared_ptr<IQuilAgentRestartCommand>()> ARestartAgentCommand)
    : FRestartAgentCommand(std::move(ARestartAgentCommand)) {}

bool TRestartAgentTask::Execute(const std::string&, TScannerJobAction&, const TCanContinueProcessing&) {
  auto command = FRestartAgentCommand ? FRestartAgentCommand() : nullptr;
  if (!command) {
    UlvexLogger()->LogWarning("No agent restart command registered");
    // A missing command is only logged and still counts as success, so TAgentTaskJobProcessor
    // returns jrSuccessful for the job.
    return true;
  }
  command->RestartAgent();
  return true;
}

std::string TRestartAgentTask::GetAgentTaskId() {
  return std::string(agenttask::RestartAgentId);
}

TSettingsWatchTask::TSettingsWatchTask(std::function<IJobListProviderPtr()> ATaskJobListProvider)
    : FTaskJobListProvider(std::move(ATaskJobListProvider)) {}

bool TSettingsWatchTask::Execute(const std::string&, TScannerJobAction&, const TCanContinueProcessing&) {
  // An unset function and a function returning null are treated alike: this provider is skipped
  // without a log entry.
  if (auto provider = FTaskJobListProvider ? FTaskJobListProvider() : nullptr)
    provider->SetLoadListFromServerOnNextFetch(true);
  // Checked independently of the first provider, so either list is reloaded even when the other
  // provider is absent.
  if (auto updates = GWumJobListProvider.Get())
    updates->SetLoadListFromServerOnNextFetch(true);
  return true;
}

std::string TSettingsWatchTask::GetAgentTaskId() {
  return std::string(agenttask::SettingsWatchId);
}

TClientCommandScanner::TClientCommandScanner(std::function<IJobListProviderPtr()> AJobListProvider)
    : FJobListProvider(std::move(AJobListProvider)) {}

bool TClientCommandScanner::Execute(const std::string&, TScannerJobAction&, const TCanContinueProcessing&) {
  if (auto provider = FJobListProvider ? FJobListProvider() : nullptr)
    provider->SetLoadListFromServerOnNextFetch(true);
  else
    UlvexLogger()->LogWarning("No client-command job-list provider registered");
  // Reports that the request was made, not that commands were found; the loading happens at the
  // provider's next fetch.
  return true;
}

std::string TClientCommandScanner::GetAgentTaskId() {
  return std::string(agenttask::ClientCommandScannerId);
}

} // namespace quil
