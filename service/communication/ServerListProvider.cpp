/*
 * Fills and reorders the agent's list of management servers and checks the settings they come
 * from. A load clears the list, takes the servers of subnet mappings that match a local address,
 * then the numbered server sections if that gave nothing, then the registry backup, and at last
 * localhost. The head of the list is the primary server, and promotion moves an entry there.
 * Loading and promoting hold the write lock and GetServers the read lock; the helpers that touch
 * the list take no lock and rely on their caller to hold it.
 */
#include "service/communication/ServerListProvider.h"

#include "agentruntime/host/AgentSettings.h"
#include "agentruntime/host/ClientIniSettings.h"
#include "core/logging/UlvexLogger.h"
#include "platform/AgentNames.h"
#include "platform/net/Adapters.h"
#include "platform/net/HostAddresses.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Registry.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <optional>

namespace quil {

namespace {

// A dotted IPv4 address as a number; false for anything else.
bool ParseIPv4(const std::string& AText, std::uint32_t& AValue) {
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t start = 0;
  while (parts < 4) {
    const std::size_t dot = AText.find('.', start);
    const std::string part = AText.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // With one to three plain digits std::stoi can neither throw nor overflow.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const int number = std::stoi(part);
    if (number > 255)
      return false;
    value = (value << 8) | static_cast<std::uint32_t>(number);
    ++parts;
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  if (parts != 4 || AText.find('.', start) != std::string::npos)
    return false;
  AValue = value;
  return true;
}

std::string EntryText(const TSrvConnInfo& AServer) {
  return fmt::format("{}:{} (ServerId: {}, MaxBandWidth: {})", AServer.GetServer(), AServer.GetPort(),
                     AServer.GetServerId(), AServer.GetMaxBandWidth());
}

// The bandwidth does not count, so an entry still matches when only its limit differs.
bool SameEntry(const TSrvConnInfo& A, const TSrvConnInfo& B) {
  return SameText(A.GetServer(), B.GetServer()) && A.GetPort() == B.GetPort() && A.GetServerId() == B.GetServerId();
}

} // namespace

// ---- TClientIniValidator ------------------------------------------------------------------

bool TClientIniValidator::IsClientIniValid(const TMemIniFile& AIniFile) {
  bool result = false;
  try {
    result = !Trim(AIniFile.ReadString("SERVER|0", "SERVERNAME", "")).empty() &&
             !Trim(AIniFile.ReadString("SERVER|0", "SERVERPORT", "")).empty();
  } catch (const std::exception& e) {
    // A reader that raises a std::exception makes the file invalid; the error is not passed on.
    UlvexLogger()->LogException(e, "IsClientIniValid");
    result = false;
  }
  UlvexLogger()->LogBoolean("Result", result);
  return result;
}

bool IsHostNameOrAddress(const std::string& AName) {
  if (AName.size() > 2 && AName.front() == '[' && AName.back() == ']') {
    // Only an IPv6 address goes in brackets.
    const auto address = platform::ParseHostAddress(AName.substr(1, AName.size() - 2));
    return address && address->IsV6;
  }
  if (platform::ParseHostAddress(AName))
    return true;
  // Digits and dots that are no address would be taken for one by a resolver.
  if (AName.find_first_not_of("0123456789.") == std::string::npos)
    return false;
  // One closing dot is dropped, so "pc1.lan." is checked as "pc1.lan": the dot neither leaves an
  // empty last label nor counts towards the 253 characters.
  const std::string name = !AName.empty() && AName.back() == '.' ? AName.substr(0, AName.size() - 1) : AName;
  if (name.empty() || name.size() > 253)
    return false;
  std::size_t start = 0;
  // Each pass takes one label: "pc-7.lan" gives "pc-7", then "lan". Two dots in a row give an
  // empty label, which is refused.
  for (;;) {
    const std::size_t dot = name.find('.', start);
    const std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const bool labelOk =
        !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
        std::all_of(label.begin(), label.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        });
    if (!labelOk)
      return false;
    if (dot == std::string::npos)
      return true;
    start = dot + 1;
  }
}

std::vector<std::string> TClientIniValidator::ValueErrors(const TClientIniSettings& AFile) {
  std::vector<std::string> errors;
  const TMemIniFile& ini = AFile.Ini();
  // A blank port is not reported; "abc", 0 and 65536 are.
  const auto port = [&](const std::string& ASection, const std::string& AKey) {
    const std::string text = Trim(ini.ReadString(ASection, AKey, ""));
    int value = 0;
    if (!text.empty() && (!TryStrToInt(text, value) || value < 1 || value > 65535))
      errors.push_back(fmt::format("[{}] {}=\"{}\" is no port number (1 to 65535)", ASection, AKey, text));
  };
  const std::string maxText = Trim(ini.ReadString("Servers", "Max", "0"));
  int max = 0;
  // Below 0 the readers take no server at all.
  if (!TryStrToInt(maxText, max) || max < 0 || max > kMaxIniCount) {
    // Without a usable count there is no range of server sections to walk, so this error is
    // returned alone.
    errors.push_back(fmt::format("[Servers] Max=\"{}\" is no count from 0 to {}", maxText, kMaxIniCount));
    return errors;
  }
  for (const std::int32_t index : AFile.ServerIndexes(max)) {
    const std::string section = "SERVER|" + std::to_string(index);
    const TSrvConnInfo server = AFile.ReadServer(section);
    if (server.GetServer().empty())
      continue;
    if (!IsHostNameOrAddress(server.GetServer()))
      errors.push_back(
          fmt::format("[{}] Servername=\"{}\" is neither a host name nor an address", section, server.GetServer()));
    port(section, "ServerPort");
  }
  port("CLIENTPORT", "Value");
  return errors;
}

// ---- TCustomServerListProvider ------------------------------------------------------------

std::vector<TSrvConnInfo> TCustomServerListProvider::GetServers() {
  // The lock is paired by hand, so the catch has to end the read before raising again, or a later
  // writer would be kept waiting. The entries are copied, so the result outlives a reload of the
  // list.
  FSynchronizer.BeginRead();
  std::vector<TSrvConnInfo> servers;
  try {
    for (const TSrvConnInfo* server : FItemList)
      servers.push_back(*server);
  } catch (...) {
    FSynchronizer.EndRead();
    throw;
  }
  FSynchronizer.EndRead();
  return servers;
}

// Expects the write lock to be held. Both -1 (not found) and 0 (already the primary) give false,
// without a log line or a call of ServerPromoted.
bool TCustomServerListProvider::PromoteIndex(std::ptrdiff_t AIndex) {
  if (AIndex <= 0)
    return false;
  FItemList.Move(static_cast<std::size_t>(AIndex), 0);
  const TSrvConnInfo& server = *FItemList[0];
  UlvexLogger()->LogMessage("New primary server: " + EntryText(server));
  // The move is already done, so a std::exception from the hook is logged and the promotion still
  // counts.
  try {
    ServerPromoted(server);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ServerPromoted");
  }
  return true;
}

// Looks for the very object first, then for the first entry with the same name, port and server
// id, so a copy taken with GetServers finds its entry too.
bool TCustomServerListProvider::PromoteServerToPrimaryServer(const TSrvConnInfo& AServer) {
  FSynchronizer.BeginWrite();
  bool result = false;
  try {
    std::ptrdiff_t index = FItemList.IndexOf(&AServer);
    for (std::size_t i = 0; index < 0 && i < FItemList.Count(); ++i)
      if (SameEntry(*FItemList[i], AServer))
        index = static_cast<std::ptrdiff_t>(i);
    result = PromoteIndex(index);
  } catch (...) {
    FSynchronizer.EndWrite();
    throw;
  }
  FSynchronizer.EndWrite();
  return result;
}

// Matches on name and port, whatever the entry's server id. An unknown server is added at the end
// and then promoted; in an empty list it lands at index 0, so the result is false although it is
// now the primary.
bool TCustomServerListProvider::PromoteServerToPrimaryServer(const std::string& AServerName, int APort) {
  FSynchronizer.BeginWrite();
  bool result = false;
  try {
    std::ptrdiff_t index = -1;
    for (std::size_t i = 0; index < 0 && i < FItemList.Count(); ++i)
      if (FItemList[i]->GetPort() == APort && SameText(FItemList[i]->GetServer(), AServerName))
        index = static_cast<std::ptrdiff_t>(i);
    if (index < 0) {
      FItemList.Add(std::make_unique<TSrvConnInfo>(AServerName, APort));
      index = static_cast<std::ptrdiff_t>(FItemList.Count()) - 1;
    }
    result = PromoteIndex(index);
  } catch (...) {
    FSynchronizer.EndWrite();
    throw;
  }
  FSynchronizer.EndWrite();
  return result;
}

void TCustomServerListProvider::ServerPromoted(const TSrvConnInfo&) {}

// ---- TServerListProvider_Client -----------------------------------------------------------

TServerListProvider_Client::TServerListProvider_Client(std::string AClientIniPath, bool AIsPellowClient,
                                                       TLocalAddressesFunc ALocalAddresses)
    : FClientIniPath(std::move(AClientIniPath)), FIsPellowClient(AIsPellowClient),
      FLocalAddresses(ALocalAddresses ? std::move(ALocalAddresses) : TLocalAddressesFunc(&LocalIPv4Addresses)) {}

std::string TServerListProvider_Client::BackupKey() const {
  return kAgentClientRegistryKey;
}

// Holds the write lock over the whole load, so GetServers does not see a list that is cleared or
// half filled. Gives 0 when LoadServers succeeds and -1 when it fails or raises a std::exception.
std::int32_t TServerListProvider_Client::InternalLoadData() {
  FSynchronizer.BeginWrite();
  bool loaded = false;
  try {
    loaded = LoadServers();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "LoadServers");
  }
  FSynchronizer.EndWrite();
  return loaded ? 0 : -1;
}

