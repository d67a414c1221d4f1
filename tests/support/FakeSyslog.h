#pragma once
// A syslog daemon's datagram socket in a test folder: what the event log sends to it is read
// back record by record.

#include <chrono>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil::test {

class TFakeSyslog {
public:
  explicit TFakeSyslog(std::string APath) : FPath(std::move(APath)) {
    FHandle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    FPath.copy(address.sun_path, sizeof address.sun_path - 1);
    FBound = ::bind(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~TFakeSyslog() {
    ::close(FHandle);
    ::unlink(FPath.c_str());
  }
  TFakeSyslog(const TFakeSyslog&) = delete;
  TFakeSyslog& operator=(const TFakeSyslog&) = delete;

  bool Bound() const noexcept { return FBound; }
  const std::string& Path() const noexcept { return FPath; }
  // The next record, or empty when none came within ATimeout.
  std::string Receive(std::chrono::milliseconds ATimeout = std::chrono::seconds(20)) {
    timeval limit{static_cast<time_t>(ATimeout.count() / 1000),
                  static_cast<suseconds_t>(ATimeout.count() % 1000 * 1000)};
    ::setsockopt(FHandle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[8192];
    const ssize_t size = ::recv(FHandle, buffer, sizeof buffer, 0);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
  }
  // Records until one holds AText (which is answered), or empty after ATimeout without one.
  std::string ReceiveUntil(const std::string& AText, std::chrono::milliseconds ATimeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      std::string record = Receive(std::max(left, std::chrono::milliseconds(1)));
      if (record.find(AText) != std::string::npos)
        return record;
    }
    return {};
  }

private:
  std::string FPath;
  int FHandle = -1;
  bool FBound = false;
};

} // namespace quil::test
