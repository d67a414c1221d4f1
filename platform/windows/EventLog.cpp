#include "platform/windows/EventLog.h"

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil::platform {

namespace {

constexpr int FacilityUser = 1;

int Severity(TEventLogType AType) {
  switch (AType) {
  case TEventLogType::etError: return 3;
  case TEventLogType::etWarning: return 4;
  default: return 6;
  }
}

// A syslog tag: no blanks, control characters or the characters that end a tag.
std::string TagOf(const std::string& ASource) {
  std::string tag;
  for (char c : ASource)
    tag += (static_cast<unsigned char>(c) <= ' ' || c == ':' || c == '[' || c == ']') ? '_' : c;
  return tag;
}

} // namespace

std::string EventLogSocketPath() {
  const char* path = std::getenv("QUIL_SYSLOG_SOCKET");
  return path && *path ? path : "/dev/log";
}

TEventSource::TEventSource(std::string ASource, std::string ASocketPath)
    : FSource(std::move(ASource)), FSocketPath(std::move(ASocketPath)) {
  Connect();
}

bool TEventSource::Connect() {
  FSocket.Close();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (FSocketPath.empty() || FSocketPath.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, FSocketPath.c_str(), FSocketPath.size() + 1);
  TFileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket ||
      ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return false;
  FSocket = std::move(socket);
  return true;
}

bool TEventSource::Report(TEventLogType AType, const std::string& AMessage) {
  if (!FSocket)
    return false;
  const std::string record = FormatRecord(FSource, AType, AMessage, Now(), ::getpid());
  auto send = [&] {
    return RetryOnInterrupt(
        [&] { return ::send(FSocket.Get(), record.data(), record.size(), MSG_NOSIGNAL); });
  };
  ssize_t sent = send();
  if (sent < 0 && (errno == ECONNREFUSED || errno == ENOTCONN) && Connect())
    sent = send();
  return sent == static_cast<ssize_t>(record.size());
}

std::string TEventSource::FormatRecord(const std::string& ASource, TEventLogType AType,
                                       const std::string& AMessage, double ANow, int APid) {
  static constexpr std::array<const char*, 12> Months = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(ANow, year, month, day, hour, minute, second, ms);
  return fmt::format("<{}>{} {:2} {:02}:{:02}:{:02} {}[{}]: {}",
                     FacilityUser * 8 + Severity(AType), Months[static_cast<std::size_t>(month - 1)],
                     day, hour, minute, second, TagOf(ASource), APid, AMessage);
}

} // namespace quil::platform
