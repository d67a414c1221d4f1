#pragma once
// The application event log, kept by the system's syslog daemon, and the process-wide lock
// around connections to the management server.

#include "platform/windows/EventLog.h"

#include <mutex>
#include <string>

namespace quil {

class TWindowsEventLog {
public:
  // ADLL (the message file) is kept and registered only when it exists. ASocketPath is the
  // syslog daemon's socket.
  TWindowsEventLog(std::string ASource, std::string ADLL, std::string ASocketPath = "/dev/log");
  TWindowsEventLog(const TWindowsEventLog&) = delete;
  TWindowsEventLog& operator=(const TWindowsEventLog&) = delete;

  void RegisterDLL(const std::string& ADLL);
  int LogError(const std::string& AMessage) { return LogEvent(AMessage, TEventLogType::etError); }
  int LogWarning(const std::string& AMessage) { return LogEvent(AMessage, TEventLogType::etWarning); }
  int LogInformation(const std::string& AMessage) { return LogEvent(AMessage, TEventLogType::etInformation); }
  // 0 when the event was handed to the log, -1 when not.
  int LogEvent(const std::string& AMessage, TEventLogType AType);

  const std::string& GetSource() const noexcept { return FSource; }
  const std::string& GetDLL() const noexcept { return FDLL; }
  bool HasHandle() const noexcept { return FEventSource.Connected(); }

  static std::string FormatRecord(const std::string& ASource, TEventLogType AType, const std::string& AMessage,
                                  double ANow, int APid) {
    return platform::TEventSource::FormatRecord(ASource, AType, AMessage, ANow, APid);
  }

private:
  std::string FSource;
  std::string FDLL;
  platform::TEventSource FEventSource;
  std::mutex FLock;
};

// The program's own event log: its file name without extension as the source.
TWindowsEventLog& EventLogger();

// Taken around every connection to the management server.
std::recursive_mutex& ServerConnectorSynchronizer();

} // namespace quil
