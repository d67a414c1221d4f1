#include "platform/rtl/SharedMutex.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

namespace quil {
namespace {

// A reader that arrives while a writer waits queues behind the writer, so readers that keep
// coming cannot hold a change back.
TEST(SharedMutex, AWaitingWriterGoesBeforeNewReaders) {
  TSharedMutex LMutex;
  std::shared_lock LFirstReader(LMutex);
  std::atomic<bool> LWrote{false};
  std::thread LWriter([&] {
    std::unique_lock LWrite(LMutex);
    LWrote = true;
  });
  // The writer has queued once a new reader is turned away; readers alone never are. The
  // deadline only keeps a lock that prefers readers from hanging the test.
  const auto LDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool LTurnedAway = false;
  while (!LTurnedAway && std::chrono::steady_clock::now() < LDeadline) {
    LTurnedAway = !LMutex.try_lock_shared();
    if (!LTurnedAway) {
      LMutex.unlock_shared();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_TRUE(LTurnedAway);
  EXPECT_FALSE(LWrote.load());
  LFirstReader.unlock();
  LWriter.join();
  EXPECT_TRUE(LWrote.load());

  // Free again: readers share it, and a writer is turned away while one reads.
  {
    std::shared_lock LReaderA(LMutex);
    EXPECT_TRUE(LMutex.try_lock_shared());
    LMutex.unlock_shared();
    EXPECT_FALSE(LMutex.try_lock());
  }

  // The writer asking again is an error, not a hold it would run without.
  std::unique_lock LWrite(LMutex);
  EXPECT_THROW(LMutex.lock(), std::system_error);
  EXPECT_THROW(LMutex.lock_shared(), std::system_error);
}

} // namespace
} // namespace quil
