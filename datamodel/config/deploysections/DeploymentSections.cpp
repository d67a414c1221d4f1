/*
 * Gives the network-boot, deployment, directory and update-service sections their copying,
 * comparison and checked setters. Assign runs the inherited part first and then takes the declared
 * fields, while lists and child sections are carried over by separate calls. The handwritten
 * setters drop an unchanged value or one outside its range, and otherwise store it before marking
 * the section as edited. The proxy section also tells its listeners which property changed. The
 * update service holds no plain settings itself and passes copying and comparison on to its five
 * children.
 */
#include "datamodel/config/deploysections/DeploymentSections.h"

#include <algorithm>
#include <cmath>

#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

TNetworkBindingConfig::TNetworkBindingConfig() {
  RegisterConfigList(FNetworkBindings);
  RegisterConfigList(FMacAddressFilters);
}

void TNetworkBindingConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  // With no usable source only the inherited part has been taken over, and both lists stay as they
  // are.
  if (!source)
    return;
  AssignDeclaredFields(*source);
  // The lists are brought into line by the updater, separately from the declared fields. A further
  // list in this class would need its own call here, in IsStateEqualTo and in the constructor.
  TCollectionUpdater<TMacAddressFilter>::UpdateSingleList(source->FMacAddressFilters, FMacAddressFilters,
                                                          AllUpdateActions);
  TCollectionUpdater<TNetworkBinding>::UpdateSingleList(source->FNetworkBindings, FNetworkBindings, AllUpdateActions);
}

bool TNetworkBindingConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TNetworkBindingConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other) && ListsStateEqual(FMacAddressFilters, other->FMacAddressFilters) &&
         ListsStateEqual(FNetworkBindings, other->FNetworkBindings);
}

void TOsdGeneralConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TOsdGeneralConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TOsdGeneralConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

void TActiveDirectoryConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TActiveDirectoryConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TActiveDirectoryConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

// The base class takes the action first, so whoever handles DoChanged finds it already set. While
// an update is pending this extra report is left out. TProxySettings does not derive from this
// class and so does not make it.
void TUpdateChildConfig::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

// Hours run from 0 for midnight to 23, so 24 lies outside the range.
void TInstallationSettings::SetInstallTime(std::int32_t AValue) {
  SetCheckedCount(*this, FInstallTime, AValue, "InstallTime", 0, 23);
}
void TInstallationSettings::SetDispersionDegree(std::int32_t AValue) {
  SetCheckedCount(*this, FDispersionDegree, AValue, "DispersionDegree", 0);
}
void TInstallationSettings::SetDaysAfterPublication(std::int32_t AValue) {
  SetCheckedCount(*this, FDaysAfterPublication, AValue, "DaysAfterPublication", 0);
}

void TInstallationSettings::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TInstallationSettings::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TInstallationSettings*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

void TNewUpdatesData::SetLastTimeCheckedForUpdatesOnWebServer(TDateTime AValue) {
  // A TDateTime counts days, so 1.0 / MSecsPerDay is one millisecond. A step of 0.4 ms is dropped
  // without an edit mark. The stored time stays put when that happens, so small steps add up: the
  // third step of 0.4 ms is 1.2 ms away from it and is taken.
  if (std::abs(AValue - FLastTimeCheckedForUpdatesOnWebServer) < 1.0 / MSecsPerDay)
    return;
  FLastTimeCheckedForUpdatesOnWebServer = AValue;
  SetAction(TElementAction::eaEdit);
}

void TNewUpdatesData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TNewUpdatesData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TNewUpdatesData*>(&AObj);
  if (!other)
    return false;
  const double A = FLastTimeCheckedForUpdatesOnWebServer, B = other->FLastTimeCheckedForUpdatesOnWebServer;
  // The tolerance grows with the smaller of the two times but never falls below 1e-12, which keeps
  // it usable when one of them is 0, the default. For day 45000 it is 4.5e-8 days, about 3.9 ms.
  // That is wider than the setter's one millisecond, so two times 2 ms apart are stored as
  // different but compare as equal here.
  const double tolerance = std::max(1e-12, 1e-12 * std::min(std::abs(A), std::abs(B)));
  return FImportantUpdatesAvailable == other->FImportantUpdatesAvailable &&
         FOptionalUpdatesAvailable == other->FOptionalUpdatesAvailable &&
         FMajorUpdateAvailable == other->FMajorUpdateAvailable && std::abs(A - B) <= tolerance;
}

// An equal value causes neither an edit mark nor a notification. Otherwise the field is stored
// before anything is reported, so a listener that reads the property back gets the new value.
template <class T>
void TProxySettings::Change(T& AField, const T& AValue, std::initializer_list<const char*> ANames) {
  if (AField == AValue)
    return;
  AField = AValue;
  SetAction(TElementAction::eaEdit);
  for (const char* name : ANames)
    DoPropertyChanged(name);
}

void TProxySettings::DoPropertyChanged(const std::string& AName) {
  FOnPropertyChanged.Invoke(this, AName);
}

