#pragma once
// The service control manager: handles to the manager and to services, and the calls that
// create, query, start, stop, enumerate and delete services, with the Windows rights, states
// and error codes. Every call answers failure through its result and the thread's last error.
//
// A service runs either under our supervisor (QuilServiceSupervisor, staged beside the
// platform library), which starts it in its own session, stays its parent and records how it
// ended, or, where systemd is the init system, as a unit of systemd driven through systemctl.
// Under the supervisor the state comes from three files in QUIL_RUN: "<Name>.lock", locked
// with flock by the running service itself (so a stale process ID cannot pass for a live
// service), "<Name>.status" written by the service host, and "<Name>.supervisor" written by
// the supervisor, whose own lock is "<Name>.supervisor.lock". The locks are 0600, in a QUIL_RUN
// that only its owner may change, so that no other user can hold one (nor read the service
// database, which is root's as well).

#include "platform/Posix.h"
#include "platform/windows/ServiceDatabase.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quil::platform {

// Rights of the manager and of a service.
inline constexpr std::uint32_t SC_MANAGER_CONNECT = 0x0001;
inline constexpr std::uint32_t SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr std::uint32_t SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
inline constexpr std::uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr std::uint32_t SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr std::uint32_t SERVICE_CHANGE_CONFIG = 0x0002;
inline constexpr std::uint32_t SERVICE_QUERY_STATUS = 0x0004;
inline constexpr std::uint32_t SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
inline constexpr std::uint32_t SERVICE_START = 0x0010;
inline constexpr std::uint32_t SERVICE_STOP = 0x0020;
inline constexpr std::uint32_t SERVICE_INTERROGATE = 0x0080;
inline constexpr std::uint32_t SERVICE_DELETE = 0x10000;
inline constexpr std::uint32_t SERVICE_ALL_ACCESS = 0xF01FF;

// Current states.
inline constexpr std::uint32_t SERVICE_STOPPED = 1;
inline constexpr std::uint32_t SERVICE_START_PENDING = 2;
inline constexpr std::uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr std::uint32_t SERVICE_RUNNING = 4;
inline constexpr std::uint32_t SERVICE_CONTINUE_PENDING = 5;
inline constexpr std::uint32_t SERVICE_PAUSE_PENDING = 6;
inline constexpr std::uint32_t SERVICE_PAUSED = 7;

// Controls, and the controls a service accepts.
inline constexpr std::uint32_t SERVICE_CONTROL_STOP = 1;
inline constexpr std::uint32_t SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr std::uint32_t SERVICE_ACCEPT_STOP = 0x1;
inline constexpr std::uint32_t SERVICE_ACCEPT_SHUTDOWN = 0x4;

// States an enumeration asks for.
inline constexpr std::uint32_t SERVICE_ACTIVE = 1;
inline constexpr std::uint32_t SERVICE_INACTIVE = 2;
inline constexpr std::uint32_t SERVICE_STATE_ALL = 3;

inline constexpr const char* kServicesActiveDatabase = "ServicesActive";

struct TServiceStatus {
  std::uint32_t ServiceType = 0;
  std::uint32_t CurrentState = SERVICE_STOPPED;
  std::uint32_t ControlsAccepted = 0;
  std::uint32_t Win32ExitCode = 0;
  std::uint32_t ServiceSpecificExitCode = 0;
  std::uint32_t CheckPoint = 0;
  std::uint32_t WaitHint = 0;
  std::uint32_t ProcessId = 0;
};

struct TEnumServiceStatus {
  std::string ServiceName;
  std::string DisplayName;
  TServiceStatus Status;
};

// A handle to the manager or to one service; closed when it goes.
class TServiceHandle {
public:
  TServiceHandle() = default;
  TServiceHandle(TServiceHandle&&) noexcept = default;
  TServiceHandle& operator=(TServiceHandle&&) noexcept = default;
  TServiceHandle(const TServiceHandle&) = delete;
  TServiceHandle& operator=(const TServiceHandle&) = delete;

  bool Valid() const noexcept { return FKind != TKind::hkNone; }
  explicit operator bool() const noexcept { return Valid(); }
  // The service's name as the database keeps it; empty for the manager.
  const std::string& ServiceName() const noexcept { return FName; }

private:
  enum class TKind { hkNone, hkManager, hkService };
  TKind FKind = TKind::hkNone;
  std::string FName;
  std::uint32_t FAccess = 0;

  friend TServiceHandle OpenSCManager(const std::string&, const std::string&, std::uint32_t);
  friend TServiceHandle OpenService(const TServiceHandle&, const std::string&, std::uint32_t);
  friend TServiceHandle CreateService(const TServiceHandle&, const TServiceEntry&, std::uint32_t);
  friend bool CloseServiceHandle(TServiceHandle&);
  friend struct TServiceHandleAccess;
};