// Appends to the list, so the order of the calls decides the order of the servers.
bool TServerListProvider_Client::AddServer(const TClientIniSettings& AIni, const std::string& ASection) {
  const auto log = UlvexLogger();
  TSrvConnInfo server = AIni.ReadServer(ASection);
  if (server.GetServer().empty()) {
    log->LogWarning("Server entry [" + ASection + "] has no server name and is skipped");
    return false;
  }
  if (server.GetPort() < 1 || server.GetPort() > 65535) {
    log->LogWarning(
        fmt::format("Server entry [{}] has the port {} outside 1 to 65535 and is skipped", ASection, server.GetPort()));
    return false;
  }
  FItemList.Add(std::make_unique<TSrvConnInfo>(std::move(server)));
  return true;
}

// The maximum is inclusive: 0 still reads one mapping, and a negative value means there are none.
// Servers are appended in mapping order, so the first matching mapping whose server can be added
// gives the primary server.
void TServerListProvider_Client::AddServersOfMappings(const TClientIniSettings& AIni) {
  const auto log = UlvexLogger();
  const std::int32_t maxMapping = AIni.MappingMax();
  if (maxMapping < 0)
    return;
  log->LogMessage("so get local ip addresses!");
  log->LogInteger("Number of [Mappings]Max in client.ini is", maxMapping);
  std::vector<std::uint32_t> locals;
  std::string localText;
  // Without local addresses no mapping can match, so the method gives up and LoadServers goes on
  // to the numbered server sections.
  try {
    for (const std::string& address : FLocalAddresses()) {
      std::uint32_t value = 0;
      if (ParseIPv4(address, value)) {
        locals.push_back(value);
        localText += (localText.empty() ? "" : ", ") + address;
      }
    }
  } catch (const std::exception& e) {
    log->LogError("Could not get local ip addresses");
    log->LogException(e, "AddServersOfMappings");
    return;
  }
  for (std::int32_t j = 0; j <= maxMapping; ++j) {
    const TClientIniMapping mapping = AIni.ReadMapping(j);
    const std::string& networkText = mapping.NetworkAddress;
    const std::string& maskText = mapping.NetworkMask;
    std::uint32_t network = 0;
    std::uint32_t mask = 0;
    if (networkText == "0.0.0.0" || maskText == "0.0.0.0") {
      log->LogWarning("0.0.0.0 as NetworkAddress or NetworkMask will be ignored!");
      continue;
    }
    if (!ParseIPv4(networkText, network) || !ParseIPv4(maskText, mask)) {
      log->LogWarning("[" + mapping.Section + "] has no valid NetworkAddress or NetworkMask and is ignored");
      continue;
    }
    bool inNetwork = false;
    for (std::uint32_t local : locals) {
      log->LogString("Checking IP:", localText);
      log->LogString("NetworkAddress", networkText);
      log->LogString("NetworkMask", maskText);
      log->LogString("IPs to check", localText);
      inNetwork = (local & mask) == (network & mask);
      log->LogBoolean("IP is in network?", inNetwork);
      if (inNetwork)
        break;
    }
    if (!inNetwork)
      continue;
    if (mapping.PreferredServer.empty()) {
      log->LogWarning("No preferred server entered for " + mapping.Section);
      continue;
    }
    // PreferredServer is the name of a section in the file, not of a host; AddServer reads the
    // host and port from there.
    if (AddServer(AIni, mapping.PreferredServer))
      log->LogString("Added server", EntryText(*FItemList.Last()));
  }
}

