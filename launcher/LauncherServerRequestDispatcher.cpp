/*
 * Starts and stops a service through a service control interface of the Windows kind and logs what
 * goes wrong on the way. A start waits out a pending stop, issues the start and waits out the
 * pending start, working on one status record that is read again between the steps. A stop opens
 * the service's process first, sends the stop control and then waits for the process itself,
 * ending it when the time runs out. The two agent routines wrap these for the agent's service and
 * return nothing, so their callers learn of a failure from the log alone.
 */
#include "launcher/LauncherServerRequestDispatcher.h"

#include "core/logging/UlvexLogger.h"
#include "launcher/ServiceManagerFunctions.h"
#include "platform/AgentNames.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/Security.h"
#include "platform/windows/ServiceControl.h"

#include <algorithm>
#include <fmt/format.h>
#include <thread>

namespace quil::launcher {

using namespace quil::platform;

namespace {

// ACode is passed in, so GetLastError() is read at the call, before the logging can change it.
void LogWindowsError(const std::string& ATitle, int ACode) {
  UlvexLogger()->LogError("%s (%d): %s", ATitle, ACode, SysErrorMessage(ACode));
}

// Replaces only the sleeping: WaitWhilePending still measures by SteadyNow(), so a Sleep that
// returns at once makes it query without a pause until the state changes or the hint has passed.
void Pause(const TServiceWaitOptions& AOptions, std::chrono::milliseconds AWait) {
  if (AOptions.Sleep)
    AOptions.Sleep(AWait);
  else
    std::this_thread::sleep_for(AWait);
}

// A tenth of the wait hint, within 1 to 10 seconds.
std::chrono::milliseconds PendingWait(const TServiceStatus& AStatus) {
  // A hint of 30000 ms gives 3000; 2000 gives 200, raised to 1000; 200000 gives 20000, cut to
  // 10000.
  return std::chrono::milliseconds(std::clamp<std::uint32_t>(AStatus.WaitHint / 10, 1000, 10000));
}

// Waits while the service stays in APending. False when a query failed, or, with
// ATimeoutIsFailure, when the check point stood still for longer than the wait hint.
bool WaitWhilePending(const TServiceHandle& AService, TServiceStatus& AStatus, std::uint32_t APending,
                      const TServiceWaitOptions& AOptions, bool ATimeoutIsFailure) {
  // The time counts from the last advance of the check point, not from the start of the wait, so a
  // slow service that keeps reporting progress is not given up on.
  auto start = SteadyNow();
  std::uint32_t checkPoint = AStatus.CheckPoint;
  while (AStatus.CurrentState == APending) {
    Pause(AOptions, PendingWait(AStatus));
    if (!QueryServiceStatusEx(AService, AStatus)) {
      LogWindowsError("QueryServiceStatusEx failed", GetLastError());
      return false;
    }
    if (AStatus.CheckPoint > checkPoint) {
      start = SteadyNow();
      checkPoint = AStatus.CheckPoint;
    } else if (SteadyNow() - start > std::chrono::milliseconds(AStatus.WaitHint)) {
      // The hint has passed without progress. For a pending stop that is a failure, as the start
      // cannot follow; for a pending start the wait just ends and StartService judges the last
      // state read. With a hint of 0 one query without progress is enough, since the pause before
      // it is at least 1000 ms.
      if (ATimeoutIsFailure) {
        UlvexLogger()->LogError("Timeout waiting for service to stop");
        return false;
      }
      break;
    }
  }
  return true;
}

// Logs the routine's text on entry and again on exit.
class TLoggedRoutine {
public:
  // The finished text is kept so that the destructor logs the same one, also when the routine is
  // left early.
  TLoggedRoutine(const char* AFormat, const std::string& AName) : FText(fmt::format(fmt::runtime(AFormat), AName)) {
    UlvexLogger()->EnterMethod(FText);
  }
  ~TLoggedRoutine() { UlvexLogger()->LeaveMethod(FText); }

private:
  std::string FText;
};

} // namespace

bool IsAdminLoggedOn() {
  const bool admin = EffectiveUserId() == 0;
  UlvexLogger()->LogValue("Admin logged on", admin);
  return admin;
}

bool StartService(const std::string& AServiceName, const TServiceWaitOptions& AOptions) {
  UlvexLogger()->LogMessage("Starting service \"%s\"", AServiceName);
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    LogWindowsError("OpenSCManager failed", GetLastError());
    return false;
  }
  TServiceHandle service = OpenService(manager, AServiceName, SERVICE_ALL_ACCESS);
  if (!service) {
    LogWindowsError("OpenService failed", GetLastError());
    return false;
  }
  TServiceStatus status;
  if (!QueryServiceStatusEx(service, status)) {
    LogWindowsError("QueryServiceStatusEx failed", GetLastError());
    return false;
  }
  // Every state but these two counts as running, so a service that is start pending or paused
  // returns true at once, without a wait.
  if (status.CurrentState != SERVICE_STOPPED && status.CurrentState != SERVICE_STOP_PENDING) {
    UlvexLogger()->LogMessage("Cannot start the service because it is already running");
    return true;
  }
  // A service can be started again only once it has stopped; for one that is stopped already the
  // loop ends before its first pause.
  if (!WaitWhilePending(service, status, SERVICE_STOP_PENDING, AOptions, true))
    return false;
  // The qualifier tells the platform's call from this function of the same name.
  if (!platform::StartService(service)) {
    LogWindowsError("StartService failed", GetLastError());
    return false;
  }
  UlvexLogger()->LogMessage("Service start pending...");
  // The status still holds the state from before the start. Without this query the wait below
  // would see SERVICE_STOPPED and end at once.
  if (!QueryServiceStatusEx(service, status)) {
    LogWindowsError("QueryServiceStatusEx failed", GetLastError());
    return false;
  }
  if (!WaitWhilePending(service, status, SERVICE_START_PENDING, AOptions, false))
    return false;
  if (status.CurrentState == SERVICE_RUNNING) {
    UlvexLogger()->LogMessage("Service started successfully.");
    return true;
  }
  // The wait also ends when the service has stopped again or is still start pending, so the last
  // status read is logged in full.
  auto log = UlvexLogger();
  log->LogError("Service not started.");
  log->LogValue("Current State", static_cast<std::int32_t>(status.CurrentState));
  log->LogValue("Exit Code", static_cast<std::int32_t>(status.Win32ExitCode));
  log->LogValue("Exit Message", SysErrorMessage(static_cast<int>(status.Win32ExitCode)));
  log->LogValue("Check Point", static_cast<std::int32_t>(status.CheckPoint));
  log->LogValue("Wait Hint", static_cast<std::int32_t>(status.WaitHint));
  return false;
}

