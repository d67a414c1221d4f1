/*
 * Notices a resume in two ways: TResumeDetector compares two clocks whenever it is asked, while
 * TClockJumpWatch blocks on a wall-clock timer. One thread stays in Wait, and another ends that
 * through Interrupt, which signals a second descriptor in the same poll.
 */
#include "platform/PowerEvents.h"
#include "platform/Posix.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace quil::platform {

namespace {

std::chrono::nanoseconds ReadClock(clockid_t AClock) {
  timespec ts{};
  ::clock_gettime(AClock, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace

// FLastGap must be initialized last, since Gap() already calls both clock functions.
TResumeDetector::TResumeDetector(std::chrono::milliseconds AThreshold, TClockRead ABootTime, TClockRead AMonotonic)
    : FThreshold(AThreshold),
      FBootTime(ABootTime ? std::move(ABootTime) : TClockRead([] { return ReadClock(CLOCK_BOOTTIME); })),
      FMonotonic(AMonotonic ? std::move(AMonotonic) : TClockRead([] { return ReadClock(CLOCK_MONOTONIC); })),
      FLastGap(Gap()) {}

std::chrono::nanoseconds TResumeDetector::Gap() const {
  return FBootTime() - FMonotonic();
}

bool TResumeDetector::CheckResumed() {
  const auto gap = Gap();
  // With a last gap of 10 s and a suspend of 5 s the gap is 15 s, and 5 s passes the default 2 s.
  // The new gap is then stored, so the next call answers false.
  const bool resumed = gap - FLastGap >= FThreshold;
  FLastGap = gap;
  return resumed;
}

TClockJumpWatch::TClockJumpWatch()
    : FTimer(::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)),
      FWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // A timer that cannot be armed would never wake Wait, so it is dropped and Valid turns false.
  if (FTimer && !Arm())
    FTimer.Reset();
}

bool TClockJumpWatch::Arm() noexcept {
  itimerspec far{};
  far.it_value.tv_sec = std::numeric_limits<std::int32_t>::max();
  return ::timerfd_settime(FTimer.Get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

bool TClockJumpWatch::Wait() {
  if (!Valid())
    return false;
  for (;;) {
    pollfd fds[2] = {{FWake.Get(), POLLIN, 0}, {FTimer.Get(), POLLIN, 0}};
    if (RetryOnInterrupt([&] { return ::poll(fds, 2, -1); }) < 0)
      return false;
    // Tested before the timer, so an interrupt wins over a jump. The event is never read, which
    // keeps later calls answering false.
    if (fds[0].revents & POLLIN)
      return false;
    if (fds[1].revents & POLLIN) {
      // The read answers ECANCELED for a jump; either way the timer is armed again.
      std::uint64_t expirations = 0;
      [[maybe_unused]] const auto got = ::read(FTimer.Get(), &expirations, sizeof expirations);
      return Arm();
    }
  }
}

void TClockJumpWatch::Interrupt() noexcept {
  if (FWake) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(FWake.Get(), &one, sizeof one);
  }
}

} // namespace quil::platform
