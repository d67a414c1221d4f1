#pragma once
// The process's stop signal, the stop of the running thread and the waits of every layer
// (retries, back-offs, throttles, the pipeline's deadlines), measured by the process clock. A
// wait on a signal ends at once at a stop; a wait on a condition when the waited-for state is
// notified.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <vector>

namespace quil {

class IStoppableWait {
public:
  static constexpr std::string_view IID = "{D34EE8B1-2B4B-4182-92AF-A707CCFAEB83}";
  virtual ~IStoppableWait() = default;
  // True when the time has passed; false at once when a stop is asked, or was asked before.
  virtual bool Wait(std::chrono::milliseconds ADuration) = 0;
  virtual bool IsStopRequested() const = 0;
};
using IStoppableWaitPtr = std::shared_ptr<IStoppableWait>;

// A stop signal: the process's, or a runnable's own. The deadline of a wait is taken from the
// process clock: on the system's clock a wait sleeps to it, on any other clock it looks again
// every 1000 ms, so a moved fake clock is noticed; RequestStop wakes every wait at once.
class TServiceStopSignal final : public IStoppableWait {
public:
  TServiceStopSignal() = default;
  // A signal that is raised also when AFollowed is (a runnable's stop follows the process's).
  explicit TServiceStopSignal(std::stop_token AFollowed);
  ~TServiceStopSignal() override;
  TServiceStopSignal(const TServiceStopSignal&) = delete;
  TServiceStopSignal& operator=(const TServiceStopSignal&) = delete;

  bool Wait(std::chrono::milliseconds ADuration) override;
  bool IsStopRequested() const override;
  void RequestStop();
  // Lets waits run again, for the one exchange of a shutdown after the start-up has ended.
  void Reset();
  // Raised at the next stop, for work that is ended by a callback (a transfer's poll). Inside
  // a grace of the calling thread: raised at the next stop request after the grace began.
  std::stop_token Token() const;

  // While it lives, a stop raised before it does not end the waits of the thread that made it:
  // they end at its deadline or at the next RequestStop. So the last exchange of a shutdown
  // has a deadline of its own, while every other thread's waits stay stopped.
  class TGrace {
  public:
    TGrace(TServiceStopSignal& ASignal, std::chrono::milliseconds ABudget);
    ~TGrace();
    TGrace(const TGrace&) = delete;
    TGrace& operator=(const TGrace&) = delete;
    // Whether the calling thread runs inside a grace.
    static bool Active();

  private:
    friend class TServiceStopSignal;
    TServiceStopSignal& FSignal;
    std::chrono::steady_clock::time_point FUntil;
    std::uint64_t FStops;
    const TGrace* FOuter;
    std::stop_source FEnd; // raised at the first stop request after the grace began
  };

private:
  // For the calling thread: a stop was requested and no grace of this thread holds it off.
  // FLock held.
  bool StoppedNow() const;
  // The grace of the calling thread on this signal, if any.
  const TGrace* ThreadGrace() const;

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FStopped = false;
  // The stop requests so far: a grace ends at the first one after it began.
  std::uint64_t FStops = 0;
  std::stop_source FSource; // raised at a stop, renewed by Reset
  std::vector<TGrace*> FGraces;
  // Raises this signal when the parent's is raised.
  std::unique_ptr<std::stop_callback<std::function<void()>>> FFollow;
};

// The process's stop signal, which the service raises when it stops or the system shuts down.
std::shared_ptr<TServiceStopSignal> ServiceStopSignal();

// The stop of the running thread, for work far below the thread's owner (long transfers,
// copies): the stop of the runnable that runs on it, else the process's stop signal.
std::stop_token ThisThreadStopToken();

// AToken is the running thread's stop while the scope lives; the one before comes back after
// it. Runnables set it around their work.
class TThreadStopScope {
public:
  explicit TThreadStopScope(std::stop_token AToken);
  ~TThreadStopScope();
  TThreadStopScope(const TThreadStopScope&) = delete;
  TThreadStopScope& operator=(const TThreadStopScope&) = delete;

private:
  std::stop_token FPrevious;
  bool FHadPrevious;
};

// Waits ADuration in steps of AStep on the steady clock, each step whole, so a waiter that
// counts steps sees the same number however long one takes; false at once at a stop.
bool WaitInSteps(IStoppableWait& AWaits, std::chrono::milliseconds ADuration, std::chrono::milliseconds AStep);

// One step of a wait on a condition under its lock. Tests put in a step that moves a fake clock
// instead of sleeping.
using TWaitStep = std::function<void(std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition,
                                     std::chrono::milliseconds AStep)>;

// Sleeps on the condition for the step.
TWaitStep RealWaitStep();

inline constexpr std::chrono::milliseconds CPipelineWaitStep{1000};

// Waits under ALock until ADone answers true or ATimeout has passed, the deadline checked once a
// step (CPipelineWaitStep at most) and ended at once when the waited-for state changes and is
// notified; true when done.
bool WaitUntil(const TWaitStep& AStep, std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition,
               std::chrono::milliseconds ATimeout, const std::function<bool()>& ADone);

// How the agent retries an attempt that did not get through.
struct TBackOff {
  int Attempts = 1;
  // The pause after failed try ATry (from 0); it may log, and may raise to end the retries.
  std::function<std::chrono::milliseconds(int ATry)> Pause;
  // Pauses go in steps of this length (WaitInSteps); zero: one wait.
  std::chrono::milliseconds Step{0};
};

enum class TRetryOutcome { roDone, roExhausted, roStopped };

// Calls ATry until it answers true, at most ABackOff.Attempts times, waiting the pause on AWaits
// after every failed try, the last one included; a stop ends it at once with roStopped. An
// exception of ATry or of the pause ends it too and passes on.
TRetryOutcome RetryWithBackOff(IStoppableWait& AWaits, const TBackOff& ABackOff,
                               const std::function<bool(int ATry)>& ATry);

} // namespace quil
