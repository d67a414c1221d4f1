/*
 * Provides waits that a service stop can cut short, and the retry loop built on them. The signal's
 * flags and stop time are guarded by one lock; a stop either holds at once or, after ReopenFor,
 * falls due when the budget runs out.
 */
#include "service/communication/StoppableWait.h"

#include "platform/rtl/Clock.h"

#include <algorithm>

namespace quil {

// The caller must hold FLock.
bool TServiceStopSignal::StoppedNow() const {
  return FStopped || (FBudgeted && GetClock()->SteadyNow() >= FStopAt);
}

bool TServiceStopSignal::Wait(std::chrono::milliseconds ADuration) {
  const auto clock = GetClock();
  const auto deadline = clock->SteadyNow() + ADuration;
  std::unique_lock lock(FLock);
  for (;;) {
    if (StoppedNow())
      return false;
    const auto now = clock->SteadyNow();
    const auto left = deadline - now;
    if (left <= std::chrono::steady_clock::duration::zero())
      return true;
    // ReopenFor wakes nobody, so the one-second cap bounds how long a waiter can miss a new
    // budget. With 5 s to wait and 300 ms of budget, the step is 300 ms and the next pass returns
    // false.
    auto step = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(1000));
    if (FBudgeted)
      step = std::min<std::chrono::steady_clock::duration>(step, FStopAt - now);
    FChanged.wait_for(lock, step, [this] { return FStopped; });
  }
}

bool TServiceStopSignal::IsStopRequested() const {
  std::lock_guard lock(FLock);
  return StoppedNow();
}

void TServiceStopSignal::RequestStop() {
  {
    std::lock_guard lock(FLock);
    FStopped = true;
    // A stop during the budget takes effect at once instead of at FStopAt.
    FBudgeted = false;
  }
  FChanged.notify_all();
}

void TServiceStopSignal::Reset() {
  std::lock_guard lock(FLock);
  FStopped = false;
  FBudgeted = false;
}

void TServiceStopSignal::ReopenFor(std::chrono::milliseconds ABudget) {
  std::lock_guard lock(FLock);
  FStopped = false;
  FBudgeted = true;
  FStopAt = GetClock()->SteadyNow() + ABudget;
}

std::shared_ptr<TServiceStopSignal> ServiceStopSignal() {
  static const auto signal = std::make_shared<TServiceStopSignal>();
  return signal;
}

bool WaitInSteps(IStoppableWait& AWaits, std::chrono::milliseconds ADuration, std::chrono::milliseconds AStep) {
  if (AStep <= std::chrono::milliseconds::zero())
    return AWaits.Wait(ADuration);
  const auto deadline = SteadyNow() + ADuration;
  // The last step is not shortened: 250 ms in steps of 100 ms takes about 300 ms.
  while (SteadyNow() < deadline)
    if (!AWaits.Wait(AStep))
      return false;
  return !AWaits.IsStopRequested();
}

TRetryOutcome RetryWithBackOff(IStoppableWait& AWaits, const TBackOff& ABackOff, const std::function<bool(int ATry)>& ATry) {
  for (int attempt = 0; attempt < ABackOff.Attempts; ++attempt) {
    if (ATry(attempt))
      return TRetryOutcome::roDone;
    // A pause follows every failed attempt, the last included, so a stop during that final pause
    // yields roStopped, not roExhausted.
    const std::chrono::milliseconds pause = ABackOff.Pause ? ABackOff.Pause(attempt) : std::chrono::milliseconds::zero();
    if (!WaitInSteps(AWaits, pause, ABackOff.Step))
      return TRetryOutcome::roStopped;
  }
  return TRetryOutcome::roExhausted;
}

} // namespace quil
