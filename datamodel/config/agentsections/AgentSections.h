#pragma once
// Sections of agent installation, client commands, the database, the global accounts, console
// logon and the IP networks, with the account and network records they list.

#include <cstdint>
#include <string>

#include "datamodel/config/UlvexConfig.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/repos/DistribFileRepo.h"
#include "model/jobactions/AgentPushJobAction.h"
#include "model/jobs/ClientType.h"

namespace quil {

inline constexpr TClientTypes CDefaultVisibleInventoriedClientTypes{
    TClientType::ctService, TClientType::ctPellowClient, TClientType::ctManualClient, TClientType::ctNetworkBootClient};

// How agents are pushed onto computers and where candidate computers are searched.
class TAgentInstallationConfig : public TCustomQuilConfig {
  QUIL_RECORD(TAgentInstallationConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(TClientInstallAccountType, InstallAccountType, TClientInstallAccountType::atNone, Mapping{});
  QUIL_PROPERTY(std::string, InstallGlobalAccountCredentialId, {}, Mapping{});
  QUIL_PROPERTY(std::string, InstallUserName, {}, Mapping{});
  QUIL_PROPERTY(std::string, InstallPassword, {}, SerializationMapping{"InstallPassword", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(bool, CheckRightsOnTargetMachine, false, Mapping{});
  QUIL_PROPERTY(bool, ScanWindowsNetworkForClients, true, Mapping{});
  QUIL_PROPERTY(bool, ScanActiveDirectoryForClients, true, Mapping{});
  QUIL_PROPERTY(TClientTypes, VisibleInventoriedClientTypes, CDefaultVisibleInventoriedClientTypes, Mapping{});
  QUIL_PROPERTY(bool, ScanIpRangesForClients, false, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, LastActivityOfActiveDirectoryClientsInDays, 60, Mapping{});
  QUIL_PROPERTY(std::string, ActiveDirectoryClientScanBaseDN, {}, Mapping{});
  QUIL_PROPERTY(TClientInstallLocation, InstallLocation, TClientInstallLocation::ilProgramFiles, Mapping{});
  QUIL_PROPERTY(TClientIdentificationKey, ClientIdentificationKey, TClientIdentificationKey::ikName, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, MaxSimultaneousInstallThreads, 5, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, PingTimeout, 500, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TClientCommandConfig : public TCustomQuilConfig {
  QUIL_RECORD(TClientCommandConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(std::string, ThinAppPath, {}, IgnoreCase, Mapping{});
  QUIL_PROPERTY(bool, IsContainerInheritanceEnabled, false, Mapping{});
  QUIL_PROPERTY(bool, IsContainerRecalcBeforeScriptExecutionEnabled, true, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  // The path ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TDatabaseConfig : public TCustomQuilConfig {
  QUIL_RECORD(TDatabaseConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, IsFullTextSearchSupported, false, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A stored credential that other settings name by its ID.
class TUserAccount : public TQuilData {
  QUIL_RECORD(TUserAccount, TQuilData, ObjectMapping{}, EncryptionSalt{CAccountEncryptionSalt});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"CredentialId", {dmoKeyField}}, Mapping{"CredentialId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"UserName"});
  QUIL_PROPERTY(std::string, Password, {}, Mapping{"Password", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});

public:
  // Reports every action set, changed or not, so that each edit reaches the section.
  void SetAction(TElementAction AValue) override;
  void Assign(const TObject& ASource) override;
  // Action, name, password and description; the ID is not compared.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TUserAccountList = TObjectList<TUserAccount>;

class TGlobalAccountsConfig : public TCustomQuilConfig {
  QUIL_RECORD(TGlobalAccountsConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TUserAccountList, Accounts, (true), Mapping{});

public:
  TGlobalAccountsConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Console logon with the directory account.
class TLoginConfig : public TCustomQuilConfig {
  QUIL_RECORD(TLoginConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, IsADLoginForConsoleEnabled, false, Mapping{});
  QUIL_PROPERTY(std::string, AccessGroupId, {}, IgnoreCase, Mapping{});
  QUIL_PROPERTY(std::string, AccessGroupDomain, {}, Mapping{});

public:
  void SetIsConsoleLoginEnabled(bool AValue) { SetIsADLoginForConsoleEnabled(AValue); }
  void Assign(const TObject& ASource) override;
  // The group ID ignoring case, its domain case-sensitively.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One IP network.
class TNetwork : public TQuilData {
  QUIL_RECORD(TNetwork, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_SETTER(std::string, Address, {}, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, Mask, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  // Action, address and mask, the texts ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  bool Equals(const TObject& AObj) const override;
};

using TNetworkList = TObjectList<TNetwork>;

class TNetworkConfig : public TCustomQuilConfig {
  QUIL_RECORD(TNetworkConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TNetworkList, Networks, (true), Mapping{});
  // the listed networks count as mobile networks
  QUIL_PROPERTY(bool, AreMobileNetworks, false, Mapping{});

public:
  TNetworkConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
