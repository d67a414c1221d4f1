#include "receivers/listenerhub/ReceiverFunctions.h"

#include "agentruntime/system/EventLog.h"
#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Registry.h"

#include <fmt/format.h>

namespace quil {

namespace {

constexpr const char* kQuilKey = "\\Software\\Ulvex\\Quil";
constexpr const char* kStoredClientId = "StoredClientID";

bool IsValidClientId(const std::string& AClientId) {
  if (Trim(AClientId).empty())
    return false;
  try {
    StringToGUID(AClientId);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool ClientIdFromIni(const std::filesystem::path& AFolder, std::string& AClientId) {
  const TMemIniFile ini((AFolder / "ClientID.ini").string());
  if (!ini.ValueExists("ClientID", "Value"))
    return false;
  const std::string id = ini.ReadString("ClientID", "Value", "");
  if (!IsValidClientId(id))
    return false;
  AClientId = id;
  return true;
}

bool ClientIdFromRegistry(std::string& AClientId) {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!registry.OpenKeyReadOnly(kQuilKey) || !registry.ValueExists(kStoredClientId))
    return false;
  const std::string id = Trim(registry.ReadStringValue(kStoredClientId).value_or(""));
  if (!IsValidClientId(id))
    return false;
  AClientId = id;
  return true;
}

// An IPv4 peer on an IPv6 socket arrives as ::ffff:a.b.c.d.
platform::THostAddress Unmapped(const platform::THostAddress& A) {
  static constexpr std::uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (!A.IsV6 || !std::equal(std::begin(prefix), std::end(prefix), A.Bytes.begin()))
    return A;
  platform::THostAddress result;
  std::copy(A.Bytes.begin() + 12, A.Bytes.end(), result.Bytes.begin());
  return result;
}

bool SameAddress(const platform::THostAddress& A, const platform::THostAddress& B) {
  const auto a = Unmapped(A), b = Unmapped(B);
  return a.IsV6 == b.IsV6 && (a.IsV6 ? a.Bytes == b.Bytes : std::equal(a.Bytes.begin(), a.Bytes.begin() + 4, b.Bytes.begin()));
}

} // namespace

TBasicManagerFunctions::TBasicManagerFunctions(std::filesystem::path AAppPath) : FAppPath(std::move(AAppPath)) {}

std::string TBasicManagerFunctions::GetClientID() {
  std::lock_guard lock(FClientIdLock);
  if (Trim(FClientID).empty()) {
    std::lock_guard files(ServerConnectorSynchronizer());
    std::string id;
    if (ClientIdFromIni(FAppPath, id) || ClientIdFromRegistry(id))
      FClientID = id;
  }
  return FClientID;
}

bool TBasicManagerFunctions::SendMessageToApp(std::int32_t AMsgID, TPluginArgs AParams) {
  if (AMsgID < 10000)
    return false;
  std::lock_guard lock(FSynchronizer);
  UlvexPluginHost* plugin = FPlugin.load();
  return plugin && plugin->Api->SendMessageToHost(plugin, AMsgID, AParams.data(), ArgsHigh(AParams));
}

TUlvexPlugin* TBasicManagerFunctions::LoadReceiver(const std::string& AFileName) {
  std::lock_guard lock(FPluginManagerLock);
  TUlvexPlugin* plugin = nullptr;
  if (!FPluginManager.LoadPlugin(AFileName, plugin))
    return nullptr;
  return plugin;
}

void TBasicManagerFunctions::UnloadReceiver(TUlvexPlugin* APlugin) {
  if (!APlugin)
    return;
  std::lock_guard lock(FPluginManagerLock);
  FPluginManager.Delete(APlugin);
}

bool TReceiverFunctions::IsServerAllowed(const std::string& AServerId) {
  if (Trim(AServerId).empty())
    return false;
  IServerListProvider* provider = FServerListProvider.load();
  if (!provider)
    return false;
  for (const TSrvConnInfo* server : provider->GetItemList())
    if (server && SameText(server->GetServerId(), AServerId))
      return true;
  return false;
}

bool TReceiverFunctions::IsPeerAllowed(const platform::THostAddress& APeer) {
  if (!FCheckPeerAddress.load())
    return true;
  IServerListProvider* provider = FServerListProvider.load();
  if (!provider)
    return false;
  for (const TSrvConnInfo* server : provider->GetItemList()) {
    if (!server || Trim(server->GetServer()).empty())
      continue;
    for (const auto& address : platform::ResolveHost(server->GetServer()))
      if (SameAddress(address, APeer))
        return true;
  }
  return false;
}

} // namespace quil
