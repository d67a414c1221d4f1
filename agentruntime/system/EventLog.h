#pragma once
// The application event log, kept by the system's syslog daemon, and the process-wide lock
// around connections to the management server.

#include <mutex>
#include <string>

namespace quil {

enum class TEventLogType : int { etError = 1, etWarning = 2, etInformation = 4 };

class TWindowsEventLog {
public:
  // ADLL (the message file) is kept and registered only when it exists. ASocketPath is the
  // syslog daemon's socket.
  TWindowsEventLog(std::string ASource, std::string ADLL,
                   std::string ASocketPath = "/dev/log");
  ~TWindowsEventLog();
  TWindowsEventLog(const TWindowsEventLog&) = delete;
  TWindowsEventLog& operator=(const TWindowsEventLog&) = delete;

  void RegisterDLL(const std::string& ADLL);
  int LogError(const std::string& AMessage) { return LogEvent(AMessage, TEventLogType::etError); }
  int LogWarning(const std::string& AMessage) { return LogEvent(AMessage, TEventLogType::etWarning); }
  int LogInformation(const std::string& AMessage) {
    return LogEvent(AMessage, TEventLogType::etInformation);
  }
  // 0 when the event was handed to the log, -1 when not.
  int LogEvent(const std::string& AMessage, TEventLogType AType);

  const std::string& GetSource() const noexcept { return FSource; }
  const std::string& GetDLL() const noexcept { return FDLL; }
  bool HasHandle() const noexcept { return FHandle >= 0; }

  // One syslog record: "<PRI>Mmm dd hh:mm:ss source[pid]: message" (facility user).
  static std::string FormatRecord(const std::string& ASource, TEventLogType AType,
                                  const std::string& AMessage, double ANow, int APid);

private:
  bool Connect();

  std::string FSource;
  std::string FDLL;
  std::string FSocketPath;
  int FHandle = -1;
  std::mutex FLock;
};

// The program's own event log: its file name without extension as the source.
TWindowsEventLog& EventLogger();

// Taken around every connection to the management server.
std::recursive_mutex& ServerConnectorSynchronizer();

} // namespace quil
