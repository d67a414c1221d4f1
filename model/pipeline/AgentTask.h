#pragma once
// A scanner or agent command run by jobs with a scanner action; its ID is the content ID of
// the actions it runs.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quil {

class TScannerJobAction;

using TCanContinueProcessing = std::function<bool()>;

class IAgentTask {
public:
  static constexpr std::string_view IID = "{2A979617-47B3-48DF-97A6-22782162FF70}";
  virtual ~IAgentTask() = default;
  // Runs the task for the client; answers success.
  [[nodiscard]] virtual bool Execute(const std::string& AClientId, TScannerJobAction& AJobAction,
                                     const TCanContinueProcessing& ACanContinueProcessing) = 0;
  // The task's GUID in brace form.
  virtual std::string GetAgentTaskId() = 0;
  // Runs the scan alone, its results going to ATargetDir.
  virtual bool ScanOnly(const std::string& AClientId, TScannerJobAction& AJobAction,
                        const TCanContinueProcessing& ACanContinueProcessing, const std::string& ATargetDir) = 0;
};
using IAgentTaskPtr = std::shared_ptr<IAgentTask>;

} // namespace quil