void StopServiceAndWaitInfiniteForProcess(const std::string& AServiceName, const TServiceWaitOptions& AOptions) {
  auto log = UlvexLogger();
  // Errors are raised only to reach the handler below, which logs them; the caller gets no result.
  try {
    log->LogValue("Service", AServiceName);
    TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    if (!manager)
      RaiseLastOSError();
    TServiceHandle service = OpenService(manager, AServiceName, SERVICE_ALL_ACCESS);
    if (!service)
      RaiseLastOSError();
    // The process is taken before the stop: once it has ended its number may name another.
    TServiceStatus status;
    TFileDescriptor process = OpenServiceProcess(service, status);
    if (!ControlService(service, SERVICE_CONTROL_STOP, status)) {
      const int code = GetLastError();
      // This refusal and the next return without waiting for the process or ending it; other codes
      // are raised and logged.
      if (code == ERROR_SERVICE_CANNOT_ACCEPT_CTRL) {
        log->LogWarning("The service is not in a state in which a control can be sent to it.");
        return;
      }
      if (code == ERROR_SERVICE_NOT_ACTIVE) {
        log->LogMessage("The service is not active.");
        return;
      }
      RaiseLastOSError(code);
    }
    // The stop has been sent by now, but without a process its completion cannot be confirmed.
    if (!process) {
      log->LogWarning("Service \"%s\" has no process to wait for", AServiceName);
      return;
    }
    // With the defaults this waits 60000 ms and, after the kill, 10000 ms more, so about 70
    // seconds at most.
    if (!WaitForProcessEnd(process, AOptions.StopTimeout)) {
      log->LogError("Service \"%s\" did not stop within %d ms, ending its process", AServiceName,
                    static_cast<std::int32_t>(AOptions.StopTimeout.count()));
      (void)KillProcess(process); // the wait below tells whether it ended
      if (!WaitForProcessEnd(process, AOptions.KillTimeout)) {
        log->LogError("Service \"%s\" could not be ended", AServiceName);
        return;
      }
    }
    log->LogMessage("Service \"%s\" stopped", AServiceName);
  } catch (const std::exception& e) {
    log->LogError("%s", std::string(e.what()));
  }
}

void StartAgentService(const TServiceWaitOptions& AOptions) {
  // The object needs a name to live to the end of the function; an unnamed temporary would log
  // entry and exit before the start.
  const TLoggedRoutine routine("Starting Service \"{}\"", kLauncherServiceName);
  (void)StartService(kLauncherServiceName, AOptions); // StartService logs why it failed
}

void StopAgentService(const TServiceWaitOptions& AOptions) {
  const TLoggedRoutine routine("Stopping Service \"{}\"", kLauncherServiceName);
  StopServiceAndWaitInfiniteForProcess(kLauncherServiceName, AOptions);
}

void StartUnderAccount(const std::string& AUserName, const std::string& APassword) {
  auto log = UlvexLogger();
  try {
    // Only the user name is logged, not the password.
    log->LogValue("User", AUserName);
    TServiceManager manager({TServiceType::stServiceWindows32});
    manager.StartService(kLauncherServiceName, TMachineName(kLocalMachineName), APassword, AUserName);
  } catch (const std::exception& e) {
    log->LogError("%s", std::string(e.what()));
  }
}

} // namespace quil::launcher
