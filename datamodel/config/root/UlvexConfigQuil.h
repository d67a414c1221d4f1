#pragma once
// The server-wide configuration: one object that owns every configuration section, gives them
// one shared reader/writer lock and gathers their change events into its own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/config/UlvexConfigQuilClient.h"
#include "datamodel/config/agentsections/AgentSections.h"
#include "datamodel/config/assetsections/AssetSections.h"
#include "datamodel/config/deploysections/DeploymentSections.h"
#include "datamodel/config/furthersections/FurtherSections.h"
#include "datamodel/config/helpdesk/Helpdesk.h"
#include "datamodel/config/root/NeltoConnection.h"
#include "datamodel/config/serversections/ServerSections.h"
#include "datamodel/config/servertasks/ScheduledServerTasks.h"
#include "datamodel/config/webinterface/WebInterface.h"

namespace quil {

class TQuilConfig : public TQuilData {
  QUIL_RECORD(TQuilConfig, TQuilData, ObjectMapping{});
  QUIL_OBJECT(TClientConfig, ClientConfig, (), Mapping{});
  QUIL_OBJECT(TLoginConfig, LoginConfig, (), Mapping{});
  QUIL_OBJECT(TServerConfig, ServerConfig, (), Mapping{});
  QUIL_OBJECT(TScheduledServerTasksConfig, ScheduledServerTasks, (), Mapping{});
  QUIL_OBJECT(TNetworkConfig, NetworkConfig, (), Mapping{});
  QUIL_OBJECT(TServerProxyConfig, ServerProxyConfig, (), Mapping{});
  QUIL_OBJECT(TWebServerConfig, WebServerConfig, (), Mapping{});
  QUIL_OBJECT(TAgentInstallationConfig, AgentInstallationConfig, (), Mapping{});
  QUIL_OBJECT(TClientCommandConfig, ClientCommandConfig, (), Mapping{});
  QUIL_OBJECT(TGlobalAccountsConfig, GlobalAccounts, (), Mapping{});
  QUIL_OBJECT(TOsdGeneralConfig, OsdGeneralConfig, (), Mapping{});
  QUIL_OBJECT(TNetworkBindingConfig, NetworkBindingConfig, (), Mapping{});
  QUIL_OBJECT(THelpdeskConfig, HelpdeskConfig, (), Mapping{});
  QUIL_OBJECT(TKnowledgeBaseConfig, KnowledgebaseConfig, (), Mapping{});
  QUIL_OBJECT(TMailSettings, MailConfig, (), Mapping{});
  QUIL_OBJECT(TWebInterfaceConfig, WebInterfaceConfig, (), Mapping{});
  QUIL_OBJECT(TDistribFileRepositoryConfig, DistribFileRepoConfig, (), Mapping{});
  QUIL_OBJECT(TContainerConfig, ContainerConfig, (), Mapping{});
  QUIL_OBJECT(TQueryManagementConfig, QueryManagementConfig, (), Mapping{});
  QUIL_OBJECT(TActiveUpdateConfig, ActiveUpdateConfig, (), Mapping{});
  QUIL_OBJECT(TDocumentManagementConfig, DocumentManagementConfig, (), Mapping{});
  QUIL_OBJECT(TAssetManagementConfig, AssetManagementConfig, (), Mapping{});
  QUIL_OBJECT(TFinancialConfig, FinancialConfig, (), Mapping{});
  QUIL_OBJECT(TMasterDataConfig, MasterDataConfig, (), Mapping{});
  QUIL_OBJECT(TActiveDirectoryConfig, ActiveDirectoryConfig, (), Mapping{});
  QUIL_OBJECT(TLicenseManagementConfig, LicenseManagementConfig, (), Mapping{});
  QUIL_OBJECT(TCommunicationConfig, CommunicationConfig, (), Mapping{});
  QUIL_OBJECT(TPrintoutConfig, PrintoutConfig, (), Mapping{});
  QUIL_OBJECT(TDatabaseConfig, DatabaseConfig, (), Mapping{});
  QUIL_OBJECT(TAviraConfig, AviraConfig, (), Mapping{});
  QUIL_OBJECT(TQuilFirstSteps, QuilFirstSteps, (), Mapping{});
  QUIL_OBJECT(TInventoryConfig, InventoryConfig, (), Mapping{});
  QUIL_OBJECT(TNeltoConnectionConfig, NeltoConnectionConfig, (), Mapping{});
  // Set when something outside the sections changed.
  QUIL_PROPERTY_SETTER(bool, AdditonalConfigChanged, false);

public:
  TQuilConfig();
  ~TQuilConfig() override;

  // Every section, in the one order that every walk over them follows.
  const std::vector<TCustomQuilConfig*>& GetConfigs() const noexcept { return FConfigs; }
  const std::shared_ptr<IReadWriteSync>& GetSynchronizer() const noexcept { return FSynchronizer; }

  // The lock all sections share. Nothing here takes it on its own: callers bracket their access.
  void BeginRead() const { FSynchronizer->BeginRead(); }
  void EndRead() const { FSynchronizer->EndRead(); }
  bool BeginWrite() const { return FSynchronizer->BeginWrite(); }
  void EndWrite() const { FSynchronizer->EndWrite(); }

  // Marks the root edited and passes the event on with the section as sender.
  void ConfigChanged(TObject* ASender);

  // Also brackets every section, so that no section fires inside an update of the root.
  void BeginUpdate() override;
  void EndUpdate() override;
  // Returns the root and every section to eaNone (deleted list items are dropped) without
  // firing; AdditonalConfigChanged becomes false.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  // The database section is left out, and a modified server job makes the root unequal to
  // every root.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

  void AfterLoad();
  // A copy whose sections are prepared for the database; the root it was taken from keeps
  // all its parts.
  std::unique_ptr<TQuilConfig> CloneForDatabaseStorage() const;
  // Fires the OnChanged of every modified section.
  void TriggerChangedEvent();
  // Fires this root's section where AConfig's counterpart is modified, and lets every section
  // compare itself with its counterpart.
  void TriggerChangedEvent(TQuilConfig& AConfig);

  // The stored form: the root's document with one element per section.
  std::string SaveToXml();
  // Replaces the held configuration with a stored one only when the whole document could be
  // read: a malformed document, a value of the wrong type or an unknown identifier is logged
  // and everything held is kept. The caller calls AfterLoad and ResetAction after a load.
  [[nodiscard]] bool LoadFromXml(std::string_view AXml);

private:
  void InitConfigs();

  std::shared_ptr<IReadWriteSync> FSynchronizer;
  std::vector<TCustomQuilConfig*> FConfigs;
  std::vector<TSubscription> FSubscriptions;
};

} // namespace quil
