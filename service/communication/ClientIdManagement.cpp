/*
 * Finds the agent's client ID, keeps it in the registry and the INI file, and looks after the MAC
 * in the same file. ResolveClientId prepares a request sender and calls GetClientId, which takes
 * the process's ID if valid, else asks the INI file, the registry and the server in turn, then
 * stores what it found and publishes it in GClientId. ServerConnectorSynchronizer guards the INI
 * file: GetMacFromIni and StoreClientId do not take it themselves and rely on their caller, while
 * StorePrimaryMac and GetClientIdFromServer lock it.
 */
#include "service/communication/ClientIdManagement.h"

#include "agentruntime/host/StoredClientId.h"
#include "agentruntime/host/WindowsEventLog.h"
#include "core/logging/UlvexLogger.h"
#include "core/osutils/ComputerInfo.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/IniFiles.h"
#include "platform/windows/Registry.h"
#include "platform/windows/Security.h"

#include <mutex>

namespace quil {

namespace {

constexpr const char* kQuilKey = kAgentRegistryKey;
constexpr const char* kStoredClientId = kStoredClientIdValue;

// Guards GFolder, which may be set on one thread while another reads it; ClientIdFolder therefore
// returns a copy made under the lock.
std::mutex GFolderLock;
std::filesystem::path GFolder;

std::string ClientIdIniPath() {
  return (ClientIdFolder() / kClientIdIniName).string();
}

} // namespace

std::string ClientComputerName() {
  return platform::ComputerName().substr(0, 15);
}

std::filesystem::path ClientIdFolder() {
  std::lock_guard lock(GFolderLock);
  return GFolder.empty() ? platform::ProgramDir() : GFolder;
}

void SetClientIdFolder(std::filesystem::path AFolder) {
  std::lock_guard lock(GFolderLock);
  GFolder = std::move(AFolder);
}

bool IsMarkedForUninstall() {
  std::error_code error;
  // The error_code overload reports failure without throwing; a folder that cannot be examined
  // counts as not marked.
  return std::filesystem::exists(ClientIdFolder() / kUninstallMarkFileName, error);
}

void GetMacFromIni(std::string& AMac) {
  AMac.clear();
  try {
    AMac = TMemIniFile(ClientIdIniPath()).ReadString("ClientID", "MAC", "");
  } catch (const std::exception& e) {
    UlvexLogger()->LogWarning(std::string("Couldn't get Mac from ClientID.ini:") + e.what());
    AMac.clear();
  }
}

void StorePrimaryMac(const std::string& AMac) {
  try {
    // Held from reading to saving, so no other holder can change the file between the comparison
    // and UpdateFile.
    std::lock_guard lock(ServerConnectorSynchronizer());
    TMemIniFile ini(ClientIdIniPath());
    // Each start stores the MAC it found, most often the one stored already.
    if (ini.ValueExists("ClientID", "MAC") && ini.ReadString("ClientID", "MAC", "") == AMac)
      return;
    ini.WriteString("ClientID", "MAC", AMac);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    UlvexLogger()->LogWarning(std::string("Couldn't store MAC in ClientID.ini:") + e.what());
  }
}

void StoreClientId(const std::string& AClientId) {
  const auto log = UlvexLogger();
  if (!IsValidClientId(AClientId)) {
    log->LogError(fmt::format("Invalid ClientId: \"{}\"", AClientId));
    return;
  }
  log->LogMessage("Storing clientid in registry");
  // Registry and INI file are written in separate try blocks, so a failure in the first still lets
  // the ID reach the second.
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    if (!registry.OpenKey(kQuilKey, true))
      throw ERegistryException::CreateFmt("Cannot open the key \"{}\" ({})", kQuilKey, registry.LastError());
    // The type is tested first: a value of another type is replaced without being read as a
    // string.
    if (registry.GetValueType(kStoredClientId) != REG_SZ || registry.ReadString(kStoredClientId) != AClientId)
      registry.WriteString(kStoredClientId, AClientId);
  } catch (const std::exception& e) {
    log->LogWarning(std::string("Couldn't store client ID in registry:") + e.what());
  }
  try {
    TMemIniFile ini(ClientIdIniPath());
    // This return leaves the whole function, so a step added below would be skipped whenever the
    // file already holds the ID.
    if (ini.ValueExists("ClientID", "Value") && ini.ReadString("ClientID", "Value", "") == AClientId)
      return;
    ini.WriteString("ClientID", "Value", AClientId);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    log->LogWarning(std::string("Couldn't store client ID in ClientID.ini:") + e.what());
  }
}

bool GetClientIdFromIni(std::string& AClientId) {
  return ReadClientIdFromIni(ClientIdFolder(), AClientId);
}

bool GetClientIdFromRegistry(std::string& AClientId) {
  const auto log = UlvexLogger();
  log->LogMessage("Read ClientID from registry");
  const TStoredClientId stored = ReadClientIdFromRegistry();
  // AClientId is assigned for Found alone; the other outcomes just log their reason.
  switch (stored.Outcome) {
  case TStoredClientIdRead::Found:
    AClientId = stored.Id;
    return true;
  case TStoredClientIdRead::KeyMissing:
    log->LogMessage(fmt::format("OpenKeyReadOnly for Key \"{}\" failed. ({})", kQuilKey, stored.LastError));
    break;
  case TStoredClientIdRead::ValueMissing:
    log->LogMessage(fmt::format("ValueExists for Value \"{}\" failed. ({})", kStoredClientId, stored.LastError));
    break;
  case TStoredClientIdRead::Invalid:
    log->LogMessage(fmt::format("Reading Value \"{0}\" returned an invalid ClientID: \"{1}\" string. ({2})",
                                kStoredClientId, stored.Id, stored.LastError));
    break;
  }
  return false;
}

