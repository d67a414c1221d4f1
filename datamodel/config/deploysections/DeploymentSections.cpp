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
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  AssignDeclaredFields(*LSource);
  TCollectionUpdater<TMacAddressFilter>::UpdateSingleList(LSource->FMacAddressFilters, FMacAddressFilters,
                                                          AllUpdateActions);
  TCollectionUpdater<TNetworkBinding>::UpdateSingleList(LSource->FNetworkBindings, FNetworkBindings,
                                                        AllUpdateActions);
}

bool TNetworkBindingConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TNetworkBindingConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther) && ListsStateEqual(FMacAddressFilters, LOther->FMacAddressFilters) &&
         ListsStateEqual(FNetworkBindings, LOther->FNetworkBindings);
}

void TOsdGeneralConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TOsdGeneralConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TOsdGeneralConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

void TActiveDirectoryConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TActiveDirectoryConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TActiveDirectoryConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

void TUpdateChildConfig::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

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
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TInstallationSettings::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TInstallationSettings*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

void TNewUpdatesData::SetLastTimeCheckedForUpdatesOnWebServer(TDateTime AValue) {
  if (std::abs(AValue - FLastTimeCheckedForUpdatesOnWebServer) < 1.0 / MSecsPerDay) return;
  FLastTimeCheckedForUpdatesOnWebServer = AValue;
  SetAction(TElementAction::eaEdit);
}

void TNewUpdatesData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TNewUpdatesData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TNewUpdatesData*>(&AObj);
  if (!LOther) return false;
  const double A = FLastTimeCheckedForUpdatesOnWebServer, B = LOther->FLastTimeCheckedForUpdatesOnWebServer;
  const double LTolerance = std::max(1e-12, 1e-12 * std::min(std::abs(A), std::abs(B)));
  return FImportantUpdatesAvailable == LOther->FImportantUpdatesAvailable &&
         FOptionalUpdatesAvailable == LOther->FOptionalUpdatesAvailable &&
         FMajorUpdateAvailable == LOther->FMajorUpdateAvailable && std::abs(A - B) <= LTolerance;
}

template <class T>
void TProxySettings::Change(T& AField, const T& AValue, std::initializer_list<const char*> ANames) {
  if (AField == AValue) return;
  AField = AValue;
  SetAction(TElementAction::eaEdit);
  for (const char* LName : ANames) DoPropertyChanged(LName);
}

void TProxySettings::DoPropertyChanged(const std::string& AName) { FOnPropertyChanged.Invoke(this, AName); }

void TProxySettings::SetProxyType(TProxyType AValue) {
  if (AValue == FProxyType) return;
  FProxyType = AValue;
  FProxyTypeOrdinal = static_cast<std::int32_t>(AValue);
  SetAction(TElementAction::eaEdit);
  DoPropertyChanged("ProxyType");
  DoPropertyChanged("ProxyTypeOrdinal");
}

void TProxySettings::SetProxyTypeOrdinal(std::int32_t AValue) {
  if (AValue == FProxyTypeOrdinal || !IsCountAcceptable(*this, "ProxyTypeOrdinal", AValue, 0, 2)) return;
  FProxyTypeOrdinal = AValue;
  FProxyType = static_cast<TProxyType>(AValue);
  SetAction(TElementAction::eaEdit);
  DoPropertyChanged("ProxyType");
  DoPropertyChanged("ProxyTypeOrdinal");
}

void TProxySettings::SetProxyServer(const std::string& AValue) { Change(FProxyServer, AValue, {"ProxyServer"}); }

void TProxySettings::SetProxyPort(std::int32_t AValue) {
  if (AValue != FProxyPort && !IsCountAcceptable(*this, "ProxyPort", AValue, 0, 65535)) return;
  Change(FProxyPort, AValue, {"Port"});
}

void TProxySettings::SetUseAuthentification(bool AValue) {
  Change(FUseAuthentification, AValue, {"UseAuthentification"});
}
void TProxySettings::SetUsername(const std::string& AValue) { Change(FUsername, AValue, {"Username"}); }
void TProxySettings::SetPassword(const std::string& AValue) { Change(FPassword, AValue, {"Password"}); }

void TProxySettings::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TProxySettings::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TProxySettings*>(&AObj);
  return LOther && FProxyType == LOther->FProxyType && FProxyPort == LOther->FProxyPort &&
         FUseAuthentification == LOther->FUseAuthentification && FUsername == LOther->FUsername &&
         FPassword == LOther->FPassword && FProxyServer == LOther->FProxyServer;
}

void TUpdateSearchSettings::SetDayScanInterval(std::int32_t AValue) {
  SetCheckedCount(*this, FDayScanInterval, AValue, "DayScanInterval", 0);
}

void TUpdateSearchSettings::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TUpdateSearchSettings::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TUpdateSearchSettings*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

TUpdateStartPageSettings::TUpdateStartPageSettings() { SetFirstStart(true); }

void TUpdateStartPageSettings::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TUpdateStartPageSettings::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TUpdateStartPageSettings*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

TActiveUpdateConfig::TActiveUpdateConfig() {
  RegisterChildConfig(FInstallationSettings);
  RegisterChildConfig(FNewUpdatesData);
  RegisterChildConfig(FProxySettings);
  RegisterChildConfig(FUpdateSearchSettings);
  RegisterChildConfig(FStartPageSettings);
}

void TActiveUpdateConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FInstallationSettings.Assign(LSource->FInstallationSettings);
  FNewUpdatesData.Assign(LSource->FNewUpdatesData);
  FProxySettings.Assign(LSource->FProxySettings);
  FUpdateSearchSettings.Assign(LSource->FUpdateSearchSettings);
  FStartPageSettings.Assign(LSource->FStartPageSettings);
}

bool TActiveUpdateConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TActiveUpdateConfig*>(&AObj);
  return LOther && FInstallationSettings.IsStateEqualTo(LOther->FInstallationSettings) &&
         FNewUpdatesData.IsStateEqualTo(LOther->FNewUpdatesData) &&
         FProxySettings.IsStateEqualTo(LOther->FProxySettings) &&
         FStartPageSettings.IsStateEqualTo(LOther->FStartPageSettings) &&
         FUpdateSearchSettings.IsStateEqualTo(LOther->FUpdateSearchSettings);
}

QUIL_DEFINE_CLASSES(
    TNetworkBindingConfig, TOsdGeneralConfig, TActiveDirectoryConfig, TUpdateChildConfig,
    TInstallationSettings, TNewUpdatesData, TProxySettings, TUpdateSearchSettings,
    TUpdateStartPageSettings, TActiveUpdateConfig);

} // namespace quil
