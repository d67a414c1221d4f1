#pragma once
// User sessions as the login records (utmp) list them, and a watch that reports logons and
// logoffs as the difference of those records between two changes of the file.

#include "platform/Posix.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quil::platform {

struct TUserSession {
  std::uint32_t SessionId = 0; // the login process
  std::string UserName;
  std::string Line;           // the terminal
  std::int64_t LoginTime = 0; // seconds since 1970
  bool operator==(const TUserSession&) const = default;
};

// The system's login records file.
std::filesystem::path DefaultUtmpPath();
// The user-process entries of a login records file; none when it cannot be read.
std::vector<TUserSession> ReadUserSessions(const std::filesystem::path& AUtmpFile);

class TSessionWatch {
public:
  using THandler = std::function<void(const TUserSession& ASession, bool ALoggedOn)>;
  TSessionWatch(std::filesystem::path AUtmpFile, THandler AHandler);
  ~TSessionWatch();
  TSessionWatch(const TSessionWatch&) = delete;
  TSessionWatch& operator=(const TSessionWatch&) = delete;

  // Reads the sessions present now (they are not reported) and watches the file.
  [[nodiscard]] bool Start();
  void Stop();
  // Compares the file with what was seen last and reports the difference; the watch thread
  // calls it on every change.
  void Rescan();
  std::vector<TUserSession> Sessions() const { return FKnown; }

private:
  void Run();

  std::filesystem::path FFile;
  THandler FHandler;
  std::vector<TUserSession> FKnown;
  TFileDescriptor FNotify;
  TFileDescriptor FWake;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

} // namespace quil::platform
