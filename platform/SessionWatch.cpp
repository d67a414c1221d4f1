/*
 * Turns changes of the login records file into logon and logoff calls to a handler. Start takes a
 * first snapshot into FKnown, then runs a thread that sleeps in poll on an inotify watch and an
 * eventfd. An event that names the file leads to Rescan, which reports the differences and
 * replaces FKnown. Stop wakes the thread and joins it, so a handler on that thread must not call
 * it.
 */
#include "platform/SessionWatch.h"

#include "platform/Posix.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utmp.h>

namespace quil::platform {

std::filesystem::path DefaultUtmpPath() {
  return _PATH_UTMP;
}

std::vector<TUserSession> ReadUserSessions(const std::filesystem::path& AUtmpFile) {
  std::vector<TUserSession> sessions;
  std::ifstream in(AUtmpFile, std::ios::binary);
  // The file holds one fixed-size record per slot; a few thousand at most on any machine.
  constexpr std::size_t MaxRecords = 65536;
  utmp record{};
  for (std::size_t n = 0; n < MaxRecords && in.read(reinterpret_cast<char*>(&record), sizeof record); ++n) {
    if (record.ut_type != USER_PROCESS || record.ut_user[0] == '\0')
      continue;
    TUserSession session;
    session.SessionId = static_cast<std::uint32_t>(record.ut_pid);
    // The field has no terminating null when the name fills it, so the field's size bounds the
    // search.
    session.UserName.assign(record.ut_user, strnlen(record.ut_user, sizeof record.ut_user));
    session.Line.assign(record.ut_line, strnlen(record.ut_line, sizeof record.ut_line));
    session.LoginTime = record.ut_tv.tv_sec;
    sessions.push_back(std::move(session));
  }
  return sessions;
}

TSessionWatch::TSessionWatch(std::filesystem::path AUtmpFile, THandler AHandler)
    : FFile(std::move(AUtmpFile)), FHandler(std::move(AHandler)) {}

TSessionWatch::~TSessionWatch() {
  Stop();
}

bool TSessionWatch::Start() {
  FKnown = ReadUserSessions(FFile);
  FNotify.Reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  FWake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!FNotify || !FWake)
    return false;
  // The folder is watched: the file may be replaced as a whole.
  if (::inotify_add_watch(FNotify.Get(), FFile.parent_path().c_str(),
                          IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE) < 0)
    return false;
  FStop = false;
  FThread = std::thread([this] {
    NameThisThread("SessionWatch");
    Run();
  });
  return true;
}

void TSessionWatch::Stop() {
  if (FThread.joinable()) {
    // The flag is set before the write, so the woken thread finds it; poll has no timeout and
    // could otherwise sleep on.
    FStop = true;
    std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(FWake.Get(), &one, sizeof one);
    FThread.join();
  }
  FNotify.Reset();
  FWake.Reset();
}

// Sessions match only when all their fields are equal, so a reused process id with another login
// time is a new session. With A and B known and B and C present, A is reported as a logoff, then C
// as a logon.
void TSessionWatch::Rescan() {
  auto now = ReadUserSessions(FFile);
  for (const auto& old : FKnown)
    if (std::find(now.begin(), now.end(), old) == now.end() && FHandler)
      FHandler(old, false);
  for (const auto& session : now)
    if (std::find(FKnown.begin(), FKnown.end(), session) == FKnown.end() && FHandler)
      FHandler(session, true);
  FKnown = std::move(now);
}

void TSessionWatch::Run() {
  const std::string name = FFile.filename().string();
  alignas(inotify_event) char buffer[4096];
  while (!FStop) {
    pollfd fds[2] = {{FNotify.Get(), POLLIN, 0}, {FWake.Get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0)
      continue;
    if (FStop)
      break;
    bool relevant = false;
    // The queue is drained first, so a burst of events causes a single Rescan.
    for (;;) {
      ssize_t got = ::read(FNotify.Get(), buffer, sizeof buffer);
      if (got <= 0)
        break;
      for (char* p = buffer; p < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->len > 0 && name == event->name)
          relevant = true;
        // len includes the padding after the name: a 16-byte header with len 16 steps 32 bytes to
        // the next event.
        p += sizeof(inotify_event) + event->len;
      }
    }
    if (relevant)
      Rescan();
  }
}

} // namespace quil::platform
