#include "jobpipeline/agenttask/AgentTaskDispatcher.h"

#include "core/logging/UlvexLogger.h"

namespace quil {

TAgentTaskDispatcher::TAgentTaskDispatcher(TClientIdSource AClientId, TAgentTasksSource ATasks)
    : FClientId(std::move(AClientId)), FTasksSource(std::move(ATasks)) {}

IAgentTaskPtr TAgentTaskDispatcher::FindTask(const std::string& AId) {
  // Processor threads look tasks up at the same time; the lookup is filled under the lock.
  std::lock_guard LGuard(FLock);
  if (auto LFound = FTaskLookup.find(AId); LFound != FTaskLookup.end())
    return LFound->second;
  if (!FTasks)
    FTasks = FTasksSource ? FTasksSource() : std::vector<IAgentTaskPtr>();
  for (const auto& LTask : *FTasks)
    if (LTask && LTask->GetAgentTaskId() == AId) {
      FTaskLookup.emplace(AId, LTask);
      return LTask;
    }
  return nullptr;
}

bool TAgentTaskDispatcher::StartScanner(TJob& AJob, const TCanContinueProcessing& ACanContinueWork) {
  auto* LAction = dynamic_cast<TScannerJobAction*>(AJob.GetJobAction());
  if (!LAction) {
    UlvexLogger()->LogMessage("No agent task found with id: [%s]", AJob.GetContentId());
    return false;
  }
  return StartScanner(*LAction, ACanContinueWork);
}

bool TAgentTaskDispatcher::StartScanner(TScannerJobAction& AJobAction, const TCanContinueProcessing& ACanContinueWork) {
  const std::string LId = AJobAction.GetContentId();
  auto LTask = FindTask(LId);
  if (!LTask) {
    UlvexLogger()->LogMessage("No agent task found with id: [%s]", LId);
    return false;
  }
  return LTask->Execute(FClientId ? FClientId() : std::string(), AJobAction, ACanContinueWork);
}

bool TAgentTaskDispatcher::ScanOnly(const std::string& AAgentTaskId, TScannerJobAction& AJobAction,
                                    const std::string& ATargetDir) {
  auto LTask = FindTask(AAgentTaskId);
  if (!LTask) {
    UlvexLogger()->LogMessage("No agent task found with id: [%s]", AAgentTaskId);
    return false;
  }
  return LTask->ScanOnly(FClientId ? FClientId() : std::string(), AJobAction, [] { return true; }, ATargetDir);
}

} // namespace quil
