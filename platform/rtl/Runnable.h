#pragma once
// The one shape of a thread of the agent. A runnable is started, stopped and joined by the one
// object that holds it, and its pauses end at its stop, which follows the process's stop signal.
// An object that owns threads offers them to its own owner as an IThreadOwner, stopped and
// joined in an order. Threads whose object lets go of them on the thread itself (a worker that
// frees its pool, a self-freeing thread) go to the process's thread reaper, which joins each
// when it ends.

#include "platform/rtl/StopSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quil {

// What a stopping owner asks of an object that owns threads. Without threads of its own an
// object has nothing to do.
class IThreadOwner {
public:
  virtual ~IThreadOwner() = default;
  // Raises the stop of every thread it owns; returns at once.
  virtual void StopThreads() noexcept {}
  // Waits until its threads have ended (or gives up on one stuck below a stop, and says so).
  virtual void JoinThreads() {}
};

// Raises the stops of AOwners in their order, then joins them in the same order, so that each
// owner's threads end together with the others' instead of one after the other.
void StopAndJoinInOrder(std::initializer_list<IThreadOwner*> AOwners);

class TRunnable final : public IThreadOwner {
public:
  // The work runs on the runnable's thread; it leaves at the stop (Pause answers false,
  // Stopped true). An exception that escapes it ends the run and is kept (Failure).
  using TWork = std::function<void(TRunnable& ASelf)>;

  TRunnable(std::string AName, TWork AWork);
  // Stops and joins: a member runnable ends before the members its work uses.
  ~TRunnable() override;
  TRunnable(const TRunnable&) = delete;
  TRunnable& operator=(const TRunnable&) = delete;

  // Starts a run; one that ended is joined first. False while a run is going on. Its stop
  // follows AFollowed, the process's stop signal unless given.
  bool Start();
  bool Start(std::stop_token AFollowed);
  void StopThreads() noexcept override;
  // Waits for the end of the run; on the runnable's own thread it returns at once.
  void JoinThreads() override;
  void Stop() noexcept { StopThreads(); }
  void Join() { JoinThreads(); }

  // Started and its work not yet returned.
  bool Running() const { return FRunning.load(); }
  // For the work: whether the stop was raised, and a pause that ends at it (false then).
  bool Stopped() const;
  bool Pause(std::chrono::milliseconds ADuration);
  std::exception_ptr Failure() const;

private:
  void Run(std::stop_token AStop);

  const std::string FName;
  const TWork FWork;
  mutable std::mutex FLock;
  std::shared_ptr<TServiceStopSignal> FStop; // of the run; renewed by Start
  std::exception_ptr FFailure;
  std::atomic<bool> FRunning{false};
  std::thread FThread;
};

// The process's owner of threads that their object let go of. It joins each when it ends, on a
// thread of its own that sleeps while there is nothing to join.
class TThreadReaper {
public:
  TThreadReaper() = default;
  // Waits for every thread it owns.
  ~TThreadReaper();
  TThreadReaper(const TThreadReaper&) = delete;
  TThreadReaper& operator=(const TThreadReaper&) = delete;

  // AThread ends soon and touches nothing of its object any more (the call may come from
  // AThread itself, as its last act with its object).
  void Adopt(std::thread AThread);
  // Runs AWork on a thread the reaper owns from the start and joins when AWork returns; false
  // when no thread could be made. What AWork throws is dropped: it logs at its own border.
  bool Run(std::string AName, std::function<void()> AWork);
  // Threads adopted or run and not yet joined.
  std::size_t Pending() const;

private:
  void Reap();

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::list<std::thread> FRunning; // made by Run, until their work returns
  std::list<std::thread> FEnding;  // to be joined
  std::size_t FJoining = 0;
  bool FClosing = false;
  std::thread FReaper;
};

// The process's reaper. It lives until the process ends; what still runs then ends with it.
TThreadReaper& ThreadReaper();

} // namespace quil
