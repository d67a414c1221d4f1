#pragma once
// The launcher's start and stop of the agent service, and the administrator check.

#include "platform/AgentNames.h"

#include <chrono>
#include <functional>
#include <string>

namespace quil::launcher {

// The machine name under which the account form starts the service.
inline constexpr const char* kLocalMachineName = "\\\\127.0.0.1";

struct TServiceWaitOptions {
  // The waits between status queries while a service is start or stop pending; null sleeps
  // the thread. Time spent is read from the process's clock.
  std::function<void(std::chrono::milliseconds)> Sleep;
  // How long a stop waits for the service's process before it ends the process.
  std::chrono::milliseconds StopTimeout{60000};
  // How long it then waits for the ended process to be gone.
  std::chrono::milliseconds KillTimeout{10000};
};

// Whether the launcher runs as an administrator (the effective user root); logged as "Admin
// logged on".
bool IsAdminLoggedOn();

// Starts the service and waits while it is stop pending before and start pending after the
// start; true when it runs (also when it ran already).
[[nodiscard]] bool StartService(const std::string& AServiceName, const TServiceWaitOptions& AOptions = {});
// Stops the service and waits for its process to end, at most AOptions.StopTimeout, after
// which the process is ended; every failure is logged.
void StopServiceAndWaitInfiniteForProcess(const std::string& AServiceName, const TServiceWaitOptions& AOptions = {});

void StartAgentService(const TServiceWaitOptions& AOptions = {});
void StopAgentService(const TServiceWaitOptions& AOptions = {});
// Starts the agent service under the account of the command line; failures are logged.
void StartUnderAccount(const std::string& AUserName, const std::string& APassword);

} // namespace quil::launcher
