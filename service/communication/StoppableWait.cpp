#include "service/communication/StoppableWait.h"

#include "platform/rtl/Clock.h"

#include <algorithm>

namespace quil {

bool TServiceStopSignal::Wait(std::chrono::milliseconds ADuration) {
  const auto clock = GetClock();
  const auto deadline = clock->SteadyNow() + ADuration;
  std::unique_lock lock(FLock);
  for (;;) {
    if (FStopped)
      return false;
    const auto left = deadline - clock->SteadyNow();
    if (left <= std::chrono::steady_clock::duration::zero())
      return true;
    const auto step = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(1000));
    FChanged.wait_for(lock, step, [this] { return FStopped; });
  }
}

bool TServiceStopSignal::IsStopRequested() const {
  std::lock_guard lock(FLock);
  return FStopped;
}

void TServiceStopSignal::RequestStop() {
  {
    std::lock_guard lock(FLock);
    FStopped = true;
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

} // namespace quil
