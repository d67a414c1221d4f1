/*
 * Writes events to the system log for a named source, optionally registers a message file for it,
 * and provides the process-wide logger and server connection lock.
 */
#include "agentruntime/host/WindowsEventLog.h"

#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/windows/Registry.h"

#include <filesystem>

namespace quil {

TWindowsEventLog::TWindowsEventLog(std::string ASource, std::string ADLL, std::string ASocketPath)
    : FSource(std::move(ASource)), FEventSource(FSource, std::move(ASocketPath)) {
  // A failed existence check counts as no file; FDLL then stays empty and RegisterDLL does
  // nothing.
  std::error_code ec;
  if (!ADLL.empty() && std::filesystem::exists(ADLL, ec))
    FDLL = std::move(ADLL);
  RegisterDLL(FDLL);
}

void TWindowsEventLog::RegisterDLL(const std::string& ADLL) {
  if (ADLL.empty())
    return;
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\" + FSource, true))
      registry.WriteString("EventMessageFile", ADLL);
  } catch (const std::exception& e) {
    // The constructor also calls this method, so a registry exception is logged here and does not
    // prevent the object from being built.
    UlvexLogger()->LogException(e, "RegisterDLL");
  }
}

int TWindowsEventLog::LogEvent(const std::string& AMessage, TEventLogType AType) {
  auto log = UlvexLogger();
  // Holds the connection check and the report together, so concurrent callers write one after the
  // other.
  std::lock_guard lock(FLock);
  if (!FEventSource.Connected()) {
    log->LogError("Error. Unable to Register Event Source '" + FSource + "'");
    return -1;
  }
  if (!FEventSource.Report(AType, AMessage)) {
    log->LogWarning("Failed to write to Windows Event Log");
    return -1;
  }
  log->LogMessage("Successfully wrote to Windows Event Log");
  return 0;
}

TWindowsEventLog& EventLogger() {
  static TWindowsEventLog logger(platform::ProgramPath().stem().string(), "", platform::EventLogSocketPath());
  return logger;
}

std::recursive_mutex& ServerConnectorSynchronizer() {
  // Recursive, so a thread that already holds the lock can call code that takes it again.
  static std::recursive_mutex lock;
  return lock;
}

} // namespace quil
