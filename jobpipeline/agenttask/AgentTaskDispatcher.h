#pragma once
// Finds the agent task registered for a scanner action's content ID and runs it.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "jobpipeline/common/PipelineIntf.h"

namespace quil {

using TAgentTasksSource = std::function<std::vector<IAgentTaskPtr>()>;

class TAgentTaskDispatcher : public IAgentTaskDispatcher {
public:
  // The tasks are fetched at first use, so that tasks of modules loaded later are seen.
  TAgentTaskDispatcher(TClientIdSource AClientId, TAgentTasksSource ATasks);

  [[nodiscard]] bool StartScanner(TJob& AJob, const TCanContinueProcessing& ACanContinueWork) override;
  [[nodiscard]] bool StartScanner(TScannerJobAction& AJobAction,
                                  const TCanContinueProcessing& ACanContinueWork) override;
  bool ScanOnly(const std::string& AAgentTaskId, TScannerJobAction& AJobAction, const std::string& ATargetDir) override;

private:
  IAgentTaskPtr FindTask(const std::string& AId);

  TClientIdSource FClientId;
  TAgentTasksSource FTasksSource;
  std::mutex FLock;
  std::optional<std::vector<IAgentTaskPtr>> FTasks;
  std::map<std::string, IAgentTaskPtr> FTaskLookup;
};

} // namespace quil
