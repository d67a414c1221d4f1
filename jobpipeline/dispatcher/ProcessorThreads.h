#pragma once
// A bounded set of threads that run the processors' jobs in the order they were handed in, each
// at normal priority.
// Threads are made as work comes and none is idle, up to the bound, and end after a while
// without work, so that an idle agent keeps none. The process's thread reaper owns and joins
// them: the last job of a pool may let go of the pool, and with it of this set, on one of them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quil {

class TProcessorThreads {
public:
  explicit TProcessorThreads(std::size_t AMaxThreads = DefaultSize(),
                             std::chrono::milliseconds AIdleEnd = std::chrono::seconds(5));
  // Idle threads end at once, busy ones after the work they have; work not yet begun still
  // runs.
  ~TProcessorThreads();
  TProcessorThreads(const TProcessorThreads&) = delete;
  TProcessorThreads& operator=(const TProcessorThreads&) = delete;

  // False when no thread could be made to run it.
  bool Run(std::function<void()> AWork);
  std::size_t ThreadCount() const;
  std::size_t MaxThreads() const { return FState->Max; }

  // Twice the hardware threads, at least 4: jobs mostly wait for the server and the disk.
  static std::size_t DefaultSize();

private:
  struct TState {
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Work;
    std::size_t Threads = 0;
    std::size_t Idle = 0;
    std::size_t Max = 1;
    std::chrono::milliseconds IdleEnd{0};
    bool Closing = false;
  };
  static void Loop(const std::shared_ptr<TState>& AState);

  std::shared_ptr<TState> FState = std::make_shared<TState>();
};

} // namespace quil
