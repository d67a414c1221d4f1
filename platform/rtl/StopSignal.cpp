#include "platform/rtl/StopSignal.h"

#include "platform/rtl/Clock.h"

#include <algorithm>

namespace quil {

namespace {
thread_local const TServiceStopSignal::TGrace* tGrace = nullptr;
} // namespace

TServiceStopSignal::TGrace::TGrace(TServiceStopSignal& ASignal, std::chrono::milliseconds ABudget)
    : FSignal(ASignal), FUntil(GetClock()->SteadyNow() + ABudget), FOuter(tGrace) {
  std::lock_guard lock(ASignal.FLock);
  FStops = ASignal.FStops;
  tGrace = this;
}

TServiceStopSignal::TGrace::~TGrace() { tGrace = FOuter; }

bool TServiceStopSignal::TGrace::Active() { return tGrace != nullptr; }

const TServiceStopSignal::TGrace* TServiceStopSignal::ThreadGrace() const {
  for (const TGrace* grace = tGrace; grace; grace = grace->FOuter)
    if (&grace->FSignal == this)
      return grace;
  return nullptr;
}

bool TServiceStopSignal::StoppedNow() const {
  if (!FStopped)
    return false;
  const TGrace* grace = ThreadGrace();
  return !grace || grace->FStops != FStops || GetClock()->SteadyNow() >= grace->FUntil;
}

bool TServiceStopSignal::Wait(std::chrono::milliseconds ADuration) {
  const auto clock = GetClock();
  const auto deadline = clock->SteadyNow() + ADuration;
  const TGrace* grace = ThreadGrace();
  std::unique_lock lock(FLock);
  for (;;) {
    if (StoppedNow())
      return false;
    const auto now = clock->SteadyNow();
    const auto left = deadline - now;
    if (left <= std::chrono::steady_clock::duration::zero())
      return true;
    auto step = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(1000));
    if (grace && FStopped)
      step = std::min<std::chrono::steady_clock::duration>(step, grace->FUntil - now);
    const std::uint64_t stops = FStops;
    FChanged.wait_for(lock, step, [this, stops] { return FStops != stops; });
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
    ++FStops;
  }
  FChanged.notify_all();
}

void TServiceStopSignal::Reset() {
  std::lock_guard lock(FLock);
  FStopped = false;
}

std::shared_ptr<TServiceStopSignal> ServiceStopSignal() {
  static const auto signal = std::make_shared<TServiceStopSignal>();
  return signal;
}

bool WaitInSteps(IStoppableWait& AWaits, std::chrono::milliseconds ADuration, std::chrono::milliseconds AStep) {
  if (AStep <= std::chrono::milliseconds::zero())
    return AWaits.Wait(ADuration);
  const auto deadline = SteadyNow() + ADuration;
  while (SteadyNow() < deadline)
    if (!AWaits.Wait(AStep))
      return false;
  return !AWaits.IsStopRequested();
}

TWaitStep RealWaitStep() {
  return [](std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition, std::chrono::milliseconds AStep) {
    ACondition.wait_for(ALock, AStep);
  };
}

bool WaitInSteps(const TWaitStep& AStep, std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition,
                 std::chrono::milliseconds ATimeout, const std::function<bool()>& ADone) {
  const auto clock = GetClock();
  const auto deadline = clock->SteadyNow() + ATimeout;
  for (;;) {
    if (ADone())
      return true;
    const auto left = deadline - clock->SteadyNow();
    if (left <= std::chrono::steady_clock::duration::zero())
      return false;
    AStep(ALock, ACondition, std::min(CPipelineWaitStep, std::chrono::ceil<std::chrono::milliseconds>(left)));
  }
}

TRetryOutcome RetryWithBackOff(IStoppableWait& AWaits, const TBackOff& ABackOff, const std::function<bool(int ATry)>& ATry) {
  for (int attempt = 0; attempt < ABackOff.Attempts; ++attempt) {
    if (ATry(attempt))
      return TRetryOutcome::roDone;
    const std::chrono::milliseconds pause = ABackOff.Pause ? ABackOff.Pause(attempt) : std::chrono::milliseconds::zero();
    if (!WaitInSteps(AWaits, pause, ABackOff.Step))
      return TRetryOutcome::roStopped;
  }
  return TRetryOutcome::roExhausted;
}

} // namespace quil