// Without a usable name and port nothing in the list is changed; a missing server id just becomes
// empty. The flag picks the hive here as in BackupServerInfo, and the two must stay alike or the
// backup is not found.
bool TServerListProvider_Client::RestoreBackup() {
  const auto log = UlvexLogger();
  TRegistry registry(FIsPellowClient ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, KEY_READ);
  std::optional<std::string> server;
  std::optional<std::uint32_t> port;
  std::optional<std::string> serverId;
  if (registry.OpenKeyReadOnly(kAgentClientRegistryKey)) {
    server = registry.ReadStringValue("LastServer");
    port = registry.ReadDWordValue("LastPort");
    serverId = registry.ReadStringValue("LastServerId");
  }
  if (!server || Trim(*server).empty() || !port || *port < 1 || *port > 65535) {
    log->LogWarning("Unable to restore backup data");
    return false;
  }
  log->LogMessage("Client.ini values are restored from the registry");
  // The backup overwrites the first entry, which is localhost when LoadServers comes here with a
  // filled list; the entries behind it stay. An empty list first gets a blank entry to overwrite.
  if (FItemList.Empty())
    FItemList.Add(std::make_unique<TSrvConnInfo>(std::string(), 0));
  TSrvConnInfo& first = *FItemList.First();
  first.SetServer(Trim(*server));
  first.SetPort(static_cast<std::int32_t>(*port));
  first.SetServerId(serverId.value_or(""));
  log->LogString("Used backup server", EntryText(first));
  return true;
}

