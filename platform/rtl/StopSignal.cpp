/*
 * Holds a stop that wakes sleeping waits, raises stop tokens and can be held off for one thread by
 * a grace. RequestStop counts the request in FStops, wakes the waits through FChanged and then
 * raises the token sources; Wait and IsStopRequested both judge by StoppedNow. Thread-local
 * variables carry the thread's innermost grace and its current stop token. WaitInSteps and
 * RetryWithBackOff build on IStoppableWait, while WaitUntil waits on a condition its caller
 * supplies.
 */
#include "platform/rtl/StopSignal.h"

#include "platform/rtl/Clock.h"

#include <algorithm>
#include <utility>

namespace quil {

namespace {
thread_local const TServiceStopSignal::TGrace* tGrace = nullptr;
thread_local std::stop_token tThreadStop;
thread_local bool tHasThreadStop = false;
} // namespace

TServiceStopSignal::TGrace::TGrace(TServiceStopSignal& ASignal, std::chrono::milliseconds ABudget)
    : FSignal(ASignal), FUntil(GetClock()->SteadyNow() + ABudget), FOuter(tGrace) {
  std::lock_guard lock(ASignal.FLock);
  // The count is copied and the grace registered under one lock, so a stop request falls either
  // wholly before the grace or wholly after it.
  FStops = ASignal.FStops;
  ASignal.FGraces.push_back(this);
  tGrace = this;
}

TServiceStopSignal::TGrace::~TGrace() {
  // Graces form a chain per thread, so they must be destroyed on the thread that made them, the
  // innermost first.
  tGrace = FOuter;
  std::lock_guard lock(FSignal.FLock);
  std::erase(FSignal.FGraces, this);
}

bool TServiceStopSignal::TGrace::Active() {
  return tGrace != nullptr;
}

const TServiceStopSignal::TGrace* TServiceStopSignal::ThreadGrace() const {
  // The chain may hold graces on other signals; the innermost one on this signal decides.
  for (const TGrace* grace = tGrace; grace; grace = grace->FOuter)
    if (&grace->FSignal == this)
      return grace;
  return nullptr;
}

bool TServiceStopSignal::StoppedNow() const {
  if (!FStopped)
    return false;
  const TGrace* grace = ThreadGrace();
  // If one stop came before the grace, both counts are 1 and the thread goes on; a second request
  // makes FStops 2 and ends the grace before FUntil.
  return !grace || grace->FStops != FStops || GetClock()->SteadyNow() >= grace->FUntil;
}

// A token already raised runs the callback inside this constructor. That works because FFollow is
// the last member, so the lock and the sources exist by then; it is also destroyed first, before
// anything the callback uses.
TServiceStopSignal::TServiceStopSignal(std::stop_token AFollowed)
    : FFollow(std::make_unique<std::stop_callback<std::function<void()>>>(std::move(AFollowed),
                                                                          [this] { RequestStop(); })) {}

TServiceStopSignal::~TServiceStopSignal() = default;

bool TServiceStopSignal::Wait(std::chrono::milliseconds ADuration) {
  const auto clock = GetClock();
  // The system's steady clock is the one a condition sleeps on: no need to look in between.
  const bool sleepsToDeadline = dynamic_cast<const TSystemClock*>(clock.get()) != nullptr;
  const auto deadline = clock->SteadyNow() + ADuration;
  const TGrace* grace = ThreadGrace();
  std::unique_lock lock(FLock);
  for (;;) {
    if (StoppedNow())
      return false;
    const auto now = clock->SteadyNow();
    auto until = deadline;
    // With 200 ms of grace left, a wait of 500 ms ends after 200 ms and answers false; a wait of
    // 100 ms runs its full time and answers true.
    if (grace && FStopped)
      until = std::min(until, grace->FUntil);
    if (until <= now)
      return until == deadline;
    const std::uint64_t stops = FStops;
    // The count is compared rather than FStopped, which is already true inside a grace and would
    // end every sleep at once.
    const auto woken = [this, stops] { return FStops != stops; };
    if (sleepsToDeadline)
      FChanged.wait_until(lock, until, woken);
    else
      FChanged.wait_for(
          lock, std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(1000)), woken);
  }
}

bool TServiceStopSignal::IsStopRequested() const {
  std::lock_guard lock(FLock);
  return StoppedNow();
}

