#include "datamodel/config/agentsections/AgentSections.h"

#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

void TAgentInstallationConfig::SetLastActivityOfActiveDirectoryClientsInDays(std::int32_t AValue) {
  if (AValue == FLastActivityOfActiveDirectoryClientsInDays ||
      !IsCountAcceptable(*this, "LastActivityOfActiveDirectoryClientsInDays", AValue, 0))
    return;
  FLastActivityOfActiveDirectoryClientsInDays = AValue;
  SetAction(TElementAction::eaEdit);
}

void TAgentInstallationConfig::SetMaxSimultaneousInstallThreads(std::int32_t AValue) {
  if (AValue == FMaxSimultaneousInstallThreads || !IsCountAcceptable(*this, "MaxSimultaneousInstallThreads", AValue, 1))
    return;
  FMaxSimultaneousInstallThreads = AValue;
  SetAction(TElementAction::eaEdit);
}

void TAgentInstallationConfig::SetPingTimeout(std::int32_t AValue) {
  if (AValue == FPingTimeout || !IsCountAcceptable(*this, "PingTimeout", AValue, 0)) return;
  FPingTimeout = AValue;
  SetAction(TElementAction::eaEdit);
}

void TAgentInstallationConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TAgentInstallationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TAgentInstallationConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

void TClientCommandConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TClientCommandConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TClientCommandConfig*>(&AObj);
  return LOther && FIsContainerInheritanceEnabled == LOther->FIsContainerInheritanceEnabled &&
         FIsContainerRecalcBeforeScriptExecutionEnabled == LOther->FIsContainerRecalcBeforeScriptExecutionEnabled &&
         SameText(FThinAppPath, LOther->FThinAppPath);
}

void TDatabaseConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TDatabaseConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDatabaseConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

void TUserAccount::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void TUserAccount::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TUserAccount::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TUserAccount*>(&AObj);
  return LOther && GetAction() == LOther->GetAction() && GetName() == LOther->GetName() &&
         DeclaredFieldsEqual(*LOther);
}

TGlobalAccountsConfig::TGlobalAccountsConfig() { RegisterConfigList(FAccounts); }

void TGlobalAccountsConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource))
    TCollectionUpdater<TUserAccount>::UpdateSingleList(LSource->FAccounts, FAccounts, AllUpdateActions);
}

bool TGlobalAccountsConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TGlobalAccountsConfig*>(&AObj);
  return LOther && ListsStateEqual(FAccounts, LOther->FAccounts);
}

void TLoginConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TLoginConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLoginConfig*>(&AObj);
  return LOther && FIsADLoginForConsoleEnabled == LOther->FIsADLoginForConsoleEnabled &&
         SameText(FAccessGroupId, LOther->FAccessGroupId) && FAccessGroupDomain == LOther->FAccessGroupDomain;
}

// A network's texts change without touching its action: the section learns of the edit
// through the change event.
void TNetwork::SetAddress(const std::string& AValue) {
  if (SameText(AValue, FAddress)) return;
  FAddress = AValue;
  if (!IsUpdatePending()) DoChanged(this);
}

void TNetwork::SetMask(const std::string& AValue) {
  if (SameText(AValue, FMask)) return;
  FMask = AValue;
  if (!IsUpdatePending()) DoChanged(this);
}

void TNetwork::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TNetwork::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TNetwork*>(&AObj);
  return LOther && GetAction() == LOther->GetAction() && SameText(FAddress, LOther->FAddress) &&
         SameText(FMask, LOther->FMask);
}

bool TNetwork::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TNetwork*>(&AObj);
  return LOther && IsStateEqualTo(*LOther);
}

TNetworkConfig::TNetworkConfig() { RegisterConfigList(FNetworks); }

void TNetworkConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  AssignDeclaredFields(*LSource);
  TCollectionUpdater<TNetwork>::UpdateSingleList(LSource->FNetworks, FNetworks, AllUpdateActions);
}

bool TNetworkConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TNetworkConfig*>(&AObj);
  return LOther && FAreMobileNetworks == LOther->FAreMobileNetworks && ListsStateEqual(FNetworks, LOther->FNetworks);
}

QUIL_DEFINE_CLASSES(
    TAgentInstallationConfig, TClientCommandConfig, TDatabaseConfig, TUserAccount,
    TGlobalAccountsConfig, TLoginConfig, TNetwork, TNetworkConfig);

} // namespace quil
