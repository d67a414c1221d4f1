/*
 * Resolves a content ID to an agent task and runs that task on the calling thread. Both
 * StartScanner overloads and ScanOnly go through FindTask, which shares one task list and one
 * lookup map between threads under FLock.
 */
#include "jobpipeline/agenttask/AgentTaskDispatcher.h"

#include "core/logging/UlvexLogger.h"

namespace quil {

TAgentTaskDispatcher::TAgentTaskDispatcher(TClientIdSource AClientId, TAgentTasksSource ATasks)
    : FClientId(std::move(AClientId)), FTasksSource(std::move(ATasks)) {}

IAgentTaskPtr TAgentTaskDispatcher::FindTask(const std::string& AId) {
  // Processor threads look tasks up at the same time; the lookup is filled under the lock.
  std::lock_guard guard(FLock);
  if (auto found = FTaskLookup.find(AId); found != FTaskLookup.end())
    return found->second;
  // The source is asked once; if it throws, FTasks stays unset and the next lookup asks again. It
  // runs under FLock, which is not recursive, so it must not call back into this dispatcher.
  if (!FTasks)
    FTasks = FTasksSource ? FTasksSource() : std::vector<IAgentTaskPtr>();
  // Null entries are passed over, and of two tasks with the same ID the first wins.
  for (const auto& task : *FTasks)
    if (task && task->GetAgentTaskId() == AId) {
      // Only hits are cached; an unknown ID walks the list again each time.
      FTaskLookup.emplace(AId, task);
      return task;
    }
  return nullptr;
}

bool TAgentTaskDispatcher::StartScanner(TJob& AJob, const TCanContinueProcessing& ACanContinueWork) {
  auto* action = dynamic_cast<TScannerJobAction*>(AJob.GetJobAction());
  if (!action) {
    UlvexLogger()->LogMessage("No agent task found with id: [%s]", AJob.GetContentId());
    return false;
  }
  return StartScanner(*action, ACanContinueWork);
}

bool TAgentTaskDispatcher::StartScanner(TScannerJobAction& AJobAction, const TCanContinueProcessing& ACanContinueWork) {
  const std::string id = AJobAction.GetContentId();
  auto task = FindTask(id);
  if (!task) {
    UlvexLogger()->LogMessage("No agent task found with id: [%s]", id);
    return false;
  }
  // FLock is already released here, so a long task does not hold up lookups by other threads.
  return task->Execute(FClientId ? FClientId() : std::string(), AJobAction, ACanContinueWork);
}

bool TAgentTaskDispatcher::ScanOnly(const std::string& AAgentTaskId, TScannerJobAction& AJobAction,
                                    const std::string& ATargetDir) {
  auto task = FindTask(AAgentTaskId);
  if (!task) {
    UlvexLogger()->LogMessage("No agent task found with id: [%s]", AAgentTaskId);
    return false;
  }
  // The condition is constantly true: a scan started this way is not told to stop early.
  return task->ScanOnly(
      FClientId ? FClientId() : std::string(), AJobAction, [] { return true; }, ATargetDir);
}

} // namespace quil
