#pragma once
// Sections of the network-boot service, operating-system deployment, the directory browser
// and the update service with its five child sections.

#include <cstdint>
#include <string>

#include "datamodel/config/UlvexConfig.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/config/deploysections/InetAccess.h"
#include "datamodel/deployment/networkboot/NetworkBootRecords.h"
#include "platform/collections/Events.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

using TMacAddressFilterList = TObjectList<TMacAddressFilter>;
using TNetworkBindingList = TObjectList<TNetworkBinding>;

class TNetworkBindingConfig : public TCustomQuilConfig {
  QUIL_RECORD(TNetworkBindingConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, ImportNewClientsInInventory, true, Mapping{});
  QUIL_PROPERTY(TNBSRequestKind, NBSRequestKind, TNBSRequestKind::rkBoot, Mapping{});
  QUIL_OBJECT(TNetworkBindingList, NetworkBindings, (true), Mapping{});
  QUIL_OBJECT(TMacAddressFilterList, MacAddressFilters, (true), Mapping{});

public:
  TNetworkBindingConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TOsdGeneralConfig : public TCustomQuilConfig {
  QUIL_RECORD(TOsdGeneralConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(std::string, LocalAdminPassword, {},
                SerializationMapping{"LocalAdminPassword", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(std::string, LocalAdminPasswordConfirmation, {});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TActiveDirectoryConfig : public TCustomQuilConfig {
  QUIL_RECORD(TActiveDirectoryConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(std::string, BrowseUserName, {}, Mapping{});
  QUIL_PROPERTY(std::string, BrowsePassword, {}, Mapping{"BrowsePassword", {TMappingOption::moCrypted}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A child section of the update service that reports each action set once more.
class TUpdateChildConfig : public TCustomQuilConfig {
  QUIL_RECORD(TUpdateChildConfig, TCustomQuilConfig);

public:
  void SetAction(TElementAction AValue) override;
};

QUIL_ENUM(TInstallationAction, std::uint8_t, iaNotificationInConsole, iaInstallImmediately, iaInstallScheduled);
QUIL_ENUM(TDayOfWeek, std::uint8_t, dwMonday, dwTuesday, dwWednesday, dwThursday, dwFriday, dwSaturday, dwSunday);

// When offered updates are installed.
class TInstallationSettings : public TUpdateChildConfig {
  QUIL_RECORD(TInstallationSettings, TUpdateChildConfig, ObjectMapping{});
  QUIL_PROPERTY(TInstallationAction, InstallationAction, TInstallationAction::iaNotificationInConsole, Mapping{});
  QUIL_PROPERTY(TDayOfWeek, InstallOnDayOfWeek, TDayOfWeek::dwFriday, Mapping{});
  // hour of the day
  QUIL_PROPERTY_SETTER(std::int32_t, InstallTime, 18, Mapping{});
  QUIL_PROPERTY(bool, ConditionDispersionDegreeActive, true, Mapping{});
  QUIL_PROPERTY(bool, ConditionAfterPublicationActive, false, Mapping{});
  QUIL_PROPERTY(bool, ConditionsAreConnectedWithAnd, false, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, DispersionDegree, 88, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, DaysAfterPublication, 14, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The result of the last search for updates.
class TNewUpdatesData : public TUpdateChildConfig {
  QUIL_RECORD(TNewUpdatesData, TUpdateChildConfig, ObjectMapping{});
  // values less than a millisecond apart count as the same
  QUIL_PROPERTY_SETTER(TDateTime, LastTimeCheckedForUpdatesOnWebServer, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY(bool, ImportantUpdatesAvailable, false, Mapping{});
  QUIL_PROPERTY(bool, OptionalUpdatesAvailable, false, Mapping{});
  QUIL_PROPERTY(bool, MajorUpdateAvailable, false, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  // The time with a relative tolerance of 1e-12.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Property-changed notification: the record and the name of the property that changed.
using TPropertyChangedEvent = TMulticastEvent<TObject*, const std::string&>;

// The proxy through which the update service reaches the Internet. Every change is also
// notified by property name.
class TProxySettings : public TCustomQuilConfig {
  QUIL_RECORD(TProxySettings, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY_SETTER(TProxyType, ProxyType, TProxyType::ptNone);
  // the persisted view of ProxyType
  QUIL_PROPERTY_SETTER(std::int32_t, ProxyTypeOrdinal, 0, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, ProxyServer, {}, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, ProxyPort, 0, Mapping{});
  QUIL_PROPERTY_SETTER(bool, UseAuthentification, false, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, Username, {}, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, Password, {}, SerializationMapping{"Password", {TMappingOption::moCrypted}});

public:
  TPropertyChangedEvent& OnPropertyChanged() noexcept { return FOnPropertyChanged; }
  void DoPropertyChanged(const std::string& AName);

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  template <class T>
  void Change(T& AField, const T& AValue, std::initializer_list<const char*> ANames);

  TPropertyChangedEvent FOnPropertyChanged;
};

inline constexpr const char* CDefaultUpdateServer = "https://update.ulvex.com/";

// Where and how often the update service searches.
class TUpdateSearchSettings : public TUpdateChildConfig {
  QUIL_RECORD(TUpdateSearchSettings, TUpdateChildConfig, ObjectMapping{});
  QUIL_PROPERTY(std::string, UpdateServer, CDefaultUpdateServer, Mapping{});
  // days
  QUIL_PROPERTY_SETTER(std::int32_t, DayScanInterval, 5, Mapping{});
  QUIL_PROPERTY(bool, ShowImportantUpdates, true, Mapping{});
  QUIL_PROPERTY(bool, ShowOptionalUpdates, true, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// State shown on the update start page. A new one stands at eaEdit until its first reset.
class TUpdateStartPageSettings : public TUpdateChildConfig {
  QUIL_RECORD(TUpdateStartPageSettings, TUpdateChildConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, FirstStart, false, Mapping{});
  QUIL_PROPERTY(bool, UpdateInstallationPossible, false, Mapping{});

public:
  TUpdateStartPageSettings();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The update service's settings, made of its five child sections.
class TActiveUpdateConfig : public TCustomQuilConfig {
  QUIL_RECORD(TActiveUpdateConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TInstallationSettings, InstallationSettings, (), Mapping{});
  QUIL_OBJECT(TNewUpdatesData, NewUpdatesData, (), Mapping{});
  QUIL_OBJECT(TProxySettings, ProxySettings, (), Mapping{});
  QUIL_OBJECT(TUpdateSearchSettings, UpdateSearchSettings, (), Mapping{});
  QUIL_OBJECT(TUpdateStartPageSettings, StartPageSettings, (), Mapping{});

public:
  TActiveUpdateConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