bool GetClientIdFromServer(std::string& AClientId, IServerRequestSender* ARequestSender) {
  if (ARequestSender == nullptr)
    throw EArgumentNilException("ClientIdManagement.GetClientIdFromServer: RequestSender is not assigned");
  const auto log = UlvexLogger();
  std::string mac;
  {
    // Locked just for the read, so the request below does not hold up other users of the file.
    std::lock_guard lock(ServerConnectorSynchronizer());
    GetMacFromIni(mac);
  }
  TUlvexBuffer request(true);
  request.WriteFields(true, {GetComputerSID(), ClientComputerName(), mac});
  TUlvexBuffer answer(true);
  const int result = ARequestSender->SendBufferRequest(kGetClientIdFunctionCode, request, answer);
  log->LogInteger("ServerResult", result);
  // Each test makes the next one possible: a row must exist before its first field, and the field
  // before its type.
  if (result != 0 || answer.RawBuffer.empty() || answer.RawBuffer[0].empty() ||
      answer.RawBuffer[0][0].DataType != TDataType::dtString)
    return false;
  const std::string id = answer.RawBuffer[0][0].AsString;
  log->LogString("Client ID gotten from Quil server", id);
  if (!IsValidClientId(id))
    return false;
  AClientId = id;
  return true;
}

bool GetClientId(int ASources, std::string& AClientId, IServerRequestSender* ARequestSender, IStoppableWait& AWaits) {
  // Checked before the lock, so once an ID is published callers need not wait for the lock or
  // touch the files.
  const std::string current = GClientId.Get();
  if (IsValidClientId(current)) {
    AClientId = current;
    return true;
  }
  const auto log = UlvexLogger();
  log->LogMessage("GetClientId");
  try {
    std::unique_lock lock(ServerConnectorSynchronizer());
    std::string id;
    bool found = false;
    // ASources is a bit mask: 3 tries the INI file and the registry and gives up at once if
    // neither has an ID.
    if ((ASources & csClientIdIni) != 0) {
      log->LogMessage("Trying to get Client ID from INI file");
      found = GetClientIdFromIni(id);
    }
    if (!found && (ASources & csClientIdRegistry) != 0) {
      log->LogMessage("Trying to get Client ID from registry");
      found = GetClientIdFromRegistry(id);
    }
    if (!found && (ASources & csClientIdServer) != 0) {
      // The request and its retry waits can take long: others may use the files meanwhile.
      lock.unlock();
      for (;;) {
        log->LogMessage("Trying to get Client ID from server");
        // A false answer is retried after 15 seconds; an exception, such as the one for a null
        // sender, reaches the catch below and ends the search.
        found = GetClientIdFromServer(id, ARequestSender);
        if (found)
          break;
        if (!AWaits.Wait(std::chrono::milliseconds(15000))) {
          log->LogMessage("The search for the client ID ends: the service stops");
          break;
        }
      }
      // StoreClientId writes the INI file without locking, so the lock must be back by then.
      lock.lock();
    }
    log->LogBoolean("Result", found);
    log->LogString("ClientID", id);
    if (!found)
      return false;
    // An ID from one source is written to both places, so one found just in the registry also
    // reaches the INI file. Failed writes are logged and the ID is still used.
    StoreClientId(id);
    AClientId = id;
    GClientId.Set(id);
    return true;
  } catch (const std::exception& e) {
    log->LogException(e, "GetClientId");
    return false;
  }
}

TClientIdResolution ResolveClientId(const IServerListProviderPtr& AServerListProvider, int ABandWidth,
                                    TSenderType ASenderType, std::string& AClientId, TWindowsEventLog& AEventLog,
                                    const IStoppableWaitPtr& AWaits, const IUlvexIOHandlerProviderPtr& AIOHandlers) {
  const auto log = UlvexLogger();
  const IStoppableWaitPtr waits = AWaits ? AWaits : ServiceStopSignal();
  if (AServerListProvider)
    (void)AServerListProvider->LoadData(); // the list holds what could be loaded
  auto sender = std::make_shared<TClientServerRequestSender>("", GPrimaryMac.Get(), AServerListProvider, ABandWidth,
                                                             ASenderType, nullptr, nullptr,
                                                             ASenderType == TSenderType::stClient, waits, AIOHandlers);
  const bool found = GetClientId(csAllClientIdSources, AClientId, sender.get(), *waits);
  // Asked before the failure branch, so a stop is not reported as a fatal error; an ID found
  // despite a stop still goes on to the checks below.
  if (!found && waits->IsStopRequested())
    return TClientIdResolution::crStopped;
  if (!found || Trim(AClientId).empty()) {
    if (!found) {
      log->LogError("GetClientID returned false.");
      log->LogFatal("Non recoverable error because GetClientID was unable to report a valid ClientID.");
    } else {
      log->LogError("GetClientID returned empty string.");
      log->LogFatal("Non recoverable error because GetClientID returned an empty string.");
    }
    AEventLog.LogError(fmt::format("Quil Agent got an invalid ClientID: \"{}\", unable to continue. Exit code {}.",
                                   AClientId, kInvalidClientIdExitCode));
    return TClientIdResolution::crFailed;
  }
  return TClientIdResolution::crResolved;
}

} // namespace quil
