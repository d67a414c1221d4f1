/*
 * Runs posted tasks, due timers and handlers of readable descriptors on one thread, which sleeps
 * in poll between rounds. Other threads change the shared queues under FLock, then write to an
 * eventfd that ends the sleep. Callbacks run with FLock released, so they can post, add timers or
 * unwatch without deadlock. Send is built on Post and waits until its task has run or been
 * dropped.
 */
#include "platform/MainLoop.h"

#include "platform/Posix.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quil::platform {

TMainLoop::TMainLoop() : FWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!FWakeFd)
    throw std::runtime_error(std::string("eventfd: ") + platform::ErrnoText(errno));
}

TMainLoop::~TMainLoop() = default;

bool TMainLoop::IsLoopThread() const {
  std::lock_guard lock(FLock);
  return FLoopThread == std::this_thread::get_id();
}

void TMainLoop::Wake() {
  const std::uint64_t one = 1;
  (void)!write(FWakeFd.Get(), &one, sizeof one);
}

void TMainLoop::Quit() {
  {
    std::lock_guard lock(FLock);
    FQuit = true;
  }
  Wake();
}

void TMainLoop::Post(TTask ATask) {
  {
    std::lock_guard lock(FLock);
    if (FEnded)
      return;
    FPosted.push_back(std::move(ATask));
  }
  Wake();
}

bool TMainLoop::Send(const TTask& ATask) {
  // Waiting here would block the one thread that could run the task.
  if (IsLoopThread()) {
    ATask();
    return true;
  }
  struct TState {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Ran = false;
    std::exception_ptr Error;
  };
  auto state = std::make_shared<TState>();
  // A task that never runs (the loop ended) still reports back when it is destroyed.
  struct TNotifier {
    std::shared_ptr<TState> State;
    ~TNotifier() {
      if (!State)
        return;
      std::lock_guard lock(State->Lock);
      State->Finished = true;
      State->Done.notify_all();
    }
  };
  {
    std::lock_guard lock(FLock);
    // The loop may still end before Post takes the lock; the dropped task's notifier then ends the
    // wait and Ran stays false.
    if (FEnded)
      return false;
  }
  auto notifier = std::make_shared<TNotifier>();
  notifier->State = state;
  // ATask can be held by reference because Send does not return before the task has finished or
  // been destroyed.
  Post([state, notifier, &ATask]() mutable {
    try {
      ATask();
    } catch (...) {
      state->Error = std::current_exception();
    }
    state->Ran = true;
    notifier.reset();
  });
  // Send must give up its own reference, or a dropped task would never destroy the notifier and
  // the wait would not end.
  notifier.reset();
  std::unique_lock lock(state->Lock);
  state->Done.wait(lock, [&] { return state->Finished; });
  if (state->Error)
    std::rethrow_exception(state->Error);
  return state->Ran;
}

TMainLoop::TTimerId TMainLoop::AddTimer(std::chrono::milliseconds AInterval, TTask ATask, bool ARepeat) {
  TTimerId id;
  {
    std::lock_guard lock(FLock);
    id = FNextTimer++;
    FTimers.emplace(id, TTimer{std::chrono::steady_clock::now() + AInterval, AInterval, ARepeat, std::move(ATask)});
  }
  Wake();
  return id;
}

void TMainLoop::CancelTimer(TTimerId AId) {
  std::lock_guard lock(FLock);
  FTimers.erase(AId);
}

void TMainLoop::Watch(int AFd, TTask AOnReadable) {
  {
    std::lock_guard lock(FLock);
    FWatched[AFd] = std::make_shared<TTask>(std::move(AOnReadable));
  }
  Wake();
}

void TMainLoop::Unwatch(int AFd) {
  std::lock_guard lock(FLock);
  FWatched.erase(AFd);
}

bool TMainLoop::RunDueTimers() {
  for (;;) {
    TTask task;
    {
      std::lock_guard lock(FLock);
      if (FQuit)
        return false;
      const auto now = std::chrono::steady_clock::now();
      auto due = FTimers.end();
      // Picks the earliest due timer and searches afresh after each task, as the task may have
      // changed FTimers.
      for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
        if (it->second.Due <= now && (due == FTimers.end() || it->second.Due < due->second.Due))
          due = it;
      if (due == FTimers.end())
        return true;
      if (due->second.Repeat) {
        task = due->second.Task;
        // Counted from now, not from the missed time: a 100 ms timer running 250 ms late fires
        // once and is next due in 100 ms.
        due->second.Due = now + due->second.Interval;
      } else {
        task = std::move(due->second.Task);
        FTimers.erase(due);
      }
    }
    task();
  }
}

void TMainLoop::Run() {
  {
    std::lock_guard lock(FLock);
    FLoopThread = std::this_thread::get_id();
  }
  for (;;) {
    std::vector<TTask> posted;
    {
      std::lock_guard lock(FLock);
      if (FQuit)
        break;
      posted.swap(FPosted);
    }
    for (std::size_t i = 0; i < posted.size(); ++i) {
      posted[i]();
      posted[i] = nullptr;
      std::lock_guard lock(FLock);
      // This leaves only the inner loop; RunDueTimers then sees FQuit and ends Run.
      if (FQuit)
        break;
    }
    if (!RunDueTimers())
      break;

    std::vector<pollfd> fds{{FWakeFd.Get(), POLLIN, 0}};
    int timeout = -1;
    {
      std::lock_guard lock(FLock);
      if (FQuit)
        break;
      if (!FPosted.empty())
        continue;
      for (const auto& [fd, task] : FWatched)
        fds.push_back({fd, POLLIN, 0});
      const auto now = std::chrono::steady_clock::now();
      for (const auto& [id, timer] : FTimers) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of spinning with a zero timeout.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(timer.Due - now).count();
        if (left < 0)
          left = 0;
        // The cap keeps the value within int. A timer 90 s away takes a 60 s sleep and then one of
        // 30 s; with no timers, -1 waits for a descriptor.
        if (timeout < 0 || left < timeout)
          timeout = static_cast<int>(std::min<long long>(left, 60000));
      }
    }
    const int ready = RetryOnInterrupt([&] { return poll(fds.data(), fds.size(), timeout); });
    if (ready <= 0)
      continue;
    if (fds[0].revents) {
      // Reading resets the eventfd counter, which would otherwise make every later poll return at
      // once.
      std::uint64_t count;
      (void)!read(FWakeFd.Get(), &count, sizeof count);
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents)
        continue;
      std::shared_ptr<TTask> task;
      {
        std::lock_guard lock(FLock);
        if (FQuit)
          break;
        // Looked up again because a handler earlier in this pass may have unwatched the
        // descriptor. The shared pointer keeps the handler alive even if it unwatches itself while
        // running.
        auto it = FWatched.find(fds[i].fd);
        if (it != FWatched.end())
          task = it->second;
      }
      if (task)
        (*task)();
    }
  }
  // Work left over is dropped, which also releases every Send still waiting.
  std::vector<TTask> left;
  {
    std::lock_guard lock(FLock);
    FLoopThread = {};
    // Set under the same lock as the swap, so no later Post can queue a task that would be neither
    // run nor dropped. The tasks in left are destroyed only after the lock is released.
    FEnded = true;
    left.swap(FPosted);
  }
}

} // namespace quil::platform
