#pragma once
// The application event log: events go to the system's syslog daemon over its datagram
// socket, one record each, in the daemon's own format.

#include "platform/Posix.h"

#include <string>

namespace quil {

// The event types, with their Windows values.
enum class TEventLogType : int { etError = 1, etWarning = 2, etInformation = 4 };

namespace platform {

// The daemon's socket: QUIL_SYSLOG_SOCKET when set (tests), else "/dev/log".
std::string EventLogSocketPath();

class TEventSource {
public:
  // Connects at once; ASocketPath is the daemon's socket.
  explicit TEventSource(std::string ASource, std::string ASocketPath = "/dev/log");

  bool Connected() const noexcept { return FSocket.Valid(); }
  const std::string& Source() const noexcept { return FSource; }
  // Hands one event to the daemon, connecting again once when it has restarted since; false
  // when the event did not reach it.
  bool Report(TEventLogType AType, const std::string& AMessage);

  // One record: "<PRI>Mmm dd hh:mm:ss source[pid]: message" (facility user).
  static std::string FormatRecord(const std::string& ASource, TEventLogType AType,
                                  const std::string& AMessage, double ANow, int APid);

private:
  bool Connect();

  std::string FSource;
  std::string FSocketPath;
  TFileDescriptor FSocket;
};

} // namespace platform
} // namespace quil
