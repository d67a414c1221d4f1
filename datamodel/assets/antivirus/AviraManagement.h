/*
 * Declares antivirus data as records whose fields are named through the QUIL_ macros, which also
 * carry each field's mapped name and column. Three profile classes build on each other or on one
 * table: the overview holds identity and folder, the full profile adds the XML, and the link
 * classes attach a profile to a container or client. Links are read from a view that supplies the
 * profile's name and XML, and are written to a narrower table. The dashboard records are plain
 * carriers, some for the whole system and some for one client. Assign copies a record and
 * IsStateEqualTo compares two, so a new field concerns both.
 */
#pragma once
// Antivirus management: configuration profiles with their folder and links to containers and
// clients, the installer files the server downloads, the event row of a query, the licence
// record and the dashboard widgets' data.

#include <cstdint>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "core/folders/FolderData.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "datamodel/assets/clientinfo/ClientInfo.h"
#include "datamodel/assets/dashboard/DashboardData.h"
#include "datamodel/assets/linkcollections/LinkCollectionItem.h"
#include "model/inventory/Inventory.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// Stored in one byte. No explicit numbers are given, so a state's number follows from its place in
// the list; add new states at the end so that the existing ones keep theirs.
QUIL_ENUM(TAviraInstallerDownloadStatus, std::uint8_t, dsNoFilesDownloaded, dsInstallersTooOld, dsDownloadIsRunning,
          dsInstallersUpToDate, dsLastDownloadFailed, dsDownloadIsPending);

// Adds no fields to the folder base. It reports the same item kind as the profiles it holds, so
// the kind alone does not tell a folder from a profile.
class TConfigurationProfileFolder : public TFolderData {
  QUIL_RECORD(TConfigurationProfileFolder, TFolderData, ObjectMapping{}, Implements<IAclProvider>{},
              Implements<ISerializable>{});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiAviraConfigurationProfile; }
};

// The light form of a profile, for code that needs to show or sort profiles but not their content.
// It shares its table with TConfigurationProfile, so both classes describe the same rows.
class TConfigurationProfileOverview : public TQuilData {
  QUIL_RECORD(TConfigurationProfileOverview, TQuilData, ObjectMapping{},
              MappedTableName{"SYS_Sec_Avira_ConfigurationProfiles"});
  using enum TDatabaseMappingOption;
  // Runs through the record's own GetID and SetID instead of a second field, so the key column and
  // the record's identity cannot drift apart.
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // The property and its column have different names: ParentId in code is FolderId in the table.
  // Queries written by hand must use the column name.
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"FolderId", {}});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiAviraConfigurationProfile; }
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Adds the content to the overview. A profile obtained only as an overview has no XmlContent to
// offer, so load this class before reading or editing the XML.
class TConfigurationProfile : public TConfigurationProfileOverview {
  QUIL_RECORD(TConfigurationProfile, TConfigurationProfileOverview, ObjectMapping{},
              MappedTableName{"SYS_Sec_Avira_ConfigurationProfiles"});
  QUIL_PROPERTY(std::string, XmlContent, {}, Mapping{});
  QUIL_PROPERTY(std::string, Checksum, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Common part of the container and client links. The record is identified by the profile and, in
// the derived classes, by the ParentId that completes the key.
class TConfigurationProfileLink : public TLinkItem {
  QUIL_RECORD(TConfigurationProfileLink, TLinkItem, ObjectMapping{});
  using enum TDatabaseMappingOption;
  // This is the profile's ID, not one of the link's own. Profile P linked to containers C1 and C2
  // gives two links that both have Id P and differ only in ParentId, so never look up a link by Id
  // alone.
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"ProfileId", {dmoKeyField}});
  // Read-only because the name belongs to the profile: it comes along when the link is read and is
  // left out when the link is written.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"ProfileName", {dmoReadOnly}});
  // Travels with the link so that a reader gets the content without loading the profile as well.
  // Changing it here does not change the stored profile.
  QUIL_PROPERTY(std::string, XmlContent, {}, Mapping{}, DatabaseMapping{"XmlContent", {dmoReadOnly}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};
using TConfigurationProfileLinkClass = const TClassInfo&;

// Reading and writing go to different places: the view delivers the profile's columns too, the
// table takes the link itself. A new stored column has to exist in both.
class TContainerConfigurationProfileLink : public TConfigurationProfileLink {
  QUIL_RECORD(TContainerConfigurationProfileLink, TConfigurationProfileLink, ObjectMapping{},
              MappedTableName{"VW_SYS_Sec_Avira_ConfigurationProfiles_Containers"},
              MappedWriteTableName{"SYS_Sec_Avira_ConfigurationProfiles_Containers"});
  using enum TDatabaseMappingOption;
  // Second half of the key beside ProfileId, so one container can hold several profiles but the
  // same profile only once.
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"ContainerId", {dmoKeyField}});
};