// The local machine only ("", ".", "localhost", "127.0.0.1" or the host name, with or without
// a leading "\\"); another machine answers RPC_S_SERVER_UNAVAILABLE. ADatabaseName is empty
// or "ServicesActive". Rights beyond reading need the effective user root.
TServiceHandle OpenSCManager(const std::string& AMachineName, const std::string& ADatabaseName, std::uint32_t AAccess);
// The name is found without regard to case.
TServiceHandle OpenService(const TServiceHandle& AManager, const std::string& AServiceName, std::uint32_t AAccess);
// Writes the service's database entry and, under systemd, its unit file.
TServiceHandle CreateService(const TServiceHandle& AManager, const TServiceEntry& AEntry, std::uint32_t AAccess);
[[nodiscard]] bool DeleteService(const TServiceHandle& AService);
[[nodiscard]] bool CloseServiceHandle(TServiceHandle& AHandle);

[[nodiscard]] bool QueryServiceStatusEx(const TServiceHandle& AService, TServiceStatus& AStatus);
[[nodiscard]] bool QueryServiceConfig(const TServiceHandle& AService, TServiceEntry& AConfig);
[[nodiscard]] bool ChangeServiceDescription(const TServiceHandle& AService, const std::string& ADescription);
// Starts the service's program with its image path's arguments and then AArgs; answers once
// the program runs (the service is then start pending or further).
[[nodiscard]] bool StartService(const TServiceHandle& AService, const std::vector<std::string>& AArgs = {});
// SERVICE_CONTROL_STOP signals the service's main process only; its children live on.
[[nodiscard]] bool ControlService(const TServiceHandle& AService, std::uint32_t AControl, TServiceStatus& AStatus);

// Services of the type mask in the asked states, from AResumeHandle on, at most AMaxEntries
// of them. When more remain it answers false with ERROR_MORE_DATA, AEntriesNeeded the number
// left and AResumeHandle where to go on; AMaxEntries 0 only asks for the number.
[[nodiscard]] bool EnumServicesStatusEx(const TServiceHandle& AManager, std::uint32_t AServiceType,
                                        std::uint32_t AServiceState, std::size_t AMaxEntries,
                                        std::vector<TEnumServiceStatus>& AEntries, std::uint32_t& AEntriesNeeded,
                                        std::uint32_t& AResumeHandle);

// The service's main process as a process descriptor, taken while the service is seen alive,
// so that waiting for it and ending it never meet a reused process ID. Not valid (with the
// last error set) when the service has no process; AStatus receives the status read.
TFileDescriptor OpenServiceProcess(const TServiceHandle& AService, TServiceStatus& AStatus);
// True once the process has ended; false when it still runs after ATimeout.
[[nodiscard]] bool WaitForProcessEnd(const TFileDescriptor& AProcess, std::chrono::milliseconds ATimeout);
// Ends the process at once; false when it was gone already.
[[nodiscard]] bool KillProcess(const TFileDescriptor& AProcess);

// ---- How services are run --------------------------------------------------------------

enum class TServiceRunner { srSupervisor, srSystemd };
// systemd where it is the init system ("/run/systemd/system" exists) and the service database
// is the system's (QUIL_REGISTRY at its default), the supervisor otherwise.
TServiceRunner ServiceRunner();
// Puts a runner in place of the detected one (tests); none restores detection.
void OverrideServiceRunner(std::optional<TServiceRunner> ARunner);

// QUIL_RUN/<Name>.lock, QUIL_RUN/<Name>.status, QUIL_RUN/<Name>.supervisor and its lock.
std::filesystem::path ServiceLockFile(const std::string& AServiceName);
std::filesystem::path ServiceStatusFile(const std::string& AServiceName);
std::filesystem::path SupervisorStatusFile(const std::string& AServiceName);
std::filesystem::path SupervisorLockFile(const std::string& AServiceName);
// The supervisor program beside the platform library; it runs a service whose own folder holds
// no supervisor.
std::filesystem::path SupervisorProgram();

// Called once by a running service: takes the service's lock (or adopts the one the supervisor
// took for it, named by QUIL_SERVICE_LOCK_FD) and keeps it, closed on exec so that programs
// the service starts do not keep it, until the process ends. False when another process holds
// it or it cannot be made.
[[nodiscard]] bool HoldServiceLock(const std::string& AServiceName);

// The systemd unit of a service: the readiness message of the service host (type notify),
// restart on failure, only the main process signalled on stop, the platform's folders, the
// journal, and the guide beside the program. Written with the service entry where systemd is
// the init system or QUIL_SYSTEMD_UNIT_DIR is set, whatever the service database; enabled only
// where systemd runs the service. The name is lower case: "QuilClient" gives "quil-client.service".
std::string SystemdUnitName(const std::string& AServiceName);
std::string SystemdUnitText(const TServiceEntry& AEntry);
// QUIL_SYSTEMD_UNIT_DIR, default /etc/systemd/system.
std::filesystem::path SystemdUnitDir();
// Reads "systemctl show" output (ActiveState, SubState, MainPID, ExecMainCode, ExecMainStatus)
// into the status; false when ActiveState is missing.
bool ParseSystemctlShow(const std::string& AText, TServiceStatus& AStatus);

} // namespace quil::platform
