/*
 * Counts free slots under a mutex, with waiters asleep on a condition variable, and finds named
 * semaphores through a process-wide map of weak pointers that keeps none of them alive.
 */
#include "platform/windows/Semaphore.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WindowsErrors.h"

#include <map>

namespace quil::platform {

namespace {

std::mutex GNamesLock;
std::map<std::string, std::weak_ptr<TSemaphore>> GNamed;

} // namespace

std::shared_ptr<TSemaphore> TSemaphore::Create(std::int32_t AInitialCount, std::int32_t AMaxCount,
                                               const std::string& AName) {
  if (AMaxCount <= 0 || AInitialCount < 0 || AInitialCount > AMaxCount)
    throw EOSError(SysErrorMessage(ERROR_INVALID_PARAMETER), ERROR_INVALID_PARAMETER);
  if (AName.empty())
    return std::make_shared<TSemaphore>(AInitialCount, AMaxCount);
  std::lock_guard guard(GNamesLock);
  // Names whose last owner is gone are swept here, so that the map does not grow with dead
  // entries.
  for (auto it = GNamed.begin(); it != GNamed.end();)
    it = it->second.expired() ? GNamed.erase(it) : std::next(it);
  // An existing semaphore keeps its own counts; the ones passed in are checked but not applied.
  if (auto existing = GNamed[AName].lock())
    return existing;
  auto created = std::make_shared<TSemaphore>(AInitialCount, AMaxCount);
  GNamed[AName] = created;
  return created;
}

TSemaphore::TSemaphore(std::int32_t AInitialCount, std::int32_t AMaxCount)
    : FCount(AInitialCount), FMaxCount(AMaxCount) {}

void TSemaphore::Wait() {
  std::unique_lock lock(FLock);
  FFreed.wait(lock, [this] { return FCount > 0; });
  --FCount;
}

bool TSemaphore::Release() {
  {
    std::lock_guard guard(FLock);
    // With a maximum of 2 and 2 free, the count stays at 2.
    if (FCount >= FMaxCount)
      return false;
    ++FCount;
  }
  FFreed.notify_one();
  return true;
}

std::int32_t TSemaphore::FreeCount() {
  std::lock_guard guard(FLock);
  return FCount;
}

} // namespace quil::platform
