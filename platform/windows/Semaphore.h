#pragma once
// Counting semaphores with a maximum count. A named semaphore is shared by name within the
// process: creating one whose name is in use opens the existing one, as the original does.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quil::platform {

class TSemaphore {
public:
  // Raises EOSError for counts that no semaphore can have.
  static std::shared_ptr<TSemaphore> Create(std::int32_t AInitialCount, std::int32_t AMaxCount,
                                            const std::string& AName);
  TSemaphore(std::int32_t AInitialCount, std::int32_t AMaxCount);
  TSemaphore(const TSemaphore&) = delete;
  TSemaphore& operator=(const TSemaphore&) = delete;

  // Waits without time limit until a count is free and takes it.
  void Wait();
  // Gives a count back; false when that would pass the maximum.
  [[nodiscard]] bool Release();
  std::int32_t MaxCount() const { return FMaxCount; }
  std::int32_t FreeCount();

private:
  std::mutex FLock;
  std::condition_variable FFreed;
  std::int32_t FCount;
  const std::int32_t FMaxCount;
};

} // namespace quil::platform
