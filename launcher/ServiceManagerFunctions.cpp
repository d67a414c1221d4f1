/*
 * Lists, creates, starts and stops Windows services on the local or a named machine. An operation
 * opens the service control manager, then the service, and turns a failure into an EOSError with
 * the Windows code. Lookups by name read the whole list through AppendServiceList and search it
 * with FindState, while starting and stopping share CallOnService. Work under another account is
 * wrapped in a connection to the machine's "IPC$", made before the manager is opened and cancelled
 * afterwards. Error codes are saved before handles are closed, because a later Windows call may
 * overwrite the thread's last error.
 */
#include "launcher/ServiceManagerFunctions.h"

#include "core/logging/UlvexLogger.h"
#include "launcher/NetworkInformation.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceControlNetwork.h"

#include <fmt/format.h>

#include <functional>

namespace quil::launcher {

using namespace quil::platform;

namespace {

// "<text>.  Code: <code>.\n<system text>", with the code kept.
[[noreturn]] void RaiseServiceError(const std::string& AText, int ACode) {
  // The code is a parameter so that callers can save it before cleaning up. Code 5 with "Error on
  // creating service" gives "Error on creating service.  Code: 5." and the system's text on the
  // next line.
  throw EOSError(fmt::format("{}.  Code: {}.{}{}", AText, ACode, "\n", SysErrorMessage(ACode)), ACode);
}

void CheckName(const std::string& AServiceName) {
  // Trimming serves the test only: a name of blanks is refused, but a name with blanks around it
  // is passed on unchanged.
  if (Trim(AServiceName).empty())
    throw Exception("Error on opening service: Service name is empty.");
}

// Closing a handle that is gone is only logged.
void CloseManager(TServiceHandle& AHandle) {
  // A null handle is skipped, and a failed close does not throw, so this can run in a catch block
  // without replacing the error being handled.
  if (AHandle && !CloseServiceHandle(AHandle))
    UlvexLogger()->LogError("Error on closing service control manager database handle: " +
                            SysErrorMessage(GetLastError()));
}

void CloseService(TServiceHandle& AHandle) {
  if (AHandle && !CloseServiceHandle(AHandle))
    UlvexLogger()->LogError("Error on closing service handle: " + SysErrorMessage(GetLastError()));
}

TServiceHandle OpenManager(const std::string& AMachineName, std::uint32_t AAccess) {
  TServiceHandle manager = OpenSCManager(AMachineName, kServicesActiveDatabase, AAccess);
  if (!manager)
    RaiseServiceError("Error on opening service control manager database", GetLastError());
  return manager;
}

TServiceHandle OpenOne(const TServiceHandle& AManager, const std::string& AServiceName, std::uint32_t AAccess) {
  CheckName(AServiceName);
  TServiceHandle service = OpenService(AManager, AServiceName, AAccess);
  if (!service)
    RaiseServiceError("Error on opening service", GetLastError());
  return service;
}

// An empty machine name is the local machine, as for the service control manager.
std::string IpcShare(const std::string& AMachineName) {
  std::string machine = AMachineName.empty() ? "127.0.0.1" : AMachineName;
  // rfind from position 0 is a "starts with" test: "PC1" becomes "\\PC1\IPC$", and "\\PC1" does
  // not get a second prefix.
  if (machine.rfind("\\\\", 0) != 0)
    machine = "\\\\" + machine;
  return machine + "\\IPC$";
}

bool FindState(const TServiceDataList& AList, const std::string& AServiceName, TCurrentState& AState) {
  for (const auto& data : AList)
    if (SameText(data->ServiceName(), AServiceName)) {
      // The state is written only on a match; after false the caller's variable is as it was.
      AState = data->CurrentState();
      return true;
    }
  return false;
}

// ACall on the machine's service, opened with full access; both handles are closed again.
// Answers ACall's answer, with the code it left in AError.
bool CallOnService(const TMachineName& AMachineName, const std::string& AServiceName,
                   const std::function<bool(const TServiceHandle&)>& ACall, int& AError) {
  TServiceHandle manager = OpenManager(AMachineName.Name(), SC_MANAGER_CONNECT);
  TServiceHandle service;
  try {
    service = OpenOne(manager, AServiceName, SERVICE_ALL_ACCESS);
  } catch (...) {
    // OpenOne throws for an empty name as well as for a refused open, and the manager is already
    // open by then.
    CloseManager(manager);
    throw;
  }
  const bool done = ACall(service);
  // Read before the two closes, which may change it. It means something only when ACall answered
  // false.
  AError = GetLastError();
  CloseService(service);
  CloseManager(manager);
  return done;
}

} // namespace

TCurrentState CurrentStateFromWindows(std::uint32_t AState) noexcept {
  // Windows counts the states from 1 and TCurrentState from 0, so running, 4, becomes value 3,
  // csService_RUNNING. The order of the enumeration must therefore stay as it is.
  if (AState >= SERVICE_START_PENDING && AState <= SERVICE_PAUSED)
    return static_cast<TCurrentState>(AState - 1);
  return TCurrentState::csService_STOPPED;
}

TStartupType StartupTypeFromWindows(std::uint32_t AStartType) noexcept {
  // Mapped case by case because the two orders differ: Windows has automatic start as 2, while
  // stAutoStart is value 1.
  switch (AStartType) {
  case SERVICE_BOOT_START:
    return TStartupType::stBootStart;
  case SERVICE_SYSTEM_START:
    return TStartupType::stSystemStart;
  case SERVICE_AUTO_START:
    return TStartupType::stAutoStart;
  case SERVICE_DEMAND_START:
    return TStartupType::stDemandStart;
  case SERVICE_DISABLED:
    return TStartupType::stDisabled;
  default:
    return TStartupType::stUnknown;
  }
}

// Description and display name are both strings on either side of the state, so the compiler will
// not notice if a caller swaps them.
TServiceData::TServiceData(std::string AServiceName, TStartupType AStartupType, std::string ADescription,
                           TCurrentState ACurrentState, std::string ADisplayName)
    : FServiceName(std::move(AServiceName)), FDisplayName(std::move(ADisplayName)), FCurrentState(ACurrentState),
      FDescription(std::move(ADescription)), FStartupType(AStartupType) {}

TServiceManager::TServiceManager(TServicTypes AServicTypes) {
  // With both types the mask is 11 | 48 = 59; with an empty set it stays 0. Lookups use the same
  // mask, so a manager made for drivers alone does not find an ordinary service.
  if (AServicTypes.Contains(TServiceType::stDriver))
    FServiceTypes |= SERVICE_DRIVER;
  if (AServicTypes.Contains(TServiceType::stServiceWindows32))
    FServiceTypes |= SERVICE_WIN32;
}

void ConnectToIpcShare(const std::string& AMachineName, const std::string& APassword, const std::string& AUserName) {
  const std::string share = IpcShare(AMachineName);
  int code = WNetAddConnection2(share, APassword, AUserName);
  // Windows refuses a second set of credentials for the same server within a session. The old
  // connection is dropped and the retry's code goes through the checks below, so a second conflict
  // is raised.
  if (code == ERROR_SESSION_CREDENTIAL_CONFLICT) {
    WNetCancelConnection2(share, true);
    code = WNetAddConnection2(share, APassword, AUserName);
  }
  // Tested before the general case because here the details come from the network provider, not
  // from the system's message for the code.
  if (code == ERROR_EXTENDED_ERROR)
    throw EWNetGetLastError("Error on connecting network resource");
  if (code != ERROR_SUCCESS)
    RaiseServiceError("Error on connecting network resource", code);
}

void DisconnectFromIpcShare(const std::string& AMachineName) {
  const int code = WNetCancelConnection2(IpcShare(AMachineName), true);
  if (code != ERROR_SUCCESS)
    UlvexLogger()->LogError("Error on disconnecting the network connection: " + SysErrorMessage(code));
}

void TServiceManager::CreateService(const TServiceCreateOptions& AOptions) {
  CheckName(AOptions.ServiceName);
  const std::string& machine = AOptions.MachineName.Name();
  // Outside the try block: if connecting fails, there is no connection to cancel.
  ConnectToIpcShare(machine, AOptions.Password, AOptions.UserName);
  try {
    TServiceHandle manager = OpenManager(machine, SC_MANAGER_CREATE_SERVICE);
    TServiceEntry entry;
    entry.Name = AOptions.ServiceName;
    entry.DisplayName = AOptions.DisplayName;
    // The quotes keep a path with blanks in one piece, but arguments added to BinaryPathName would
    // end up inside them too.
    entry.ImagePath = "\"" + AOptions.BinaryPathName + "\"";
    entry.ServiceType = AOptions.ServiceType;
    entry.StartType = SERVICE_AUTO_START;
    entry.ErrorControl = SERVICE_ERROR_NORMAL;
    entry.Dependencies = {"TCPIP"};
    // The qualifier is needed, since the plain name would find this member function instead.
    TServiceHandle service = platform::CreateService(manager, entry, SERVICE_ALL_ACCESS);
    if (!service) {
      const int code = GetLastError();
      CloseManager(manager);
      RaiseServiceError("Error on creating service", code);
    }
    CloseService(service);
    CloseManager(manager);
  } catch (...) {
    DisconnectFromIpcShare(machine);
    throw;
  }
  DisconnectFromIpcShare(machine);
  UlvexLogger()->LogMessage("Service \"%s\" created", AOptions.ServiceName);
}

bool TServiceManager::GetCurrentState(const std::string& AServiceName, TCurrentState& ACurrentState) {
  TServiceDataList list;
  try {
    AppendServiceList(TMachineName(), SERVICE_STATE_ALL, list);
  } catch (const std::exception& e) {
    UlvexLogger()->LogWarning(e.what());
  }
  // Records added before an enumeration failed are still searched, so false can also mean that the
  // list was incomplete.
  return FindState(list, AServiceName, ACurrentState);
}

void TServiceManager::AppendServiceList(const TMachineName& AMachineName, std::uint32_t AServiceState,
                                        TServiceDataList& AServiceList) {
  TServiceHandle manager = OpenManager(AMachineName.Name(), SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
  std::vector<TEnumServiceStatus> entries;
  std::uint32_t needed = 0, resume = 0;
  // The buffer size of 0 makes this a question about size: the expected outcome is failure with
  // ERROR_MORE_DATA and the required bytes in needed.
  if (EnumServicesStatusEx(manager, FServiceTypes, AServiceState, 0, entries, needed, resume)) {
    // Nothing to list: a first answer of success instead of "more data".
    CloseManager(manager);
    return;
  }
  if (GetLastError() != ERROR_MORE_DATA) {
    const int code = GetLastError();
    CloseManager(manager);
    RaiseServiceError("Error on enumerating service list", code);
  }
  for (;;) {
    // needed gives the buffer size and receives what is still outstanding, while resume carries
    // the position to the next round. ERROR_MORE_DATA still delivers entries, so it is not treated
    // as a failure.
    const bool done = EnumServicesStatusEx(manager, FServiceTypes, AServiceState, needed, entries, needed, resume);
    if (!done && GetLastError() != ERROR_MORE_DATA) {
      const int code = GetLastError();
      CloseManager(manager);
      RaiseServiceError("Error on enumerating services", code);
    }
    for (const TEnumServiceStatus& item : entries) {
      std::string description;
      TStartupType startup = TStartupType::stUnknown;
      // A service that cannot be opened or queried is still listed, with an empty description and
      // stUnknown; CloseService ignores its null handle.
      TServiceHandle service = OpenService(manager, item.ServiceName, SERVICE_QUERY_CONFIG);
      TServiceEntry config;
      if (service && QueryServiceConfig(service, config)) {
        description = config.Description;
        startup = StartupTypeFromWindows(config.StartType);
      }
      CloseService(service);
      AServiceList.push_back(std::make_unique<TServiceData>(
          item.ServiceName, startup, description, CurrentStateFromWindows(item.Status.CurrentState), item.DisplayName));
    }
    if (done || resume == 0)
      break;
  }
  CloseManager(manager);
  UlvexLogger()->LogVerbose("Service list read");
}

bool TServiceManager::ServiceExists(const TMachineName& AMachineName, const std::string& AServiceName) {
  TServiceDataList list;
  try {
    AppendServiceList(AMachineName, SERVICE_STATE_ALL, list);
  } catch (const std::exception& e) {
    UlvexLogger()->LogWarning(e.what());
  }
  TCurrentState state;
  return FindState(list, AServiceName, state);
}

void TServiceManager::StartService(const std::string& AServiceName, const TMachineName& AMachineName) {
  // Checked before CallOnService, so an empty name fails without opening the manager.
  CheckName(AServiceName);
  int code = ERROR_SUCCESS;
  const auto start = [](const TServiceHandle& AService) { return platform::StartService(AService); };
  if (!CallOnService(AMachineName, AServiceName, start, code))
    RaiseServiceError("Error on starting service", code);
  UlvexLogger()->LogMessage("Service \"%s\" started", AServiceName);
}

void TServiceManager::StopService(const TMachineName& AMachineName, const std::string& AServiceName) {
  CheckName(AServiceName);
  int code = ERROR_SUCCESS;
  const auto stop = [](const TServiceHandle& AService) {
    TServiceStatus status;
    // This only delivers the request: the returned status is dropped and nothing waits for the
    // service to reach the stopped state.
    return ControlService(AService, SERVICE_CONTROL_STOP, status);
  };
  if (!CallOnService(AMachineName, AServiceName, stop, code))
    RaiseServiceError(fmt::format("Error on stoping service \"{}\"", AServiceName), code);
  UlvexLogger()->LogMessage("Service \"%s\" asked to stop", AServiceName);
}

void TServiceManager::StartService(const std::string& AServiceName, const TMachineName& AMachineName,
                                   const std::string& APassword, const std::string& AUserName) {
  CheckName(AServiceName);
  ConnectToIpcShare(AMachineName.Name(), APassword, AUserName);
  try {
    // Two arguments select the overload without an account, which works over the connection just
    // made.
    StartService(AServiceName, AMachineName);
  } catch (...) {
    DisconnectFromIpcShare(AMachineName.Name());
    throw;
  }
  DisconnectFromIpcShare(AMachineName.Name());
}

} // namespace quil::launcher