// Client counterpart of the container link, with its own view and table and one more setting.
class TClientConfigurationProfileLink : public TConfigurationProfileLink {
  QUIL_RECORD(TClientConfigurationProfileLink, TConfigurationProfileLink, ObjectMapping{},
              MappedTableName{"VW_CLT_Sec_Avira_ConfigurationProfiles"},
              MappedWriteTableName{"CLT_Sec_Avira_ConfigurationProfiles"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"ClientId", {dmoKeyField}});
  // Starts as true, the same default as in TConfigurationProfileInfo, so both forms agree when
  // nobody sets it.
  QUIL_PROPERTY(bool, CanBeOverriddenByContainer, true, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A profile as handed between the console's parts.
struct TConfigurationProfileInfo {
  // The only member IsEmpty looks at; an info without it counts as empty whatever else is filled
  // in.
  std::string ProfileId;
  std::string XmlContent;
  std::string Name;
  std::string ParentId;
  std::string LinkClassName;
  bool CanBeOverriddenByContainer = true;

  // Takes the strings by value and moves them on, so temporaries are not copied. The braces fill
  // the members in their declared order: LinkClassName becomes empty and the flag true, and a
  // caller who needs other values sets them on the result. Reordering the members would compile
  // and silently swap texts.
  static TConfigurationProfileInfo Create(std::string AProfileId, std::string AXmlContent, std::string AName,
                                          std::string AParentId) {
    return {std::move(AProfileId), std::move(AXmlContent), std::move(AName), std::move(AParentId), {}, true};
  }
  // An action that clears the texts, not a test; the test is IsEmpty.
  void Empty() {
    ProfileId.clear();
    XmlContent.clear();
    Name.clear();
    ParentId.clear();
    LinkClassName.clear();
  }
  bool IsEmpty() const noexcept { return ProfileId.empty(); }
};

// An installer or update file the server downloads for distribution; its ID is its file name.
class TFileItem : public TQuilData {
  QUIL_RECORD(TFileItem, TQuilData, ObjectMapping{}, MappedTableName{"SYS_Sec_Avira_Files"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Checksum, {}, Mapping{});
  QUIL_PROPERTY(std::string, Url, {}, Direct, Mapping{});
  // Uses a handwritten getter and setter with the field at the end of the class. The setter's name
  // is shorter than the property's, so look for SetLastDownload when tracing who changes this
  // date.
  QUIL_PROPERTY_VIA(TDateTime, LastSuccessfulDownload, GetLastSuccessfulDownload, SetLastDownload, AsDateTime,
                    Mapping{});
  // Kept apart from the last success, so a failed attempt can be recorded without losing the date
  // of the last good download.
  QUIL_PROPERTY_SETTER(TDateTime, LastDownloadTry, NoDateTime, AsDateTime, Mapping{});
  QUIL_PROPERTY(bool, IsDownloadRunning, false, Mapping{});
  QUIL_PROPERTY(bool, IsDownloadRetry, false, Mapping{});
  QUIL_PROPERTY(std::string, CompressionMethod, {}, Direct, Mapping{});

public:
  // Returns the record's own ID by reference; copy it if it has to outlive the record or a change
  // of its ID.
  const std::string& GetFileName() const { return GetID(); }
  TDateTime GetLastSuccessfulDownload() const noexcept { return FLastSuccessfulDownload; }
  void SetLastDownload(TDateTime AValue);
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TDateTime FLastSuccessfulDownload = NoDateTime;
};

// An antivirus event as a row of a query result.
class TEventQueryRecord : public TQueryRecord {
  // Names no table, since its rows come from a query. The base is TQueryRecord, not TQuilData,
  // which is why IsStateEqualTo takes another parameter type here.
  QUIL_RECORD(TEventQueryRecord, TQueryRecord, ObjectMapping{});
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{});
  // Starts undefined, as the read state starts at none, so a row whose columns were not filled is
  // not mistaken for a real kind of event.
  QUIL_PROPERTY(TAviraEventKind, EventType, TAviraEventKind::ekUndefined, Mapping{});
  QUIL_PROPERTY(TAviraEventReadState, EventReadState, TAviraEventReadState::ersNone, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQueryRecord& AOther) const override;
};

class OTCLicense : public TQuilData {
  QUIL_RECORD(OTCLicense, TQuilData, ObjectMapping{});
  // The mapped name is given explicitly and differs from the property's, so renaming the property
  // leaves the exchanged name otcId as it is.
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{"otcId"});

public:
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// ---- dashboard data ----

class TAviraDashboardClientConnectivity : public TDashboardData {
  QUIL_RECORD(TAviraDashboardClientConnectivity, TDashboardData, ObjectMapping{});
  // All four counts start at 0, so a record that was never filled looks the same as one where
  // nothing was counted.
  QUIL_PROPERTY(std::int32_t, Online, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Offline, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, NotManaged, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, ManagementNotPossible, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TIntegerValues = std::vector<std::int32_t>;
using TDateValues = std::vector<TDateTime>;
using TTextValues = std::vector<std::string>;

// Parallel lists: the n-th values of each belong together.
class TAviraDashboardLastDetection : public TDashboardData {
  QUIL_RECORD(TAviraDashboardLastDetection, TDashboardData, ObjectMapping{});
  // Add to both lists or to neither. With counts {3, 0} and dates {d1, d2}, the 3 belongs to d1.
  QUIL_OBJECT(TIntegerValues, LastDetectionCount, (), Mapping{});
  QUIL_OBJECT(TDateValues, LastDetectionDate, (), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Three lists read by a common index: entry 0 of the names, addresses and counts describes one
// client, so sorting one list means moving the other two along.
class TAviraDashboardTopInfectedClients : public TDashboardData {
  QUIL_RECORD(TAviraDashboardTopInfectedClients, TDashboardData, ObjectMapping{});
  QUIL_OBJECT(TTextValues, ComputerNames, (), Mapping{});
  QUIL_OBJECT(TTextValues, ComputerIPs, (), Mapping{});
  QUIL_OBJECT(TIntegerValues, InfectionCount, (), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Version, date and count are again joined by index and have to keep equal lengths.
class TAviraDashboardLatestProductVersion : public TDashboardData {
  QUIL_RECORD(TAviraDashboardLatestProductVersion, TDashboardData, ObjectMapping{});
  QUIL_OBJECT(TTextValues, ProductVersion, (), Mapping{});
  QUIL_OBJECT(TDateValues, ProductDate, (), Mapping{});
  QUIL_OBJECT(TIntegerValues, ProductCount, (), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TAviraDashboardInstallerDownloadStatus : public TDashboardData {
  QUIL_RECORD(TAviraDashboardInstallerDownloadStatus, TDashboardData, ObjectMapping{});
  // Starts with the state for no files, so an unfilled record does not claim that the installers
  // are up to date.
  QUIL_PROPERTY(TAviraInstallerDownloadStatus, DownloadStatus, TAviraInstallerDownloadStatus::dsNoFilesDownloaded,
                Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Belongs to one client and has a table behind it, unlike the system-wide widgets above.
class TAviraDashboardClientProductInfo : public TClientDashboardData {
  QUIL_RECORD(TAviraDashboardClientProductInfo, TClientDashboardData, ObjectMapping{},
              MappedTableName{"CLT_Sec_Avira_ProductInfo"});
  QUIL_PROPERTY(std::int32_t, AviraProductId, 0, Mapping{}, DatabaseMapping{"ProductId", {}});
  QUIL_PROPERTY(std::string, Version, {}, Mapping{});
  QUIL_PROPERTY(TDateTime, ProductDate, NoDateTime, AsDateTime, Mapping{});
  // Property and column are spelled differently, with and without the underscore; the same holds
  // for the version below.
  QUIL_PROPERTY(TDateTime, VDF_Date, NoDateTime, AsDateTime, Mapping{}, DatabaseMapping{"VDFDate", {}});
  QUIL_PROPERTY(std::string, VDF_Version, {}, Mapping{}, DatabaseMapping{"VDFVersion", {}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TAviraDashboardClientModuleStatus : public TClientDashboardData {
  QUIL_RECORD(TAviraDashboardClientModuleStatus, TClientDashboardData, ObjectMapping{},
              MappedTableName{"CLT_Sec_Avira_ModuleStatus"});
  // Every status in this record starts as undefined or as a query error. Until real values arrive,
  // a module therefore reads as unknown, not as running or switched off.
  QUIL_PROPERTY(TAviraAntiRootkitStatus, AntiRootkitStatus, TAviraAntiRootkitStatus::rkUndefined, Mapping{});
  QUIL_PROPERTY(TAviraGuardModuleState, DeviceProtectionStatus, TAviraGuardModuleState::gsQueryError, Mapping{});
  QUIL_PROPERTY(TAviraGuardModuleState, GuardStatus, TAviraGuardModuleState::gsQueryError, Mapping{});
  QUIL_PROPERTY(TAviraGuardModuleState, MailGuardStatus, TAviraGuardModuleState::gsQueryError, Mapping{});
  QUIL_PROPERTY(TAviraSchedulerStatus, SchedulerStatus, TAviraSchedulerStatus::ssQueryError, Mapping{});
  QUIL_PROPERTY(TAviraShellExtensionStatus, ShellExtensionStatus, TAviraShellExtensionStatus::seUndefined, Mapping{});
  QUIL_PROPERTY(TAviraGuardModuleState, WebGuardStatus, TAviraGuardModuleState::gsQueryError, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The dates store no date for a value at or below 0 and never mark the record edited.
class TAviraDashboardClientAdditionalInfo : public TClientDashboardData {
  QUIL_RECORD(TAviraDashboardClientAdditionalInfo, TClientDashboardData, ObjectMapping{});
  QUIL_PROPERTY(std::int32_t, NumberOfFilesUpdated, 0, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, UpdateDate, NoDateTime, AsDateTime, Mapping{});
  // False also before any update took place; look at UpdateDate to tell a failed update from none.
  QUIL_PROPERTY(bool, UpdateSuccessful, false, Mapping{});
  QUIL_PROPERTY(std::string, LastDetection, {}, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, DetectionDate, NoDateTime, AsDateTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, LastScan, NoDateTime, AsDateTime, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TAviraDashboardLicenseInformationData : public TDashboardData {
  QUIL_RECORD(TAviraDashboardLicenseInformationData, TDashboardData, ObjectMapping{});
  // Mapped as a date, where the other single dates in this header are mapped with their time.
  QUIL_PROPERTY(TDateTime, ExpirationDate, NoDateTime, AsDate, Mapping{});
  QUIL_PROPERTY(std::int32_t, UserCount, 0, Mapping{});
  QUIL_PROPERTY(std::string, Email, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
