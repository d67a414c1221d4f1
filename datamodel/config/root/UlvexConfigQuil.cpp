/*
 * Does the work that spans the sections of the root: handing out the shared lock, forwarding
 * change events, bracketing updates, copying, comparing and XML storage. The constructor gathers
 * pointers to the member sections in FConfigs, and the walks over all sections go through that
 * vector, while Assign and IsStateEqualTo name their sections one by one. A section's change event
 * reaches ConfigChanged through a subscription made in InitConfigs, which marks the root edited
 * and fires the root's own event. LoadFromXml reads into the live object and falls back on a copy
 * taken beforehand.
 */
#include "datamodel/config/root/UlvexConfigQuil.h"

#include <exception>

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

namespace quil {

TQuilConfig::TQuilConfig() : FSynchronizer(std::make_shared<TMultiReadExclusiveWriteSynchronizer>()) {
  // The pointers refer to members of this same object, so the vector owns nothing. A section left
  // out here would get no shared lock, no subscription, no update bracket and no reset. A new
  // section also needs its own entry in Assign and, if it is to be compared, in IsStateEqualTo.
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
TQuilConfig::~TQuilConfig() {
  FSubscriptions.clear();
}

void TQuilConfig::InitConfigs() {
  FSubscriptions.reserve(FConfigs.size());
  for (TCustomQuilConfig* config : FConfigs) {
    config->SetSynchronizer(FSynchronizer);
    // The handler captures the bare this pointer, so a subscription must not outlive the root. It
    // is already active when the section is reset below, which is why the root's own state is
    // reset once more after the loop.
    FSubscriptions.push_back(config->GetOnChanged().Subscribe([this](TObject* ASender) { ConfigChanged(ASender); }));
    // some constructors leave their section edited
    config->ResetAction();
  }
  // resetting a section may fire on its way; a new root still stands unedited
  inherited::ResetAction();
}

void TQuilConfig::ConfigChanged(TObject* ASender) {
  // The root is marked before the event goes out, so a listener already finds it modified.
  SetAction(TElementAction::eaEdit);
  DoChanged(ASender);
}

// Fires on a change in either direction but leaves the root's action alone. While the flag is
// true, IsStateEqualTo returns false whatever the sections hold.
void TQuilConfig::SetAdditonalConfigChanged(bool AValue) {
  if (FAdditonalConfigChanged == AValue)
    return;
  FAdditonalConfigChanged = AValue;
  DoChanged(this);
}

void TQuilConfig::BeginUpdate() {
  inherited::BeginUpdate();
  for (TCustomQuilConfig* config : FConfigs)
    config->BeginUpdate();
}

void TQuilConfig::EndUpdate() {
  // The root leaves its update first, so an event that a section releases in its own EndUpdate
  // meets a root that has closed this bracket.
  inherited::EndUpdate();
  for (TCustomQuilConfig* config : FConfigs)
    config->EndUpdate();
}

void TQuilConfig::ResetAction() {
  inherited::ResetAction();
  // the sections drop their deleted items, which outside an update would fire
  BeginUpdate();
  try {
    for (TCustomQuilConfig* config : FConfigs)
      config->ResetAction();
  } catch (...) {
    // A section that throws must not leave the root and its sections inside the update, so the
    // bracket is closed before the exception travels on. The additional flag then keeps its value.
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Written to the field directly, because the setter would fire the change event.
  FAdditonalConfigChanged = false;
}

void TQuilConfig::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // The base part is taken from a source of any class; the sections are copied only if the source
  // is a root too.
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TQuilConfig*>(&ASource);
  if (!source)
    return;
  FAdditonalConfigChanged = source->FAdditonalConfigChanged;
  // Takes a pointer to member and applies it to both roots, so a section can only be paired with
  // its own counterpart.
  auto assign = [&](auto AMember) { (this->*AMember).Assign(source->*AMember); };
  assign(&TQuilConfig::FClientConfig);
  assign(&TQuilConfig::FLoginConfig);
  assign(&TQuilConfig::FAgentInstallationConfig);
  assign(&TQuilConfig::FDatabaseConfig);
  assign(&TQuilConfig::FServerConfig);
  assign(&TQuilConfig::FNetworkConfig);
  assign(&TQuilConfig::FScheduledServerTasks);
  assign(&TQuilConfig::FWebServerConfig);
  assign(&TQuilConfig::FClientCommandConfig);
  assign(&TQuilConfig::FGlobalAccounts);
  assign(&TQuilConfig::FOsdGeneralConfig);
  assign(&TQuilConfig::FNetworkBindingConfig);
  assign(&TQuilConfig::FHelpdeskConfig);
  assign(&TQuilConfig::FKnowledgebaseConfig);
  assign(&TQuilConfig::FMailConfig);
  assign(&TQuilConfig::FServerProxyConfig);
  assign(&TQuilConfig::FWebInterfaceConfig);
  assign(&TQuilConfig::FDistribFileRepoConfig);
  assign(&TQuilConfig::FContainerConfig);
  assign(&TQuilConfig::FQueryManagementConfig);
  assign(&TQuilConfig::FActiveUpdateConfig);
  assign(&TQuilConfig::FLicenseManagementConfig);
  assign(&TQuilConfig::FDocumentManagementConfig);
  assign(&TQuilConfig::FAssetManagementConfig);
  assign(&TQuilConfig::FFinancialConfig);
  assign(&TQuilConfig::FMasterDataConfig);
  assign(&TQuilConfig::FActiveDirectoryConfig);
  assign(&TQuilConfig::FCommunicationConfig);
  assign(&TQuilConfig::FPrintoutConfig);
  assign(&TQuilConfig::FAviraConfig);
  assign(&TQuilConfig::FQuilFirstSteps);
  assign(&TQuilConfig::FInventoryConfig);
  assign(&TQuilConfig::FNeltoConnectionConfig);
}

// The comparison is one-sided: the additional flag and the pending job edits are looked at in this
// root only, so swapping the two roots can change the result.
bool TQuilConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TQuilConfig*>(&AObj);
  if (!other || FAdditonalConfigChanged)
    return false;
  auto equal = [&](auto AMember) { return (this->*AMember).IsStateEqualTo(other->*AMember); };
  if (!(equal(&TQuilConfig::FClientConfig) && equal(&TQuilConfig::FAgentInstallationConfig) &&
        equal(&TQuilConfig::FLoginConfig) && equal(&TQuilConfig::FServerConfig) &&
        equal(&TQuilConfig::FNetworkConfig) && equal(&TQuilConfig::FServerProxyConfig) &&
        equal(&TQuilConfig::FWebServerConfig) && equal(&TQuilConfig::FClientCommandConfig) &&
        equal(&TQuilConfig::FGlobalAccounts) && equal(&TQuilConfig::FOsdGeneralConfig) &&
        equal(&TQuilConfig::FNetworkBindingConfig) && equal(&TQuilConfig::FHelpdeskConfig) &&
        equal(&TQuilConfig::FKnowledgebaseConfig) && equal(&TQuilConfig::FMailConfig)))
    return false;
  // server jobs are saved on their own: a pending edit of one counts as a difference
  const TJobList& jobs = FScheduledServerTasks.GetServerJobs();
  // This check on the jobs is the only part the scheduled server tasks play in the comparison;
  // their section is not compared with the other root's.
  for (std::size_t i = 0; i < jobs.Count(); ++i)
    if (jobs[i]->IsModified())
      return false;
  return equal(&TQuilConfig::FWebInterfaceConfig) && equal(&TQuilConfig::FDistribFileRepoConfig) &&
         equal(&TQuilConfig::FContainerConfig) && equal(&TQuilConfig::FQueryManagementConfig) &&
         equal(&TQuilConfig::FActiveUpdateConfig) && equal(&TQuilConfig::FDocumentManagementConfig) &&
         equal(&TQuilConfig::FAssetManagementConfig) && equal(&TQuilConfig::FFinancialConfig) &&
         equal(&TQuilConfig::FMasterDataConfig) && equal(&TQuilConfig::FActiveDirectoryConfig) &&
         equal(&TQuilConfig::FCommunicationConfig) && equal(&TQuilConfig::FPrintoutConfig) &&
         equal(&TQuilConfig::FLicenseManagementConfig) && equal(&TQuilConfig::FAviraConfig) &&
         equal(&TQuilConfig::FQuilFirstSteps) && equal(&TQuilConfig::FInventoryConfig) &&
         equal(&TQuilConfig::FNeltoConnectionConfig);
}

void TQuilConfig::AfterLoad() {
  for (TCustomQuilConfig* config : FConfigs)
    config->AfterLoad();
}

// The clone is built by the normal constructor and therefore has its own lock and subscriptions.
// Its FConfigs points at its own sections, so the preparation changes the copy and not this root.
std::unique_ptr<TQuilConfig> TQuilConfig::CloneForDatabaseStorage() const {
  auto clone = std::make_unique<TQuilConfig>();
  clone->Assign(*this);
  for (TCustomQuilConfig* config : clone->FConfigs)
    config->PrepareForDatabaseStorage();
  return clone;
}

void TQuilConfig::TriggerChangedEvent() {
  for (TCustomQuilConfig* config : FConfigs)
    if (config->IsModified())
      config->DoChanged(config);
}

// Sections are paired by index, which works because every root fills FConfigs in the same order in
// its constructor. If only the fifth section of AConfig is modified, only the fifth section here
// gets DoChanged, yet all of them get the nested call.
void TQuilConfig::TriggerChangedEvent(TQuilConfig& AConfig) {
  for (std::size_t i = 0; i < FConfigs.size(); ++i) {
    TCustomQuilConfig& theirs = *AConfig.FConfigs[i];
    // The state of the other root decides, not that of this one, and the sender handed over is
    // null, where the overload without arguments passes the section.
    if (theirs.IsModified())
      FConfigs[i]->DoChanged(nullptr);
    FConfigs[i]->TriggerChangedEvent(theirs);
  }
}

std::string TQuilConfig::SaveToXml() {
  TXmlSerializer serializer;
  // An empty string is the only sign of a failed write, so a caller has to check for it before
  // storing the result.
  if (!TSerializerObjectMapper::WriteToSerializer(*this, serializer))
    return {};
  return serializer.GetXml();
}

bool TQuilConfig::LoadFromXml(std::string_view AXml) {
  TXmlSerializer serializer;
  try {
    serializer.SetXml(AXml);
  } catch (const std::exception& e) {
    UlvexLogger()->LogError("The stored configuration could not be read (%s); the held one is kept", e.what());
    return false;
  }
  // Up to here nothing held has been touched, so both early exits can return without restoring
  // anything.
  if (serializer.GetRootNodeName() != ClassName()) {
    UlvexLogger()->LogError("The stored configuration is no %s document; the held one is kept", ClassName());
    return false;
  }
  // The document is read over what is held, so that a value it lacks keeps the held one; a
  // document that fails half-way gets the held configuration back from this copy.
  TQuilConfig held;
  held.Assign(*this);
  bool read = false;
  try {
    // A failure shows either as false or as an exception. The exception leaves read at false, so
    // both ways end in the restore below.
    read = TSerializerObjectMapper::ReadFromSerializer(*this, serializer);
  } catch (const std::exception& e) {
    UlvexLogger()->LogError("The stored configuration could not be read (%s)", e.what());
  }
  if (read)
    return true;
  UlvexLogger()->LogError("The stored configuration could not be read; the held one is kept");
  Assign(held);
  return false;
}

QUIL_DEFINE_CLASSES(TQuilConfig);

} // namespace quil
