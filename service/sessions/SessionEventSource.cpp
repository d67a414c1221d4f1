#include "service/sessions/SessionEventSource.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace quil {

TSessionEventSource::TSessionEventSource(TMainThreadPost APost, TSessionEventHandlers AHandlers,
                                         std::filesystem::path AUtmpFile,
                                         std::unique_ptr<platform::TResumeDetector> AResume,
                                         std::chrono::milliseconds AResumeCheckEvery)
    : FPost(std::move(APost)), FHandlers(std::move(AHandlers)),
      FWatch(std::move(AUtmpFile),
             [this](const platform::TUserSession& ASession, bool ALoggedOn) {
               const auto id = ASession.SessionId;
               Post([this, id, ALoggedOn] {
                 auto& handler = ALoggedOn ? FHandlers.OnUserLoggedOn : FHandlers.OnUserLoggedOff;
                 if (handler)
                   handler(id);
               });
             }),
      FResume(AResume ? std::move(AResume) : std::make_unique<platform::TResumeDetector>()),
      FEvery(AResumeCheckEvery) {}

TSessionEventSource::~TSessionEventSource() { Stop(); }

void TSessionEventSource::Post(std::function<void()> ACall) {
  if (FPost)
    FPost(std::move(ACall));
  else
    ACall();
}

namespace {

// A timer of the wall clock that the kernel cancels whenever that clock jumps, which a resume
// from suspend is told as: armed far ahead, it never fires on its own.
int OpenClockJumpNotice() {
  const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd < 0)
    return -1;
  itimerspec far{};
  far.it_value.tv_sec = std::numeric_limits<std::int32_t>::max();
  if (::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads the notice away and arms the timer again; false when it cannot be armed any more.
bool RearmClockJumpNotice(int AFd) {
  std::uint64_t expirations = 0;
  [[maybe_unused]] const auto got = ::read(AFd, &expirations, sizeof expirations);
  itimerspec far{};
  far.it_value.tv_sec = std::numeric_limits<std::int32_t>::max();
  return ::timerfd_settime(AFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

} // namespace

bool TSessionEventSource::Start() {
  const bool watching = FWatch.Start();
  {
    std::lock_guard guard(FLock);
    FStop = false;
  }
  FStopNotice = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  FResumeThread = std::thread([this] {
    // The clocks are looked at when the kernel tells of a jump; where it cannot, every FEvery.
    int jumps = FStopNotice >= 0 ? OpenClockJumpNotice() : -1;
    while (jumps >= 0) {
      pollfd fds[2] = {{FStopNotice, POLLIN, 0}, {jumps, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR)
        break;
      if (fds[0].revents & POLLIN)
        break;
      if (fds[1].revents & POLLIN) {
        CheckResume();
        if (!RearmClockJumpNotice(jumps))
          break;
      }
    }
    if (jumps >= 0)
      ::close(jumps);
    std::unique_lock guard(FLock);
    while (!FStopChanged.wait_for(guard, FEvery, [this] { return FStop; })) {
      guard.unlock();
      CheckResume();
      guard.lock();
    }
  });
  return watching;
}

void TSessionEventSource::Stop() {
  {
    std::lock_guard guard(FLock);
    FStop = true;
  }
  FStopChanged.notify_all();
  if (FStopNotice >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(FStopNotice, &one, sizeof one);
  }
  if (FResumeThread.joinable())
    FResumeThread.join();
  if (FStopNotice >= 0)
    ::close(FStopNotice);
  FStopNotice = -1;
  FWatch.Stop();
}

void TSessionEventSource::CheckResume() {
  if (FResume->CheckResumed())
    Post([this] {
      if (FHandlers.OnSystemResume)
        FHandlers.OnSystemResume();
    });
}

} // namespace quil
