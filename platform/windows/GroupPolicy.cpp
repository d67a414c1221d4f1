#include "platform/windows/GroupPolicy.h"

#include "platform/PlatformPaths.h"
#include "platform/windows/Registry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace quil {

void TGroupPolicyObject::Save(bool) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(FKey, true))
    throw ERegistryException("The group policy cannot be saved");
  // The wrap-around of the count is a change as well.
  reg.WriteInteger("ChangeCount", static_cast<std::int32_t>(ChangeCount() + 1));
}

std::uint32_t TGroupPolicyObject::ChangeCount() const {
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!reg.OpenKeyReadOnly(FKey))
    return 0;
  return reg.ReadDWordValue("ChangeCount").value_or(0);
}

TGroupPolicyWatch::TGroupPolicyWatch(TGroupPolicyObject APolicy, TOnChanged AOnChanged,
                                     std::chrono::milliseconds AInterval)
    : FPolicy(std::move(APolicy)), FOnChanged(std::move(AOnChanged)), FInterval(AInterval),
      FLastCount(FPolicy.ChangeCount()) {}

TGroupPolicyWatch::~TGroupPolicyWatch() {
  Stop();
}

void TGroupPolicyWatch::Start() {
  if (FThread.joinable())
    return;
  // Who starts the watch has just written its own settings: only later saves are news.
  FLastCount = FPolicy.ChangeCount();
  FStopping = false;
  // Every save is a write of the store by some process, which its folder tells of: the count
  // is read only then, and an idle machine never wakes the watch.
  const std::filesystem::path store = platform::RegistryPath();
  FWake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  FNotify.Reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (FNotify && ::inotify_add_watch(FNotify.Get(), store.parent_path().c_str(),
                                     IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0)
    FNotify.Reset();
  FThread = std::thread([this, name = store.filename().string()] {
    platform::NameThisThread("GroupPolicy");
    Run(name);
  });
}

void TGroupPolicyWatch::Run(const std::string& AStoreName) {
  // A commit is seen by other connections a moment after its last write: the count is read once
  // the store has been quiet for this long, which also tells a burst of writes once.
  constexpr int SettleMs = 200;
  const int interval = static_cast<int>(std::min<std::chrono::milliseconds::rep>(FInterval.count(), INT32_MAX));
  bool written = false;
  // A store that could not be read is read again after an interval, written to or not.
  bool retry = false;
  alignas(inotify_event) char buffer[4096];
  while (!FStopping) {
    pollfd fds[2] = {{FWake.Get(), POLLIN, 0}, {FNotify.Get(), POLLIN, 0}};
    int timeout = written ? SettleMs : retry ? interval : -1;
    // Without a notice of writes the count is polled; without a wake-up handle the stop is
    // looked for at that pace too.
    if (!FNotify || !FWake)
      timeout = written ? std::min(SettleMs, interval) : interval;
    const int ready = platform::RetryOnInterrupt([&] { return ::poll(fds, 2, timeout); });
    if (ready < 0)
      break;
    if (FStopping || (fds[0].revents & POLLIN))
      break;
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      for (ssize_t got; (got = ::read(FNotify.Get(), buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(p);
          // The store's own file and its journals ("-wal", "-journal").
          if (event->len > 0 && std::string_view(event->name).starts_with(AStoreName))
            written = true;
          p += sizeof(inotify_event) + event->len;
        }
      continue;
    }
    if (ready == 0 && (written || retry || !FNotify)) {
      written = retry = false;
      try {
        Poll();
      } catch (...) {
        retry = true;
      }
    }
  }
}

void TGroupPolicyWatch::Stop() {
  FStopping = true;
  if (FWake) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(FWake.Get(), &one, sizeof one);
  }
  if (FThread.joinable())
    FThread.join();
  FNotify.Reset();
  FWake.Reset();
}

bool TGroupPolicyWatch::Poll() {
  const std::uint32_t count = FPolicy.ChangeCount();
  if (count == FLastCount)
    return false;
  FLastCount = count;
  if (FOnChanged)
    FOnChanged();
  return true;
}

} // namespace quil
