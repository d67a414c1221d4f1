/*
 * Implements copying, comparing and checked setting for the agent-related sections and the records
 * they list. Assign first lets the base class copy its part and then takes the declared fields or
 * lists only from another object of the same class; for itself or a foreign class OtherOfClass
 * gives null and nothing more happens. Account and network edits climb through their change events
 * to the section, which registered its list in the constructor.
 */
#include "datamodel/config/agentsections/AgentSections.h"

#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// The comparison comes first, so setting the present value neither logs nor marks an edit. From
// the default 60, a call with 0 is stored, whereas -1 is logged and leaves 60 in place.
void TAgentInstallationConfig::SetLastActivityOfActiveDirectoryClientsInDays(std::int32_t AValue) {
  if (AValue == FLastActivityOfActiveDirectoryClientsInDays ||
      !IsCountAcceptable(*this, "LastActivityOfActiveDirectoryClientsInDays", AValue, 0))
    return;
  FLastActivityOfActiveDirectoryClientsInDays = AValue;
  SetAction(TElementAction::eaEdit);
}

// At least one thread is required, so 0 is refused here although the other two checked counts of
// this section accept it.
void TAgentInstallationConfig::SetMaxSimultaneousInstallThreads(std::int32_t AValue) {
  if (AValue == FMaxSimultaneousInstallThreads || !IsCountAcceptable(*this, "MaxSimultaneousInstallThreads", AValue, 1))
    return;
  FMaxSimultaneousInstallThreads = AValue;
  SetAction(TElementAction::eaEdit);
}

void TAgentInstallationConfig::SetPingTimeout(std::int32_t AValue) {
  if (AValue == FPingTimeout || !IsCountAcceptable(*this, "PingTimeout", AValue, 0))
    return;
  FPingTimeout = AValue;
  SetAction(TElementAction::eaEdit);
}

void TAgentInstallationConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TAgentInstallationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAgentInstallationConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

void TClientCommandConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TClientCommandConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TClientCommandConfig*>(&AObj);
  return other && FIsContainerInheritanceEnabled == other->FIsContainerInheritanceEnabled &&
         FIsContainerRecalcBeforeScriptExecutionEnabled == other->FIsContainerRecalcBeforeScriptExecutionEnabled &&
         SameText(FThinAppPath, other->FThinAppPath);
}

void TDatabaseConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TDatabaseConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDatabaseConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

// DoChanged reaches the handlers that the section put on this account when it entered the list,
// and they mark the section edited.
void TUserAccount::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

void TUserAccount::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

// The action counts as state, so an account marked deleted differs from an untouched one with the
// same texts. Since the ID is left out, two accounts with different IDs can be equal.
bool TUserAccount::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TUserAccount*>(&AObj);
  return other && GetAction() == other->GetAction() && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

// The list is still empty here, which RegisterConfigList needs: items get their handlers through
// the added event alone.
TGlobalAccountsConfig::TGlobalAccountsConfig() {
  RegisterConfigList(FAccounts);
}

void TGlobalAccountsConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    TCollectionUpdater<TUserAccount>::UpdateSingleList(source->FAccounts, FAccounts, AllUpdateActions);
}

bool TGlobalAccountsConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TGlobalAccountsConfig*>(&AObj);
  return other && ListsStateEqual(FAccounts, other->FAccounts);
}

void TLoginConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TLoginConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLoginConfig*>(&AObj);
  return other && FIsADLoginForConsoleEnabled == other->FIsADLoginForConsoleEnabled &&
         SameText(FAccessGroupId, other->FAccessGroupId) && FAccessGroupDomain == other->FAccessGroupDomain;
}

// A network's texts change without touching its action: the section learns of the edit
// through the change event.
void TNetwork::SetAddress(const std::string& AValue) {
  // A value that differs only in case counts as unchanged and the old spelling stays: after
  // "FE80::1", setting "fe80::1" stores nothing and reports nothing.
  if (SameText(AValue, FAddress))
    return;
  FAddress = AValue;
  // Inside an update bracket the new text is kept but this report is skipped.
  if (!IsUpdatePending())
    DoChanged(this);
}

void TNetwork::SetMask(const std::string& AValue) {
  if (SameText(AValue, FMask))
    return;
  FMask = AValue;
  if (!IsUpdatePending())
    DoChanged(this);
}

void TNetwork::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TNetwork::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TNetwork*>(&AObj);
  return other && GetAction() == other->GetAction() && SameText(FAddress, other->FAddress) &&
         SameText(FMask, other->FMask);
}

// Equality means equal state, not identity: two separate records with the same action, address and
// mask are equal, while an object that is no TNetwork never is.
bool TNetwork::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TNetwork*>(&AObj);
  return other && IsStateEqualTo(*other);
}

TNetworkConfig::TNetworkConfig() {
  RegisterConfigList(FNetworks);
}

void TNetworkConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  TCollectionUpdater<TNetwork>::UpdateSingleList(source->FNetworks, FNetworks, AllUpdateActions);
}

bool TNetworkConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TNetworkConfig*>(&AObj);
  return other && FAreMobileNetworks == other->FAreMobileNetworks && ListsStateEqual(FNetworks, other->FNetworks);
}

QUIL_DEFINE_CLASSES(TAgentInstallationConfig, TClientCommandConfig, TDatabaseConfig, TUserAccount,
                    TGlobalAccountsConfig, TLoginConfig, TNetwork, TNetworkConfig);

} // namespace quil
