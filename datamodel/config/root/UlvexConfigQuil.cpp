#include "datamodel/config/root/UlvexConfigQuil.h"

#include <exception>

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

namespace quil {

TQuilConfig::TQuilConfig() : FSynchronizer(std::make_shared<TMultiReadExclusiveWriteSynchronizer>()) {
  FConfigs = {&FClientConfig,
              &FLoginConfig,
              &FAgentInstallationConfig,
              &FDatabaseConfig,
              &FServerConfig,
              &FScheduledServerTasks,
              &FNetworkConfig,
              &FServerProxyConfig,
              &FWebServerConfig,
              &FClientCommandConfig,
              &FGlobalAccounts,
              &FOsdGeneralConfig,
              &FNetworkBindingConfig,
              &FHelpdeskConfig,
              &FKnowledgebaseConfig,
              &FMailConfig,
              &FWebInterfaceConfig,
              &FDistribFileRepoConfig,
              &FContainerConfig,
              &FQueryManagementConfig,
              &FActiveUpdateConfig,
              &FLicenseManagementConfig,
              &FDocumentManagementConfig,
              &FAssetManagementConfig,
              &FFinancialConfig,
              &FMasterDataConfig,
              &FActiveDirectoryConfig,
              &FCommunicationConfig,
              &FPrintoutConfig,
              &FAviraConfig,
              &FQuilFirstSteps,
              &FInventoryConfig,
              &FNeltoConnectionConfig};
  InitConfigs();
}

// The subscriptions go before the sections they watch.
TQuilConfig::~TQuilConfig() { FSubscriptions.clear(); }

void TQuilConfig::InitConfigs() {
  FSubscriptions.reserve(FConfigs.size());
  for (TCustomQuilConfig* LConfig : FConfigs) {
    LConfig->SetSynchronizer(FSynchronizer);
    FSubscriptions.push_back(LConfig->GetOnChanged().Subscribe([this](TObject* ASender) { ConfigChanged(ASender); }));
    // some constructors leave their section edited
    LConfig->ResetAction();
  }
  // resetting a section may fire on its way; a new root still stands unedited
  inherited::ResetAction();
}

void TQuilConfig::ConfigChanged(TObject* ASender) {
  SetAction(TElementAction::eaEdit);
  DoChanged(ASender);
}

void TQuilConfig::SetAdditonalConfigChanged(bool AValue) {
  if (FAdditonalConfigChanged == AValue) return;
  FAdditonalConfigChanged = AValue;
  DoChanged(this);
}

void TQuilConfig::BeginUpdate() {
  inherited::BeginUpdate();
  for (TCustomQuilConfig* LConfig : FConfigs) LConfig->BeginUpdate();
}

void TQuilConfig::EndUpdate() {
  inherited::EndUpdate();
  for (TCustomQuilConfig* LConfig : FConfigs) LConfig->EndUpdate();
}

void TQuilConfig::ResetAction() {
  inherited::ResetAction();
  // the sections drop their deleted items, which outside an update would fire
  BeginUpdate();
  try {
    for (TCustomQuilConfig* LConfig : FConfigs) LConfig->ResetAction();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  FAdditonalConfigChanged = false;
}

void TQuilConfig::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TQuilConfig*>(&ASource);
  if (!LSource) return;
  FAdditonalConfigChanged = LSource->FAdditonalConfigChanged;
  auto LAssign = [&](auto AMember) { (this->*AMember).Assign(LSource->*AMember); };
  LAssign(&TQuilConfig::FClientConfig);
  LAssign(&TQuilConfig::FLoginConfig);
  LAssign(&TQuilConfig::FAgentInstallationConfig);
  LAssign(&TQuilConfig::FDatabaseConfig);
  LAssign(&TQuilConfig::FServerConfig);
  LAssign(&TQuilConfig::FNetworkConfig);
  LAssign(&TQuilConfig::FScheduledServerTasks);
  LAssign(&TQuilConfig::FWebServerConfig);
  LAssign(&TQuilConfig::FClientCommandConfig);
  LAssign(&TQuilConfig::FGlobalAccounts);
  LAssign(&TQuilConfig::FOsdGeneralConfig);
  LAssign(&TQuilConfig::FNetworkBindingConfig);
  LAssign(&TQuilConfig::FHelpdeskConfig);
  LAssign(&TQuilConfig::FKnowledgebaseConfig);
  LAssign(&TQuilConfig::FMailConfig);
  LAssign(&TQuilConfig::FServerProxyConfig);
  LAssign(&TQuilConfig::FWebInterfaceConfig);
  LAssign(&TQuilConfig::FDistribFileRepoConfig);
  LAssign(&TQuilConfig::FContainerConfig);
  LAssign(&TQuilConfig::FQueryManagementConfig);
  LAssign(&TQuilConfig::FActiveUpdateConfig);
  LAssign(&TQuilConfig::FLicenseManagementConfig);
  LAssign(&TQuilConfig::FDocumentManagementConfig);
  LAssign(&TQuilConfig::FAssetManagementConfig);
  LAssign(&TQuilConfig::FFinancialConfig);
  LAssign(&TQuilConfig::FMasterDataConfig);
  LAssign(&TQuilConfig::FActiveDirectoryConfig);
  LAssign(&TQuilConfig::FCommunicationConfig);
  LAssign(&TQuilConfig::FPrintoutConfig);
  LAssign(&TQuilConfig::FAviraConfig);
  LAssign(&TQuilConfig::FQuilFirstSteps);
  LAssign(&TQuilConfig::FInventoryConfig);
  LAssign(&TQuilConfig::FNeltoConnectionConfig);
}

bool TQuilConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQuilConfig*>(&AObj);
  if (!LOther || FAdditonalConfigChanged) return false;
  auto LEqual = [&](auto AMember) { return (this->*AMember).IsStateEqualTo(LOther->*AMember); };
  if (!(LEqual(&TQuilConfig::FClientConfig) && LEqual(&TQuilConfig::FAgentInstallationConfig) &&
        LEqual(&TQuilConfig::FLoginConfig) && LEqual(&TQuilConfig::FServerConfig) &&
        LEqual(&TQuilConfig::FNetworkConfig) && LEqual(&TQuilConfig::FServerProxyConfig) &&
        LEqual(&TQuilConfig::FWebServerConfig) && LEqual(&TQuilConfig::FClientCommandConfig) &&
        LEqual(&TQuilConfig::FGlobalAccounts) && LEqual(&TQuilConfig::FOsdGeneralConfig) &&
        LEqual(&TQuilConfig::FNetworkBindingConfig) && LEqual(&TQuilConfig::FHelpdeskConfig) &&
        LEqual(&TQuilConfig::FKnowledgebaseConfig) && LEqual(&TQuilConfig::FMailConfig)))
    return false;
  // server jobs are saved on their own: a pending edit of one counts as a difference
  const TJobList& LJobs = FScheduledServerTasks.GetServerJobs();
  for (std::size_t i = 0; i < LJobs.Count(); ++i)
    if (LJobs[i]->IsModified()) return false;
  return LEqual(&TQuilConfig::FWebInterfaceConfig) && LEqual(&TQuilConfig::FDistribFileRepoConfig) &&
         LEqual(&TQuilConfig::FContainerConfig) && LEqual(&TQuilConfig::FQueryManagementConfig) &&
         LEqual(&TQuilConfig::FActiveUpdateConfig) && LEqual(&TQuilConfig::FDocumentManagementConfig) &&
         LEqual(&TQuilConfig::FAssetManagementConfig) && LEqual(&TQuilConfig::FFinancialConfig) &&
         LEqual(&TQuilConfig::FMasterDataConfig) && LEqual(&TQuilConfig::FActiveDirectoryConfig) &&
         LEqual(&TQuilConfig::FCommunicationConfig) && LEqual(&TQuilConfig::FPrintoutConfig) &&
         LEqual(&TQuilConfig::FLicenseManagementConfig) && LEqual(&TQuilConfig::FAviraConfig) &&
         LEqual(&TQuilConfig::FQuilFirstSteps) && LEqual(&TQuilConfig::FInventoryConfig) &&
         LEqual(&TQuilConfig::FNeltoConnectionConfig);
}

