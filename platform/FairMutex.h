#pragma once
// A recursive lock handed over in the order it was asked for. A thread that lets go and asks
// again at once queues behind the threads already waiting, where a plain mutex lets it take
// the lock back before a woken waiter runs and so can starve that waiter.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quil::platform {

class TFairRecursiveMutex {
public:
  TFairRecursiveMutex() = default;
  TFairRecursiveMutex(const TFairRecursiveMutex&) = delete;
  TFairRecursiveMutex& operator=(const TFairRecursiveMutex&) = delete;

  void lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(FLock);
    if (FDepth > 0 && FOwner == self) {
      ++FDepth;
      return;
    }
    const std::uint64_t ticket = FNextTicket++;
    FTurn.wait(guard, [&] { return FServing == ticket; });
    FOwner = self;
    FDepth = 1;
  }

  // Succeeds for the owner, and for anyone when the lock is free and nobody waits for it.
  bool try_lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard guard(FLock);
    if (FDepth > 0 && FOwner == self) {
      ++FDepth;
      return true;
    }
    if (FDepth > 0 || FServing != FNextTicket)
      return false;
    ++FNextTicket;
    FOwner = self;
    FDepth = 1;
    return true;
  }

  void unlock() {
    {
      std::lock_guard guard(FLock);
      if (--FDepth > 0)
        return;
      FOwner = {};
      ++FServing;
    }
    FTurn.notify_all();
  }

private:
  std::mutex FLock;
  std::condition_variable FTurn;
  std::uint64_t FNextTicket = 0; // the ticket the next new waiter draws
  std::uint64_t FServing = 0;    // the ticket whose turn it is
  std::thread::id FOwner;
  std::uint32_t FDepth = 0;
};

} // namespace quil::platform
