#pragma once
// The one source of "now". Every read of the current time goes through the process's clock,
// so that tests can put a fake clock in its place.

#include "platform/rtl/DateUtils.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace quil {

class IClock {
public:
  virtual ~IClock() = default;
  // Local date-time.
  virtual TDateTime Now() const = 0;
  virtual TDateTime UtcNow() const = 0;
  // Monotonic time for time-outs and intervals.
  virtual std::chrono::steady_clock::time_point SteadyNow() const = 0;
};

// The operating system's clocks.
class TSystemClock final : public IClock {
public:
  TDateTime Now() const override;
  TDateTime UtcNow() const override;
  std::chrono::steady_clock::time_point SteadyNow() const override;
};

// A clock that moves only when told. Its steady time advances with Advance and never goes
// back; Set moves the date-time alone.
class TFakeClock final : public IClock {
public:
  explicit TFakeClock(TDateTime ANow = EncodeDateTime(2024, 1, 1, 12, 0, 0, 0));

  TDateTime Now() const override;
  TDateTime UtcNow() const override;
  std::chrono::steady_clock::time_point SteadyNow() const override;

  void Set(TDateTime ANow);
  void Advance(std::chrono::milliseconds AStep);
  // Local time minus UTC. Without one, UTC follows the process's time zone (LocalToUtc).
  void SetUtcOffset(std::chrono::minutes AOffset);

private:
  mutable std::mutex FLock;
  TDateTime FNow;
  std::optional<std::chrono::minutes> FUtcOffset;
  std::chrono::steady_clock::time_point FSteady;
};

// The process's clock; never null.
std::shared_ptr<IClock> GetClock();
// Replaces the process's clock; null restores the system clock.
void SetClock(std::shared_ptr<IClock> AClock);

// Puts a clock in place for the lifetime of the object and restores the previous one.
class TClockOverride {
public:
  explicit TClockOverride(std::shared_ptr<IClock> AClock);
  ~TClockOverride();
  TClockOverride(const TClockOverride&) = delete;
  TClockOverride& operator=(const TClockOverride&) = delete;

private:
  std::shared_ptr<IClock> FPrevious;
};

// Shorthands over the process's clock.
TDateTime Now();
TDateTime UtcNow();
TDateTime Date();
TDateTime Time();
std::chrono::steady_clock::time_point SteadyNow();

} // namespace quil
