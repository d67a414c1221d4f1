#pragma once
// Ends every service of the test's own database that still runs, so that a failed test leaves
// no process behind on the machine. The supervisor goes first, so that it starts nothing again.

#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceControlInternal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    std::uint32_t supervisorPid = 0;
    const TKeyValues supervisor = ReadKeyValueFile(SupervisorStatusFile(item.ServiceName));
    if (const auto pid = supervisor.find("SupervisorPid");
        pid != supervisor.end() && ParseUnsigned(pid->second, supervisorPid) && supervisorPid != 0) {
      TFileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(supervisorPid), 0)));
      // Only while its lock is taken is the number still the supervisor's.
      TFileDescriptor lock(::open(SupervisorLockFile(item.ServiceName).c_str(), O_RDONLY | O_CLOEXEC));
      const bool held = lock && ::flock(lock.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (process && held && KillProcess(process))
        (void)WaitForProcessEnd(process, std::chrono::seconds(10));
    }
    TServiceHandle service = OpenService(manager, item.ServiceName, SERVICE_ALL_ACCESS);
    TServiceStatus status;
    TFileDescriptor process = OpenServiceProcess(service, status);
    if (process && KillProcess(process))
      (void)WaitForProcessEnd(process, std::chrono::seconds(10));
  }
}

} // namespace quil::test