// Writes the three values RestoreBackup reads. A std::exception is only logged, so an account that
// may not write to the hive still gets its servers loaded.
void TServerListProvider_Client::BackupServerInfo(const TSrvConnInfo& AServer) {
  try {
    TRegistry registry(FIsPellowClient ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    if (!registry.OpenKey(kAgentClientRegistryKey, true))
      throw ERegistryException::CreateFmt("Cannot open the key \"{}\" ({})", kAgentClientRegistryKey,
                                          registry.LastError());
    registry.WriteString("LastServer", AServer.GetServer());
    registry.WriteInteger("LastPort", AServer.GetPort());
    registry.WriteString("LastServerId", AServer.GetServerId());
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "BackupServerInfo");
  }
}

// The result tells whether a server came from the file or the backup. False does not mean an empty
// list: it then starts with localhost, from the file or as the default.
bool TServerListProvider_Client::LoadServers() {
  const auto log = UlvexLogger();
  FItemList.Clear();
  log->LogMessage("Reading servers from " + FClientIniPath);
  bool loaded = true;
  std::shared_ptr<const TClientIniSettings> ini;
  try {
    ini = ClientIniAt(FClientIniPath);
  } catch (const std::exception& e) {
    log->LogException(e, "LoadServers");
  }
  if (ini) {
    AddServersOfMappings(*ini);
    // One server from a mapping is enough to leave out the numbered sections.
    if (FItemList.Empty()) {
      const std::int32_t maxServer = ini->ReadCount("Servers", "Max", 0);
      log->LogMessage(
          "No mappings for servers found or no matching mapping for local client found, so add all found servers!");
      log->LogInteger("LServerCount", maxServer + 1);
      for (std::int32_t i : ini->ServerIndexes(maxServer))
        (void)AddServer(*ini, "SERVER|" + std::to_string(i)); // AddServer logs a section it skips
    }
  }
  // A missing or empty file is read as one without servers; the administrator hears of it.
  std::string missing;
  // The cause is worked out before the restore, because afterwards the list may no longer be
  // empty.
  if (ini && FItemList.Empty()) {
    std::error_code error;
    if (!std::filesystem::exists(FClientIniPath, error))
      missing = "is missing";
    else if (Trim(ini->Text()).empty())
      missing = "is empty";
    else if (!ini->Ini().ReadSections().empty())
      missing = "names no management server";
  }
  // Localhost as the first entry is treated like no entry, so a remembered server takes its place
  // if there is one.
  if (FItemList.Empty() || SameText(FItemList.First()->GetServer(), "localhost")) {
    log->LogMessage("No servers could be read from \"Client.ini\"");
    log->LogMessage("Try to read backup data");
    loaded = RestoreBackup();
  }
  if (!missing.empty()) {
    // A problem is noted only for an empty list, so an entry found here must have come from the
    // registry.
    const std::string used = FItemList.Empty() ? fmt::format("localhost:{}", kDefaultServerPort)
                                               : FItemList.First()->GetServer() + ":" +
                                                     std::to_string(FItemList.First()->GetPort()) + " of the registry";
    ReportSettingsProblem(
        fmt::format("The settings file \"{}\" {}; the agent tries the server {}", FClientIniPath, missing, used));
  }
  // The default is not saved, and neither is a localhost entry left after a failed restore, so
  // localhost does not overwrite the remembered server here.
  if (FItemList.Empty()) {
    FItemList.Add(std::make_unique<TSrvConnInfo>("localhost", kDefaultServerPort));
  } else if (loaded) {
    BackupServerInfo(*FItemList.First());
  }
  return loaded;
}

// ---- free routines ------------------------------------------------------------------------

std::int32_t ReadClientBandwidth() {
  std::int32_t result = 0;
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    // The stored value is unsigned and gets capped, so 0xFFFFFFFF becomes 2147483647 and not a
    // negative limit. A missing key or value leaves 0.
    if (registry.OpenKeyReadOnly(kAgentRegistryKey))
      if (const auto value = registry.ReadDWordValue("MaxBitsPerSeconds_Client"))
        result = static_cast<std::int32_t>(std::min<std::uint32_t>(*value, 0x7FFFFFFF));
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ReadClientBandwidth");
  }
  UlvexLogger()->LogInteger("MaxBandWidth from registry:", result);
  return result;
}

std::vector<std::string> LocalIPv4Addresses() {
  std::vector<std::string> addresses;
  for (const platform::TNetworkAdapter& adapter : platform::ListNetworkAdapters())
    for (const std::string& address : adapter.IPv4Addresses)
      addresses.push_back(address);
  return addresses;
}

} // namespace quil
