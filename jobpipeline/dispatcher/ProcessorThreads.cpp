/*
 * Runs queued work on threads made on demand. Run queues an item and wakes an idle thread or makes
 * a new one; Loop takes items from the front until it has idled too long or the set is closing.
 * Each thread shares ownership of the state, so it can outlive the object.
 */
#include "jobpipeline/dispatcher/ProcessorThreads.h"

#include <algorithm>
#include <thread>

#include "core/logging/UlvexLogger.h"
#include "platform/Posix.h"
#include "platform/rtl/Runnable.h"

namespace quil {

// One hardware thread gives 2, raised to 4, as is the 0 of an unknown count; eight give 16.
std::size_t TProcessorThreads::DefaultSize() {
  return std::max<std::size_t>(4, 2 * static_cast<std::size_t>(std::thread::hardware_concurrency()));
}

TProcessorThreads::TProcessorThreads(std::size_t AMaxThreads, std::chrono::milliseconds AIdleEnd) {
  FState->Max = std::max<std::size_t>(1, AMaxThreads);
  FState->IdleEnd = AIdleEnd;
}

TProcessorThreads::~TProcessorThreads() {
  {
    std::lock_guard guard(FState->Lock);
    FState->Closing = true;
  }
  FState->Wake.notify_all();
}

bool TProcessorThreads::Run(std::function<void()> AWork) {
  std::unique_lock guard(FState->Lock);
  FState->Work.push_back(std::move(AWork));
  // The new item is already counted. One idle thread that has not woken yet covers one item; a
  // second makes this 1 >= 2, false, and another thread is made if the bound allows.
  if (FState->Idle >= FState->Work.size() || FState->Threads >= FState->Max) {
    guard.unlock();
    FState->Wake.notify_one();
    return true;
  }
  if (ThreadReaper().Run("JobProcessor", [state = FState] { Loop(state); })) {
    // Still under the lock, so the new thread cannot count itself out in Loop before it is counted
    // in here.
    ++FState->Threads;
  } else {
    UlvexLogger()->LogError("TProcessorThreads.Run: no thread could be made");
    if (FState->Threads == 0) {
      // nothing would ever run it
      FState->Work.pop_back();
      return false;
    }
  }
  return true;
}

std::size_t TProcessorThreads::ThreadCount() const {
  std::lock_guard guard(FState->Lock);
  return FState->Threads;
}

void TProcessorThreads::Loop(const std::shared_ptr<TState>& AState) {
  std::unique_lock guard(AState->Lock);
  for (;;) {
    if (AState->Work.empty()) {
      ++AState->Idle;
      const bool work =
          AState->Wake.wait_for(guard, AState->IdleEnd, [&] { return !AState->Work.empty() || AState->Closing; });
      --AState->Idle;
      // When closing, queued work is still run first. The lock is held from here to the count
      // below, so Run does not rely on a thread that is leaving.
      if (!work || AState->Work.empty())
        break;
    }
    auto work = std::move(AState->Work.front());
    AState->Work.pop_front();
    guard.unlock();
    // Each job runs at normal priority, as on a thread of its own: not at the idle priority of
    // the job service that made the thread, nor at what the last job left.
    platform::NormalThreadPriority();
    try {
      work();
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "TProcessorThreads");
    } catch (...) {
      UlvexLogger()->LogError("TProcessorThreads: unknown error");
    }
    // Freed before the lock is taken again: the work may hold the last reference to the pool,
    // whose end takes this same lock in the destructor above.
    work = nullptr;
    guard.lock();
  }
  --AState->Threads;
}

} // namespace quil
