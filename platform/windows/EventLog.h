#pragma once
// The application event log: events go to the system's syslog daemon over its datagram
// socket, one record each, in the daemon's own format.

#include "platform/Posix.h"

#include <functional>
#include <string>
#include <vector>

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
  static std::string FormatRecord(const std::string& ASource, TEventLogType AType, const std::string& AMessage,
                                  double ANow, int APid);

private:
  [[nodiscard]] bool Connect();

  std::string FSource;
  std::string FSocketPath;
  TFileDescriptor FSocket;
};

// What keeps the program from doing its work (no server reached, its port taken, its settings
// or its store unusable): each condition, named by a key, goes to the event log as one error
// when it begins, however often it is raised, and is held until it is ended, so that the
// program's status can show it. Safe from any thread.
// True when the condition began with this call.
bool RaiseCondition(const std::string& AKey, const std::string& AText);
void EndCondition(const std::string& AKey);
// The texts of the held conditions, in the order they began.
std::vector<std::string> HeldConditions();
// The same on one line, without control characters, cut after AMaxLength bytes.
std::string HeldConditionsLine(std::size_t AMaxLength = 1000);
// Called, outside any lock, after the held conditions changed; an empty function stops it.
void SetConditionListener(std::function<void()> AListener);

} // namespace platform
} // namespace quil
