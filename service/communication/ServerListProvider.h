#pragma once
// The management servers the agent knows, from "Client.ini" in its folder (the service's
// settings snapshot when it is that file): subnet mappings that give a network its own server,
// the last good server remembered in the registry, and the server that answered last kept at
// the head of the list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agentruntime/interfaces/GlobalTypes.h"
#include "platform/rtl/ReadWriteSync.h"

namespace quil {

class TClientIniSettings;
class TMemIniFile;

class IServerPromoter {
public:
  static constexpr std::string_view IID = "{3E09911E-B3B4-4B10-AF8F-EB06AA3038E9}";
  virtual ~IServerPromoter() = default;
  // True only when the server moved to the head of the list.
  virtual bool PromoteServerToPrimaryServer(const TSrvConnInfo& AServer) = 0;
  // The entry of that name (ignoring case) and port, appended first when there is none.
  virtual bool PromoteServerToPrimaryServer(const std::string& AServerName, int APort) = 0;
};
using IServerPromoterPtr = std::shared_ptr<IServerPromoter>;

class IClientIniValidator {
public:
  static constexpr std::string_view IID = "{4EE1548D-5DD2-40CF-B3C0-E37F373F7300}";
  virtual ~IClientIniValidator() = default;
  virtual bool IsClientIniValid(const TMemIniFile& AIniFile) = 0;
};

class TClientIniValidator final : public IClientIniValidator {
public:
  // "SERVER|0" has a "SERVERNAME" and a "SERVERPORT" that are not blank.
  bool IsClientIniValid(const TMemIniFile& AIniFile) override;
  // What is wrong with the values the readers of a "Client.ini" use, one text each: a count
  // above the limit, a port that is no number from 1 to 65535, a server name that is neither a
  // host name nor an address. Empty when nothing is.
  static std::vector<std::string> ValueErrors(const TClientIniSettings& AFile);
};

// A host name (labels of letters, digits, "-" and "_"), an IPv4 address or an IPv6 address
// (also in brackets).
bool IsHostNameOrAddress(const std::string& AName);

class TCustomServerListProvider : public TCustomListProvider<TSrvConnInfo>,
                                  public IServerPromoter,
                                  public IServerListSnapshot {
public:
  TCustomServerListProvider() : TCustomListProvider<TSrvConnInfo>(true) {}

  // The list in its current order, copied under the read lock.
  std::vector<TSrvConnInfo> GetServers() override;
  bool PromoteServerToPrimaryServer(const TSrvConnInfo& AServer) override;
  bool PromoteServerToPrimaryServer(const std::string& AServerName, int APort) override;

protected:
  // Called under the write lock after an entry moved to the head of the list.
  virtual void ServerPromoted(const TSrvConnInfo& AServer);
  bool PromoteIndex(std::ptrdiff_t AIndex);

  TMultiReadExclusiveWriteSynchronizer FSynchronizer;
};

class TServerListProvider_Client : public TCustomServerListProvider {
public:
  // ALocalAddresses gives this computer's IPv4 addresses for the subnet mappings; by default
  // they are the addresses of its network adapters.
  using TLocalAddressesFunc = std::function<std::vector<std::string>()>;
  TServerListProvider_Client(std::string AClientIniPath, bool AIsPellowClient,
                             TLocalAddressesFunc ALocalAddresses = {});

  const std::string& GetClientIniPath() const noexcept { return FClientIniPath; }

  // The registry key of the backup of the last server.
  std::string BackupKey() const;

protected:
  std::int32_t InternalLoadData() override;

private:
  // False when the load failed (no usable server and no backup).
  [[nodiscard]] bool LoadServers();
  void AddServersOfMappings(const TClientIniSettings& AIni);
  // The entry of section ASection; false (with a warning) for a section without a host or
  // with a port outside 1 to 65535.
  [[nodiscard]] bool AddServer(const TClientIniSettings& AIni, const std::string& ASection);
  [[nodiscard]] bool RestoreBackup();
  void BackupServerInfo(const TSrvConnInfo& AServer);

  std::string FClientIniPath;
  bool FIsPellowClient;
  TLocalAddressesFunc FLocalAddresses;
};

// The bandwidth limit of the client in bits per second from the registry; 0 when none.
std::int32_t ReadClientBandwidth();

// The IPv4 addresses of this computer's adapters.
std::vector<std::string> LocalIPv4Addresses();

} // namespace quil