void TProxySettings::SetProxyType(TProxyType AValue) {
  if (AValue == FProxyType)
    return;
  // Both fields are written before the first report, so no listener sees a type and an ordinal
  // that disagree. Writing them directly, not through the other setter, gives one edit mark and
  // one notification for each name.
  FProxyType = AValue;
  FProxyTypeOrdinal = static_cast<std::int32_t>(AValue);
  SetAction(TElementAction::eaEdit);
  DoPropertyChanged("ProxyType");
  DoPropertyChanged("ProxyTypeOrdinal");
}

void TProxySettings::SetProxyTypeOrdinal(std::int32_t AValue) {
  // The range test has to come before the cast below, which would turn any number into a
  // TProxyType without complaint. A value that is turned down, such as 3, leaves both fields
  // untouched.
  if (AValue == FProxyTypeOrdinal || !IsCountAcceptable(*this, "ProxyTypeOrdinal", AValue, 0, 2))
    return;
  FProxyTypeOrdinal = AValue;
  FProxyType = static_cast<TProxyType>(AValue);
  SetAction(TElementAction::eaEdit);
  DoPropertyChanged("ProxyType");
  DoPropertyChanged("ProxyTypeOrdinal");
}

void TProxySettings::SetProxyServer(const std::string& AValue) {
  Change(FProxyServer, AValue, {"ProxyServer"});
}

void TProxySettings::SetProxyPort(std::int32_t AValue) {
  // The range is tested only for a new value; an unchanged port passes through to Change, which
  // then does nothing.
  if (AValue != FProxyPort && !IsCountAcceptable(*this, "ProxyPort", AValue, 0, 65535))
    return;
  Change(FProxyPort, AValue, {"Port"});
}

void TProxySettings::SetUseAuthentification(bool AValue) {
  Change(FUseAuthentification, AValue, {"UseAuthentification"});
}
void TProxySettings::SetUsername(const std::string& AValue) {
  Change(FUsername, AValue, {"Username"});
}
void TProxySettings::SetPassword(const std::string& AValue) {
  Change(FPassword, AValue, {"Password"});
}

void TProxySettings::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TProxySettings::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TProxySettings*>(&AObj);
  // The ordinal is not compared because both setters keep it in step with the type.
  return other && FProxyType == other->FProxyType && FProxyPort == other->FProxyPort &&
         FUseAuthentification == other->FUseAuthentification && FUsername == other->FUsername &&
         FPassword == other->FPassword && FProxyServer == other->FProxyServer;
}

void TUpdateSearchSettings::SetDayScanInterval(std::int32_t AValue) {
  SetCheckedCount(*this, FDayScanInterval, AValue, "DayScanInterval", 0);
}

void TUpdateSearchSettings::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TUpdateSearchSettings::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TUpdateSearchSettings*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

TUpdateStartPageSettings::TUpdateStartPageSettings() {
  // The declared default is false, so this is a real change made through the setter, and it is
  // what puts a new object into the edited state. Writing the field directly would lose that mark.
  SetFirstStart(true);
}

void TUpdateStartPageSettings::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TUpdateStartPageSettings::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TUpdateStartPageSettings*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

// Each child is a member object, registered once for the life of this section. A further child
// section needs a line here, in Assign and in IsStateEqualTo.
TActiveUpdateConfig::TActiveUpdateConfig() {
  RegisterChildConfig(FInstallationSettings);
  RegisterChildConfig(FNewUpdatesData);
  RegisterChildConfig(FProxySettings);
  RegisterChildConfig(FUpdateSearchSettings);
  RegisterChildConfig(FStartPageSettings);
}

void TActiveUpdateConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // The children are copied in place, each through its own Assign, so the objects registered in
  // the constructor remain the same ones.
  FInstallationSettings.Assign(source->FInstallationSettings);
  FNewUpdatesData.Assign(source->FNewUpdatesData);
  FProxySettings.Assign(source->FProxySettings);
  FUpdateSearchSettings.Assign(source->FUpdateSearchSettings);
  FStartPageSettings.Assign(source->FStartPageSettings);
}

bool TActiveUpdateConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TActiveUpdateConfig*>(&AObj);
  // The comparison stops at the first child that differs. Search results count as well as
  // settings, so two sections set up alike still differ when their last search times lie further
  // apart than the tolerance.
  return other && FInstallationSettings.IsStateEqualTo(other->FInstallationSettings) &&
         FNewUpdatesData.IsStateEqualTo(other->FNewUpdatesData) &&
         FProxySettings.IsStateEqualTo(other->FProxySettings) &&
         FStartPageSettings.IsStateEqualTo(other->FStartPageSettings) &&
         FUpdateSearchSettings.IsStateEqualTo(other->FUpdateSearchSettings);
}

// TUpdateChildConfig is defined here along with the others, but the registration list leaves it
// out; it serves as the base of four of the child sections.
QUIL_DEFINE_CLASSES(TNetworkBindingConfig, TOsdGeneralConfig, TActiveDirectoryConfig, TUpdateChildConfig,
                    TInstallationSettings, TNewUpdatesData, TProxySettings, TUpdateSearchSettings,
                    TUpdateStartPageSettings, TActiveUpdateConfig);

} // namespace quil
