#pragma once
// Ends every service of the test's own database that still runs, so that a failed test leaves
// no process behind on the machine.

#include "platform/windows/ServiceControl.h"

#include <chrono>
#include <string>
#include <vector>

namespace quil::test {

inline void EndEveryService() {
  using namespace quil::platform;
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  std::vector<TEnumServiceStatus> running;
  std::uint32_t needed = 0, resume = 0;
  if (!manager || !EnumServicesStatusEx(manager, 0xFFFFFFFF, SERVICE_ACTIVE, 1000, running, needed, resume))
    return;
  for (const TEnumServiceStatus& item : running) {
    TServiceHandle service = OpenService(manager, item.ServiceName, SERVICE_ALL_ACCESS);
    TServiceStatus status;
    TFileDescriptor process = OpenServiceProcess(service, status);
    if (process && KillProcess(process))
      WaitForProcessEnd(process, std::chrono::seconds(10));
  }
}

} // namespace quil::test
