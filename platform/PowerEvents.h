#pragma once
// Resume from suspend, seen as a jump of the boot-time clock (which counts suspended time)
// against the monotonic one (which does not).

#include <chrono>
#include <cstdint>
#include <functional>

namespace quil::platform {

class TResumeDetector {
public:
  using TClockRead = std::function<std::chrono::nanoseconds()>;
  // Gaps smaller than AThreshold are scheduling noise, not a suspend.
  explicit TResumeDetector(std::chrono::milliseconds AThreshold = std::chrono::milliseconds(2000),
                           TClockRead ABootTime = nullptr, TClockRead AMonotonic = nullptr);
  // True once for every suspend that happened since the last call.
  bool CheckResumed();

private:
  std::chrono::nanoseconds Gap() const;
  std::chrono::milliseconds FThreshold;
  TClockRead FBootTime, FMonotonic;
  std::chrono::nanoseconds FLastGap;
};

} // namespace quil::platform
