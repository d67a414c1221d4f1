/*
 * Runs a piece of work on a thread that can be stopped, joined and started again, and joins
 * threads whose owners have let them go. Start gives a run its own stop signal and thread; Run
 * executes the work under that stop, keeps an escaped exception and then clears FRunning. The
 * reaper joins on a single thread, which takes its work from FEnding. In both classes FLock guards
 * the thread handles and is not held while waiting for work to end.
 */
#include "platform/rtl/Runnable.h"

#include "platform/Posix.h"

#include <system_error>
#include <utility>

namespace quil {

void StopAndJoinInOrder(std::initializer_list<IThreadOwner*> AOwners) {
  for (IThreadOwner* owner : AOwners)
    if (owner)
      owner->StopThreads();
  // With all stops raised first, owners that need 3 s and 5 s to end take about 5 s together, not
  // 8 s.
  for (IThreadOwner* owner : AOwners)
    if (owner)
      owner->JoinThreads();
}

TRunnable::TRunnable(std::string AName, TWork AWork) : FName(std::move(AName)), FWork(std::move(AWork)) {}

TRunnable::~TRunnable() {
  StopThreads();
  JoinThreads();
}

bool TRunnable::Start() {
  return Start(ServiceStopSignal()->Token());
}

bool TRunnable::Start(std::stop_token AFollowed) {
  std::lock_guard lock(FLock);
  if (FRunning.load())
    return false;
  // Joining under FLock cannot block on the old run: FRunning is false, and Run clears it after
  // its last use of the lock.
  if (FThread.joinable())
    FThread.join();
  FStop = std::make_shared<TServiceStopSignal>(std::move(AFollowed));
  FFailure = nullptr;
  // Set before the thread exists; set afterwards, it could overwrite the false of a run that had
  // already ended.
  FRunning = true;
  try {
    FThread = std::thread([this, token = FStop->Token()] { Run(token); });
  } catch (const std::system_error&) {
    FRunning = false;
    throw;
  }
  return true;
}

void TRunnable::Run(std::stop_token AStop) {
  platform::NameThisThread(FName);
  try {
    const TThreadStopScope scope(std::move(AStop));
    FWork(*this);
  } catch (...) {
    std::lock_guard lock(FLock);
    FFailure = std::current_exception();
  }
  FRunning = false;
}

void TRunnable::StopThreads() noexcept {
  std::shared_ptr<TServiceStopSignal> stop;
  {
    // The signal is copied out and raised without the lock, because stop callbacks run inside
    // RequestStop and may call back into this object.
    std::lock_guard lock(FLock);
    stop = FStop;
  }
  if (stop)
    stop->RequestStop();
}

void TRunnable::JoinThreads() {
  std::thread ended;
  {
    std::lock_guard lock(FLock);
    // The handle is moved out so that the wait holds no lock: Run needs FLock to store a failure.
    // A thread cannot join itself, so on its own thread the handle stays.
    if (FThread.get_id() != std::this_thread::get_id())
      ended = std::move(FThread);
  }
  if (ended.joinable())
    ended.join();
}

bool TRunnable::Stopped() const {
  // Before the first Start there is no signal, and this counts as stopped.
  return !FStop || FStop->IsStopRequested();
}

bool TRunnable::Pause(std::chrono::milliseconds ADuration) {
  return FStop && FStop->Wait(ADuration);
}

std::exception_ptr TRunnable::Failure() const {
  std::lock_guard lock(FLock);
  return FFailure;
}

TThreadReaper::~TThreadReaper() {
  {
    std::lock_guard lock(FLock);
    FClosing = true;
  }
  FChanged.notify_one();
  if (FReaper.joinable())
    FReaper.join();
}

void TThreadReaper::Adopt(std::thread AThread) {
  if (!AThread.joinable())
    return;
  std::lock_guard lock(FLock);
  FEnding.push_back(std::move(AThread));
  if (!FReaper.joinable())
    FReaper = std::thread([this] { Reap(); });
  FChanged.notify_one();
}

bool TThreadReaper::Run(std::string AName, std::function<void()> AWork) {
  std::lock_guard lock(FLock);
  // The joining thread is made first, so work is not started without someone to join it.
  if (!FReaper.joinable()) {
    try {
      FReaper = std::thread([this] { Reap(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  const auto slot = FRunning.emplace(FRunning.end());
  try {
    // The slot is filled under the lock, which the thread takes before it hands it on.
    *slot = std::thread([this, slot, name = std::move(AName), work = std::move(AWork)] {
      platform::NameThisThread(name);
      try {
        work();
      } catch (...) {
        // the work's own border logs; nothing may end the process here
      }
      std::lock_guard ended(FLock);
      // Splicing moves the list node itself, so slot stays valid while other threads come and go.
      FEnding.splice(FEnding.end(), FRunning, slot);
      FChanged.notify_one();
    });
  } catch (const std::system_error&) {
    FRunning.erase(slot);
    return false;
  }
  return true;
}

std::size_t TThreadReaper::Pending() const {
  std::lock_guard lock(FLock);
  return FRunning.size() + FEnding.size() + FJoining;
}

void TThreadReaper::Reap() {
  platform::NameThisThread("ThreadReaper");
  std::unique_lock lock(FLock);
  for (;;) {
    // Closing alone does not end the loop: running work must first reach FEnding and be joined.
    FChanged.wait(lock, [this] { return !FEnding.empty() || (FClosing && FRunning.empty()); });
    if (FEnding.empty())
      return;
    std::thread ending = std::move(FEnding.front());
    FEnding.pop_front();
    ++FJoining;
    // The thread being joined may still be inside Adopt or the end of Run's lambda, both of which
    // hold FLock. FJoining keeps it counted in Pending meanwhile.
    lock.unlock();
    ending.join();
    lock.lock();
    --FJoining;
  }
}

TThreadReaper& ThreadReaper() {
  // Never destroyed: its thread sleeps until the process ends.
  static TThreadReaper* const reaper = new TThreadReaper;
  return *reaper;
}

} // namespace quil