void TQuilConfig::AfterLoad() {
  for (TCustomQuilConfig* LConfig : FConfigs) LConfig->AfterLoad();
}

std::unique_ptr<TQuilConfig> TQuilConfig::CloneForDatabaseStorage() const {
  auto LClone = std::make_unique<TQuilConfig>();
  LClone->Assign(*this);
  for (TCustomQuilConfig* LConfig : LClone->FConfigs) LConfig->PrepareForDatabaseStorage();
  return LClone;
}

void TQuilConfig::TriggerChangedEvent() {
  for (TCustomQuilConfig* LConfig : FConfigs)
    if (LConfig->IsModified()) LConfig->DoChanged(LConfig);
}

void TQuilConfig::TriggerChangedEvent(TQuilConfig& AConfig) {
  for (std::size_t i = 0; i < FConfigs.size(); ++i) {
    TCustomQuilConfig& LTheirs = *AConfig.FConfigs[i];
    if (LTheirs.IsModified()) FConfigs[i]->DoChanged(nullptr);
    FConfigs[i]->TriggerChangedEvent(LTheirs);
  }
}

std::string TQuilConfig::SaveToXml() {
  TXmlSerializer LSerializer;
  if (!TSerializerObjectMapper::WriteToSerializer(*this, LSerializer)) return {};
  return LSerializer.GetXml();
}

bool TQuilConfig::LoadFromXml(std::string_view AXml) {
  TXmlSerializer LSerializer;
  try {
    LSerializer.SetXml(AXml);
  } catch (const std::exception& E) {
    UlvexLogger()->LogError("The stored configuration could not be read (%s); the held one is kept", E.what());
    return false;
  }
  if (LSerializer.GetRootNodeName() != ClassName()) {
    UlvexLogger()->LogError("The stored configuration is no %s document; the held one is kept", ClassName());
    return false;
  }
  // The document is read over what is held, so that a value it lacks keeps the held one; a
  // document that fails half-way gets the held configuration back from this copy.
  TQuilConfig LHeld;
  LHeld.Assign(*this);
  bool LRead = false;
  try {
    LRead = TSerializerObjectMapper::ReadFromSerializer(*this, LSerializer);
  } catch (const std::exception& E) {
    UlvexLogger()->LogError("The stored configuration could not be read (%s)", E.what());
  }
  if (LRead) return true;
  UlvexLogger()->LogError("The stored configuration could not be read; the held one is kept");
  Assign(LHeld);
  return false;
}

QUIL_DEFINE_CLASSES(TQuilConfig);

} // namespace quil
