/*
 * Answers wall-clock and steady time through one process-wide clock that can be replaced. The free
 * functions fetch the current clock at each call, so a replacement takes effect from the next
 * call. The settable clock holds its times under a lock, so one thread may move it while others
 * read.
 */
#include "platform/rtl/Clock.h"

#include <atomic>

namespace quil {

TDateTime TSystemClock::Now() const {
  return TimePointToDateTime(std::chrono::system_clock::now(), false);
}

TDateTime TSystemClock::UtcNow() const {
  return TimePointToDateTime(std::chrono::system_clock::now(), true);
}

std::chrono::steady_clock::time_point TSystemClock::SteadyNow() const {
  return std::chrono::steady_clock::now();
}

TFakeClock::TFakeClock(TDateTime ANow)
    // Far from the steady clock's zero, so that callers may subtract time-outs from it.
    : FNow(ANow), FSteady(std::chrono::hours(24 * 365)) {}

TDateTime TFakeClock::Now() const {
  std::lock_guard lock(FLock);
  return FNow;
}

TDateTime TFakeClock::UtcNow() const {
  std::lock_guard lock(FLock);
  // The offset is local minus UTC: at +120 minutes, 14:00 local answers 12:00.
  return FUtcOffset ? IncMinute(FNow, -FUtcOffset->count()) : LocalToUtc(FNow);
}

std::chrono::steady_clock::time_point TFakeClock::SteadyNow() const {
  std::lock_guard lock(FLock);
  return FSteady;
}

void TFakeClock::Set(TDateTime ANow) {
  std::lock_guard lock(FLock);
  FNow = ANow;
}

void TFakeClock::Advance(std::chrono::milliseconds AStep) {
  std::lock_guard lock(FLock);
  FNow = IncMilliSecond(FNow, AStep.count());
  // A negative step turns back only the wall time; steady time must not decrease.
  if (AStep.count() > 0)
    FSteady += AStep;
}

void TFakeClock::SetUtcOffset(std::chrono::minutes AOffset) {
  std::lock_guard lock(FLock);
  FUtcOffset = AOffset;
}

namespace {

std::shared_ptr<IClock> SystemClock() {
  static const std::shared_ptr<IClock> clock = std::make_shared<TSystemClock>();
  return clock;
}

std::atomic<std::shared_ptr<IClock>>& CurrentClock() {
  // Built on first use, so static initialisers elsewhere may already ask for the time.
  static std::atomic<std::shared_ptr<IClock>> current{SystemClock()};
  return current;
}

} // namespace

std::shared_ptr<IClock> GetClock() {
  return CurrentClock().load();
}

void SetClock(std::shared_ptr<IClock> AClock) {
  // Null reinstates the system clock, so GetClock never answers null.
  CurrentClock().store(AClock ? std::move(AClock) : SystemClock());
}

TClockOverride::TClockOverride(std::shared_ptr<IClock> AClock) : FPrevious(GetClock()) {
  SetClock(std::move(AClock));
}

TClockOverride::~TClockOverride() {
  // Nested overrides must end in reverse order, or an earlier clock returns too soon.
  SetClock(std::move(FPrevious));
}

TDateTime Now() {
  return GetClock()->Now();
}

TDateTime UtcNow() {
  return GetClock()->UtcNow();
}

TDateTime Date() {
  return DateOf(Now());
}

TDateTime Time() {
  return TimeOf(Now());
}

std::chrono::steady_clock::time_point SteadyNow() {
  return GetClock()->SteadyNow();
}

} // namespace quil
