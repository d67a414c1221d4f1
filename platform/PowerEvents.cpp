#include "platform/PowerEvents.h"

#include <ctime>

namespace quil::platform {

namespace {

std::chrono::nanoseconds ReadClock(clockid_t AClock) {
  timespec ts{};
  ::clock_gettime(AClock, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace

TResumeDetector::TResumeDetector(std::chrono::milliseconds AThreshold, TClockRead ABootTime, TClockRead AMonotonic)
    : FThreshold(AThreshold),
      FBootTime(ABootTime ? std::move(ABootTime) : TClockRead([] { return ReadClock(CLOCK_BOOTTIME); })),
      FMonotonic(AMonotonic ? std::move(AMonotonic) : TClockRead([] { return ReadClock(CLOCK_MONOTONIC); })),
      FLastGap(Gap()) {}

std::chrono::nanoseconds TResumeDetector::Gap() const { return FBootTime() - FMonotonic(); }

bool TResumeDetector::CheckResumed() {
  const auto gap = Gap();
  const bool resumed = gap - FLastGap >= FThreshold;
  FLastGap = gap;
  return resumed;
}

} // namespace quil::platform
