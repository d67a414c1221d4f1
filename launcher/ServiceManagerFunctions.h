#pragma once
// The launcher's view of the service control manager: service data records and
// TServiceManager, whose operations raise an EOSError naming the Windows code on failure.

#include "platform/typeinfo/EnumSet.h"
#include "platform/windows/ServiceDatabase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quil::launcher {

QUIL_ENUM(TServiceType, std::uint8_t, stServiceWindows32, stDriver);
using TServicTypes = EnumSet<TServiceType>;

QUIL_ENUM(TCurrentState, std::uint8_t, csService_STOPPED, csService_START_PENDING, csService_STOP_PENDING,
          csService_RUNNING, csService_CONTINUE_PENDING, csService_PAUSE_PENDING, csService_PAUSED);

QUIL_ENUM(TStartupType, std::uint8_t, stUnknown, stAutoStart, stBootStart, stDemandStart, stDisabled, stSystemStart);

// Windows states 2 to 7 are the second to seventh value, anything else stopped.
TCurrentState CurrentStateFromWindows(std::uint32_t AState) noexcept;
TStartupType StartupTypeFromWindows(std::uint32_t AStartType) noexcept;

class TServiceData {
public:
  TServiceData(std::string AServiceName, TStartupType AStartupType, std::string ADescription,
               TCurrentState ACurrentState, std::string ADisplayName);

  const std::string& ServiceName() const noexcept { return FServiceName; }
  const std::string& DisplayName() const noexcept { return FDisplayName; }
  TCurrentState CurrentState() const noexcept { return FCurrentState; }
  const std::string& Description() const noexcept { return FDescription; }
  TStartupType StartupType() const noexcept { return FStartupType; }

private:
  std::string FServiceName;
  std::string FDisplayName;
  TCurrentState FCurrentState;
  std::string FDescription;
  TStartupType FStartupType;
};

using TServiceDataList = std::vector<std::unique_ptr<TServiceData>>;

// The machine whose service control manager is meant; the default is the local machine. A type
// of its own, so that a machine name and a service name cannot change places in a call.
class TMachineName {
public:
  TMachineName() = default;
  explicit TMachineName(std::string AName) : FName(std::move(AName)) {}
  const std::string& Name() const noexcept { return FName; }

private:
  std::string FName;
};

// What TServiceManager::CreateService makes, each value by its name, so that no two of the
// strings can change places in a call.
struct TServiceCreateOptions {
  std::string ServiceName;
  std::string DisplayName;
  // The program, which the service runs in quotes.
  std::string BinaryPathName;
  // The account of the machine's "IPC$"; an empty user is the caller's own.
  std::string UserName;
  std::string Password;
  TMachineName MachineName;
  std::uint32_t ServiceType = platform::SERVICE_WIN32_OWN_PROCESS;
};

class TServiceManager {
public:
  // stDriver adds the driver types (11), stServiceWindows32 the Win32 types (48).
  explicit TServiceManager(TServicTypes AServicTypes);

  std::uint32_t ServiceTypes() const noexcept { return FServiceTypes; }

  // Under the account, through the machine's "IPC$": an automatic service of the quoted
  // program, normal error control, depending on "TCPIP".
  void CreateService(const TServiceCreateOptions& AOptions);
  // Finds the service among all of the local machine's, without regard to case; an
  // enumeration failure is a warning, and the answer comes from what was listed.
  bool GetCurrentState(const std::string& AServiceName, TCurrentState& ACurrentState);
  // Adds one record per service of the type mask in AServiceState (SERVICE_ACTIVE,
  // SERVICE_INACTIVE or SERVICE_STATE_ALL).
  void AppendServiceList(const TMachineName& AMachineName, std::uint32_t AServiceState, TServiceDataList& AServiceList);
  bool ServiceExists(const TMachineName& AMachineName, const std::string& AServiceName);
  void StartService(const std::string& AServiceName, const TMachineName& AMachineName);
  void StopService(const TMachineName& AMachineName, const std::string& AServiceName);
  // Under the account, through the machine's "IPC$", disconnected again in every case.
  void StartService(const std::string& AServiceName, const TMachineName& AMachineName, const std::string& APassword,
                    const std::string& AUserName);

private:
  std::uint32_t FServiceTypes = 0;
};

// Connects to "<machine>\IPC$" with the account; a conflicting connection of this process is
// cancelled and the connection tried once more. Raises EWNetGetLastError for an extended
// error, EOSError "Error on connecting network resource" for any other.
void ConnectToIpcShare(const std::string& AMachineName, const std::string& APassword, const std::string& AUserName);
// Cancels it; a failure is only logged.
void DisconnectFromIpcShare(const std::string& AMachineName);

} // namespace quil::launcher
