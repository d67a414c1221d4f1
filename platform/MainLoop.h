#pragma once
// The service thread's loop: work posted from any thread, work sent and waited for, timers and
// watched descriptors (signals, pipes), all run on the thread that called Run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Posix.h"

namespace quil::platform {

class TMainLoop {
public:
  using TTask = std::function<void()>;
  using TTimerId = std::uint64_t;

  TMainLoop();
  ~TMainLoop();
  TMainLoop(const TMainLoop&) = delete;
  TMainLoop& operator=(const TMainLoop&) = delete;

  // Runs the loop on the calling thread until Quit; tasks posted before Run wait for it. A
  // loop runs once: after Quit, work left over or posted later is dropped.
  void Run();
  // Ends Run after the task that runs now; safe from any thread.
  void Quit();
  bool IsLoopThread() const;

  // Runs ATask on the loop later; safe from any thread, never waits.
  void Post(TTask ATask);
  // Runs ATask on the loop and waits for it; inline when called on the loop. An exception of
  // the task reaches the caller. False when the loop ended before running it.
  [[nodiscard]] bool Send(const TTask& ATask);

  // Runs ATask on the loop every AInterval (once with ARepeat false), first after AInterval.
  TTimerId AddTimer(std::chrono::milliseconds AInterval, TTask ATask, bool ARepeat = true);
  void CancelTimer(TTimerId AId);

  // Runs AOnReadable on the loop whenever AFd can be read; the caller keeps the descriptor open
  // until Unwatch.
  void Watch(int AFd, TTask AOnReadable);
  void Unwatch(int AFd);

private:
  struct TTimer {
    std::chrono::steady_clock::time_point Due;
    std::chrono::milliseconds Interval;
    bool Repeat;
    TTask Task;
  };
  void Wake();
  bool RunDueTimers();

  mutable std::mutex FLock;
  std::vector<TTask> FPosted;
  std::map<TTimerId, TTimer> FTimers;
  std::map<int, std::shared_ptr<TTask>> FWatched;
  TTimerId FNextTimer = 1;
  bool FQuit = false;
  bool FEnded = false;
  std::thread::id FLoopThread;
  TFileDescriptor FWakeFd;
};

} // namespace quil::platform
