#pragma once
// Resume from suspend, seen as a jump of the boot-time clock (which counts suspended time)
// against the monotonic one (which does not).

#include "platform/Posix.h"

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

// Jumps of the wall clock, which the kernel tells of a resume from suspend as well, waited for
// without waking in between: a wall-clock timer armed far ahead that every jump cancels.
class TClockJumpWatch {
public:
  TClockJumpWatch();
  TClockJumpWatch(const TClockJumpWatch&) = delete;
  TClockJumpWatch& operator=(const TClockJumpWatch&) = delete;
  // False where the kernel cannot tell of jumps.
  bool Valid() const { return FTimer.Valid() && FWake.Valid(); }
  // Blocks until the clock jumped (true) or Interrupt was called (false, and from then on).
  bool Wait();
  void Interrupt() noexcept;

private:
  bool Arm() noexcept;
  TFileDescriptor FTimer;
  TFileDescriptor FWake;
};

} // namespace quil::platform