void TServiceStopSignal::RequestStop() {
  std::stop_source raised;
  std::vector<std::stop_source> graces;
  {
    std::lock_guard lock(FLock);
    FStopped = true;
    ++FStops;
    // Copies of a stop_source share their state, so raising them after the unlock raises the
    // originals, even if a grace is destroyed meanwhile.
    raised = FSource;
    for (TGrace* grace : FGraces)
      graces.push_back(grace->FEnd);
  }
  FChanged.notify_all();
  // Outside the lock: a callback may wait on this very signal.
  raised.request_stop();
  for (std::stop_source& grace : graces)
    grace.request_stop();
}

void TServiceStopSignal::Reset() {
  std::lock_guard lock(FLock);
  FStopped = false;
  // A raised source cannot be lowered, so a new one replaces it and tokens taken earlier stay
  // raised. An unraised source is kept, so its tokens still see the next stop. FStops runs on
  // because graces compare against it.
  if (FSource.stop_requested())
    FSource = std::stop_source();
}

std::stop_token TServiceStopSignal::Token() const {
  std::lock_guard lock(FLock);
  if (const TGrace* grace = ThreadGrace())
    return grace->FEnd.get_token();
  return FSource.get_token();
}

std::shared_ptr<TServiceStopSignal> ServiceStopSignal() {
  static const auto signal = std::make_shared<TServiceStopSignal>();
  return signal;
}

bool WaitInSteps(IStoppableWait& AWaits, std::chrono::milliseconds ADuration, std::chrono::milliseconds AStep) {
  if (AStep <= std::chrono::milliseconds::zero())
    return AWaits.Wait(ADuration);
  const auto deadline = SteadyNow() + ADuration;
  // For 2500 ms in steps of 1000 ms, three whole steps are waited when each takes its exact time,
  // 3000 ms in all.
  while (SteadyNow() < deadline)
    if (!AWaits.Wait(AStep))
      return false;
  return !AWaits.IsStopRequested();
}

std::stop_token ThisThreadStopToken() {
  // The flag tells a thread without a scope from one whose scope was given an empty token.
  return tHasThreadStop ? tThreadStop : ServiceStopSignal()->Token();
}

TThreadStopScope::TThreadStopScope(std::stop_token AToken)
    : FPrevious(std::exchange(tThreadStop, std::move(AToken))), FHadPrevious(std::exchange(tHasThreadStop, true)) {}

TThreadStopScope::~TThreadStopScope() {
  tThreadStop = std::move(FPrevious);
  tHasThreadStop = FHadPrevious;
}

TWaitStep RealWaitStep() {
  return [](std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition, std::chrono::milliseconds AStep) {
    ACondition.wait_for(ALock, AStep);
  };
}

bool WaitUntil(const TWaitStep& AStep, std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition,
               std::chrono::milliseconds ATimeout, const std::function<bool()>& ADone) {
  const auto clock = GetClock();
  const auto deadline = clock->SteadyNow() + ATimeout;
  for (;;) {
    // Tested before the deadline, so a zero timeout still gets one check and a change during the
    // last step counts.
    if (ADone())
      return true;
    const auto left = deadline - clock->SteadyNow();
    if (left <= std::chrono::steady_clock::duration::zero())
      return false;
    // Rounding up keeps a rest of 0.4 ms from becoming a step of zero, which would spin.
    AStep(ALock, ACondition, std::min(CPipelineWaitStep, std::chrono::ceil<std::chrono::milliseconds>(left)));
  }
}

TRetryOutcome RetryWithBackOff(IStoppableWait& AWaits, const TBackOff& ABackOff,
                               const std::function<bool(int ATry)>& ATry) {
  // Three attempts call ATry with 0, 1 and 2; with zero attempts the answer is roExhausted without
  // a call. A stop is noticed in the pause, so the first try runs even after one.
  for (int attempt = 0; attempt < ABackOff.Attempts; ++attempt) {
    if (ATry(attempt))
      return TRetryOutcome::roDone;
    const std::chrono::milliseconds pause =
        ABackOff.Pause ? ABackOff.Pause(attempt) : std::chrono::milliseconds::zero();
    if (!WaitInSteps(AWaits, pause, ABackOff.Step))
      return TRetryOutcome::roStopped;
  }
  return TRetryOutcome::roExhausted;
}

} // namespace quil
