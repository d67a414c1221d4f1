/*
 * Declares the software records as classes whose properties carry their own storage names: a
 * mapping marker beside each property gives the name it is stored under, with separate markers
 * where database and serialized form differ. QUIL_PROPERTY brings its own F-field and default
 * value, while the accessor, via and getter forms rely on methods that exist elsewhere in the
 * class or its base. Scan records share one contract: a data file name, Assign to copy,
 * IsStateEqualTo to detect a change and, in many of them, GetIdentifier to find the same item in
 * another scan. Setup and store package records hold lists of child records that point back to
 * them by ID. The settings class at the end stands apart from the records and only serializes
 * itself.
 */
#pragma once
// The software categories of the inventory (installer products, installed programs with their
// instances and per-user installations, browsers, Linux packages, macOS and mobile apps, store
// packages), the file scanner's records, the offline scanner's settings and the computers
// imported from a directory service.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "datamodel/deployment/inventory/ScanDataCommon.h"
#include "model/inventory/Inventory.h"
#include "model/jobs/ClientType.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// There is no value for an unknown type. TLinuxScanDataSoftware starts with ptDebian, so a record
// whose type was not set looks like a Debian package.
QUIL_ENUM(TPackageType, std::uint8_t, ptDebian, ptRPM);
// apaNone stands both for the text "not available" and for a text that matches no architecture, so
// the two cannot be told apart once a text has been read.
QUIL_ENUM(TAppPackageArchitecture, std::uint8_t, apaNone, apaX86, apaX64, apaNeutral, apaARM);
// The steps of an offline scan.
QUIL_ENUM(TProgressStep, std::uint8_t, psComputerScanner, psSoftwareScanner, psSecurityScanner, psWindowsUpdateScanner,
          psCompressingScanData, psFileScanner, psVirtualizationScanner);

// Each part between "." left-padded with "0" to ten characters (longer parts stay whole),
// joined without separator, at most 100 characters: version texts that sort as texts.
std::string GenerateZeroPaddedVersionString(std::string_view AVersion);
// The architecture whose text ("not available", "x86", "x64", "neutral", "ARM") equals the
// text ignoring case; apaNone for any other.
TAppPackageArchitecture GetAppPackageArchitecture(std::string_view AText);
// Together with GetAppPackageArchitecture this forms a pair: a text changed in one must be changed
// in the other, or a written architecture reads back as apaNone.
std::string ConvertAppPackageArchitectureToString(TAppPackageArchitecture AValue);

// An installer product of one client. The two version numbers and the version text are separate
// fields, and nothing in this class keeps them in step; whoever fills the record has to set all of
// them.
class TMSIScanDataSoftware : public TCustomScanData {
  QUIL_RECORD(TMSIScanDataSoftware, TCustomScanData, ObjectMapping{}, MappedTableName{"VW_SW_MSI"});
  using enum TDatabaseMappingOption;
  // Only the database calls this column SWMSIID; the plain mapping keeps the property's own name
  // for the other uses. dmoKeyField makes it part of the key by which a row is found.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"SWMSIID", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, InstName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, VersionString, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InstallLocation, {}, Direct, Mapping{});
  // The padded version for sorting is built from VersionString, not from this number or
  // VersionMajor, so a record with only the numbers set has no sortable version.
  QUIL_PROPERTY(std::int32_t, VersionMinor, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, VersionMajor, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Publisher, {}, Direct, Mapping{});
  // An install date is often not known. With NullIfEmpty the empty text is stored as a null, which
  // keeps "no date" distinct from a date text in queries.
  QUIL_PROPERTY(std::string, InstallDate, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, InstallSource, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RegCompany, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RegOwner, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, LocalPackage, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, UrlInfoAbout, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, UrlUpdateInfo, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, HelpLink, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, HelpTelephone, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, PackageCode, {}, Direct, Mapping{});
  // Written for the server's sorting; never read back.
  QUIL_PROPERTY_GETTER(std::string, VersionStringPadded, Mapping{});

public:
  std::string GetDataFileName() const override { return "MSI.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // The ID alone, with no client ID in front as in TSetupInstanceScanDataSoftware, so it tells
  // products apart within the records of one client.
  std::string GetIdentifier() const override { return GetID(); }
  // Computed on each call, so it follows VersionString without a refresh. "9.1" gives 0000000009
  // followed by 0000000001, and "10.0" gives 0000000010 followed by 0000000000; compared as texts,
  // 9.1 now comes first, which the plain texts would get wrong because "1" sorts before "9".
  std::string GetVersionStringPadded() const { return GenerateZeroPaddedVersionString(FVersionString); }
};

// A product of the per-user installations of a setup.
class TSetupUserRelatedDataSoftware : public TCustomScanData {
  // The setup's ID and the user's ID are both key fields, so one program installed by two users of
  // a client gives two rows under the same setup.
  QUIL_RECORD(TSetupUserRelatedDataSoftware, TCustomScanData, ObjectMapping{},
              MappedTableName{"CLT_SW_SETUP_UserRelated"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // Stored as SWSetupId under both mappings: the value is the ID of the setup the installation
  // belongs to, not an ID of this record alone.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"SWSetupId", {dmoKeyField}}, Mapping{"SWSetupId"});
  QUIL_PROPERTY(std::string, OSUserId, {}, Direct, Mapping{}, DatabaseMapping{"OSUserId", {dmoKeyField}});
  QUIL_PROPERTY(std::string, InstallPath, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SourcePath, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InstallDate, {}, Direct, Mapping{});
  // A second form of the install date beside the text in InstallDate. It stays 0.0 until set, and
  // setting one of the two does not update the other, so 0.0 should not be shown as a real date.
  QUIL_PROPERTY(TDateTime, InstallDateTime, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, UninstallPath, {}, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "SetupUserRelated.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  std::string GetIdentifier() const override;
};

// One instance of an installed program (programs that install several side by side).
class TSetupInstanceScanDataSoftware : public TCustomScanData {
  // Unlike the user related record, no field here is marked as a database key; records are told
  // apart by the identifier, which is built from the client, the setup and the instance name.
  QUIL_RECORD(TSetupInstanceScanDataSoftware, TCustomScanData, ObjectMapping{},
              MappedTableName{"CLT_SW_SETUP_Instance"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{});
  // The link to the parent setup, whose ID is stored under this same name. It is part of the
  // identifier, so it has to be set before the identifier is used to look up or compare instances.
  QUIL_PROPERTY(std::string, SWSetupId, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InstanceName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Edition, {}, Direct, Mapping{});
  // The version as text. The four numbers below are stored on their own and are not derived from
  // it here, so a change to one side must be made on the other as well.
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MajorVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MinorVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, PatchLevel, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, BuildNumber, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InstallPath, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InstallDate, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, InstallDateTime, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, UninstallPath, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SourcePath, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Language, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, LanguageId, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ClusterState, 0, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "SetupInstance.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Client "C1", setup "S1" and instance "MAIN" give "C1|S1|MAIN". An empty instance name is
  // allowed and gives "C1|S1|", so a setup can have only one unnamed instance with an identifier
  // of its own. Edition and version stay out, so an upgraded instance is still found as the same
  // one.
  std::string GetIdentifier() const override { return GetClientId() + "|" + FSWSetupId + "|" + FInstanceName; }
};

using TSetupInstanceList = TObjectList<TSetupInstanceScanDataSoftware>;
using TSetupUserRelatedList = TObjectList<TSetupUserRelatedDataSoftware>;

// An installed program as the uninstall entries of Windows list it.
class TSetupScanDataSoftware : public TCustomScanData {
  // Several properties have shorter names than the ones they are stored under (InstPath as
  // InstallPath, DispVersion as Version). The mapped names are the stored form: a property can be
  // renamed freely, a mapped name cannot without losing the tie to existing data.
  QUIL_RECORD(TSetupScanDataSoftware, TCustomScanData, ObjectMapping{}, MappedTableName{"VW_SW_SETUP"});
  using enum TDatabaseMappingOption;
  // The child records carry this value as their SWSetupId, which is how instances and per-user
  // installations find their setup.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"SWSetupId", {dmoKeyField}}, Mapping{"SWSetupId"});
  QUIL_PROPERTY(std::string, InstPath, {}, Direct, Mapping{"InstallPath"});
  QUIL_PROPERTY(std::string, SourcePath, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InstDate, {}, Direct, Mapping{"InstallDate"});
  // Kept beside the text in InstDate and set separately; 0.0 means that it has not been set.
  QUIL_PROPERTY(TDateTime, InstDateTime, 0.0, Direct, AsDateTime, Mapping{"InstallDateTime"});
  QUIL_PROPERTY(std::string, Publisher, {}, Direct, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, DispVersion, {}, Direct, Mapping{"Version"});
  QUIL_PROPERTY(std::string, Edition, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, UninstPath, {}, Direct, Mapping{"UninstallPath"});
  // This and the other properties with only a SerializationMapping travel in files and messages
  // but have no column in the mapped table. Code that loads a setup from the database must not
  // expect them to be filled.
  QUIL_PROPERTY(std::string, Language, {}, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::int32_t, LanguageId, 0, Direct, SerializationMapping{});
  // The argument true makes the list own its items, in the manner of Delphi's TObjectList: they
  // are freed with the setup. An instance must therefore not be put into the lists of two setups;
  // copy it instead.
  QUIL_OBJECT(TSetupInstanceList, Instances, (true), SerializationMapping{});
  // Owned by the setup like the instances, and also left out of the setup's own row; the items
  // have a table of their own.
  QUIL_OBJECT(TSetupUserRelatedList, UserRelatedSoftwares, (true), SerializationMapping{});
  QUIL_PROPERTY(TProcessorArchitecture, Architecture, TProcessorArchitecture::paUnknown, Direct,
                SerializationMapping{});
  QUIL_PROPERTY(std::int32_t, MajorVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MinorVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, PatchLevel, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, BuildNumber, 0, Direct, Mapping{});
  // Exposed through a getter only: the value is calculated from DispVersion, so there is nothing
  // to set when a record is read back.
  QUIL_PROPERTY_GETTER(std::string, VersionStringPadded, Mapping{});
  QUIL_PROPERTY(bool, IsSystemComponent, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsUpdate, false, Direct, Mapping{});
  // A plain list of texts created with its default arguments; being a mapped property, it belongs
  // to the stored record, unlike the two child lists, which are only serialized.
  QUIL_OBJECT(TStringList, RegistryKeys, (), Mapping{});

public:
  std::string GetDataFileName() const override { return "Setup.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  std::string GetIdentifier() const override;
  // Versions with many digits need care: "1.10" gives 0000000001 and 0000000010 and sorts after
  // "1.2", as it should, but a part of more than ten digits stays whole and shifts all parts
  // behind it. An empty DispVersion holds no digits to compare, so such programs do not sort by a
  // real version.
  std::string GetVersionStringPadded() const { return GenerateZeroPaddedVersionString(FDispVersion); }
};

// A record with neither an ID nor a name property of its own and without its own GetIdentifier, so
// the identifier is the one TCustomScanData supplies.
class TInternetExplorerScanDataSoftware : public TCustomScanData {
  QUIL_RECORD(TInternetExplorerScanDataSoftware, TCustomScanData, ObjectMapping{},
              MappedTableName{"CLT_SW_InternetExplorer"});
  // The mapped names are written out even where they equal the property name, and this one is in
  // capitals. Keep the spelling as it is, because stored data uses it.
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{"VERSION"});
  QUIL_PROPERTY(std::string, UpdateVersion, {}, Direct, Mapping{"UpdateVersion"});
  QUIL_PROPERTY(std::string, KBNumber, {}, Direct, Mapping{"KBNumber"});

public:
  std::string GetDataFileName() const override { return "InternetExplorer.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One class serves both package families: the fields starting with Deb and Rpm belong to one
// family each, and PackageType tells a reader which group to look at. Nothing in the declarations
// clears the other group, so check PackageType before using either.
class TLinuxScanDataSoftware : public TCustomScanData {
  QUIL_RECORD(TLinuxScanDataSoftware, TCustomScanData, ObjectMapping{}, MappedTableName{"VW_SW_Linux"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, SwLinuxId, {}, Direct, Mapping{});
  // Name and Version form the key among these fields; SwLinuxId, the release and the architecture
  // do not take part. The same package in a newer version is therefore a new row, not a changed
  // one.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoKeyField}});
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{}, DatabaseMapping{"Version", {dmoKeyField}});
  QUIL_PROPERTY(std::string, Description, {}, Direct, Mapping{});
  QUIL_PROPERTY(TPackageType, PackageType, TPackageType::ptDebian, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Homepage, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DebState, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, DebAutoInstalled, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DebPriority, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DebSection, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DebMaintainer, {}, Direct, Mapping{});
  // 64 bits wide, as is RpmSize, so that packages above 2 GB still fit.
  QUIL_PROPERTY(std::int64_t, DebUncompressedSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RpmLicense, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RpmRelease, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RpmGroup, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, RpmSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RpmSignature, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RpmSourceRpm, {}, Direct, Mapping{});
  // The day the package was built, which comes from the package itself; RpmInstallDate further
  // down belongs to the client. Both stay 0.0 until set.
  QUIL_PROPERTY(TDateTime, RpmBuildDate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, RpmBuildHost, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RpmRelocations, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RpmPackager, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RpmVendor, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RpmSummary, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, RpmInstallDate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, RpmArchitecture, {}, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "Linux.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// As with the Linux packages, name and version make the key and the category's own ID does not.
// Location is only data, so two copies of one app version in different folders have the same key
// fields.
class TMacOsScanDataSoftware : public TCustomScanData {
  QUIL_RECORD(TMacOsScanDataSoftware, TCustomScanData, ObjectMapping{}, MappedTableName{"VW_SW_MacOs"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoKeyField}});
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{}, DatabaseMapping{"Version", {dmoKeyField}});
  QUIL_PROPERTY(std::string, SwMacOsId, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Kind, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, Is64Bit, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Location, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, LastModified, 0.0, Direct, AsDateTime, Mapping{});

public:
  std::string GetDataFileName() const override { return "MacOs.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// An app on a mobile device. The ID is stored as SwMobileId but is not a key field; name and
// version are, so an updated app has a different key from its earlier version.
class TMobileClientScanDataSoftware : public TCustomScanData {
  QUIL_RECORD(TMobileClientScanDataSoftware, TCustomScanData, ObjectMapping{}, MappedTableName{"VW_SW_MobileClient"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"SwMobileId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoKeyField}});
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{}, DatabaseMapping{"Version", {dmoKeyField}});
  // The app's own identifier, not the category's (which is empty).
  QUIL_PROPERTY_VIA(std::string, Identifier, GetAppIdentifier, SetAppIdentifier, Mapping{});
  QUIL_PROPERTY(std::string, HumanVersion, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, LastUpdated, 0.0, Direct, AsDateTime, Mapping{});
  // A signed 32-bit number, as is DynamicSize, so 2147483647 is the largest value it can hold;
  // convert and check larger counts before setting it.
  QUIL_PROPERTY(std::int32_t, BundleSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, DynamicSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ImageIndex, 0, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "MobileClientSW.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Named differently from GetIdentifier on purpose of the language rules: that method is virtual
  // in the base, and a property accessor of the same name would override it and so change how the
  // category identifies its records.
  const std::string& GetAppIdentifier() const noexcept { return FAppIdentifier; }
  void SetAppIdentifier(const std::string& AValue) { FAppIdentifier = AValue; }

private:
  // Declared by hand because the via form of the property only names its accessors. The stored
  // name remains Identifier, whatever this field is called.
  std::string FAppIdentifier;
};

// One app of a store package.
class TStoreAppData : public TQuilData {
  // Derived from TQuilData and not from TCustomScanData: an app is not a scan category with a data
  // file, it exists as a child of its package.
  QUIL_RECORD(TStoreAppData, TQuilData, ObjectMapping{}, MappedTableName{"SYS_SW_WindowsStoreApps"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"SWAppID", {dmoKeyField}});
  // The ID of the package that holds the app. TStorePackageData::SetID writes it, so it is
  // normally not set by hand for apps already in a package's list.
  QUIL_PROPERTY(std::string, SWAppPackageID, {}, Mapping{"SWAppPackageID"});
  QUIL_PROPERTY(std::string, ActivatableClassId, {}, Mapping{"ActivatableClassId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"DisplayName"});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{"Description"});
  QUIL_PROPERTY(std::string, Vendor, {}, Mapping{"Vendor"});

public:
  void Assign(const TObject& ASource) override;
};

using TStoreAppList = TObjectList<TStoreAppData>;

// A package of the Windows store installed for one user.
class TStorePackageData : public TCustomScanData {
  // Two IDs must be kept apart: ID is the key of the database row, while PackageID is the
  // package's own and serves as the identifier between scans.
  QUIL_RECORD(TStorePackageData, TCustomScanData, ObjectMapping{}, MappedTableName{"VW_SW_WindowsStoreAppPackages"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"SWAppPackageID", {dmoKeyField}});
  QUIL_PROPERTY(std::string, PackageID, {}, Direct, Mapping{"PackageID"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"DisplayName"});
  QUIL_PROPERTY(std::string, OSMinVersion, {}, Direct, Mapping{"OSMinVersion"});
  QUIL_PROPERTY(std::string, OSMaxVersionTested, {}, Direct, Mapping{"OSMaxVersionTested"});
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{"Version"});
  QUIL_PROPERTY(TAppPackageArchitecture, Architecture, TAppPackageArchitecture::apaNone, Direct,
                Mapping{"Architecture"});
  QUIL_PROPERTY(std::string, PackageSID, {}, Direct, Mapping{"PackageSID"});
  // The list owns its apps. SetID reaches only the apps that are in the list at that moment, and
  // setting the same ID again passes nothing on, so an app added after the ID was set needs its
  // SWAppPackageID set separately.
  QUIL_OBJECT(TStoreAppList, Apps, (true), Mapping{});
  QUIL_PROPERTY(std::string, OSUserID, {}, Direct, Mapping{"OSUserID"});
  QUIL_PROPERTY(bool, IgnoreLic, false, Direct, Mapping{"Ignore_Lic"});

public:
  std::string GetDataFileName() const override { return "StoreApps.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Does not contain OSUserID, so the same package installed for two users gives the same
  // identifier; compare OSUserID as well where the user matters.
  std::string GetIdentifier() const override { return FPackageID; }
  // A new ID also becomes the package ID of every app; the same ID in other letter case is
  // no change.
  void SetID(const std::string& AValue) override;
};

// The file scanner's flat record of one file. The keys are single letters to keep files of
// hundreds of thousands of records small.
class TFileInfo : public TCustomScanData {
  // Has no mapped table of its own. The same data is stored in normalized form by TFileEntry,
  // TPathEntry and TFileVersionEntry, and PathID and VersionID are the links between them.
  QUIL_RECORD(TFileInfo, TCustomScanData, ObjectMapping{});
  // Derived from other fields by UpdateID. Path and Version are plain fields that do not refresh
  // it, so call UpdateID after the last of name, path and version has been set.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"I"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"N"});
  // The short keys must stay distinct within the record: P, PI, PN and PV are four different
  // fields. A new field needs an unused key, and changing a key makes files already written
  // unreadable for that field.
  QUIL_PROPERTY(std::string, Path, {}, Direct, Mapping{"P"});
  QUIL_PROPERTY(std::string, PathID, {}, Direct, Mapping{"PI"});
  QUIL_PROPERTY(std::string, Hash, {}, Direct, Mapping{"H"});
  QUIL_PROPERTY(std::string, VersionID, {}, Direct, Mapping{"VI"});
  QUIL_PROPERTY(std::string, Description, {}, Direct, Mapping{"D"});
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{"V"});
  QUIL_PROPERTY(std::string, Language, {}, Direct, Mapping{"L"});
  QUIL_PROPERTY(std::string, ProductName, {}, Direct, Mapping{"PN"});
  QUIL_PROPERTY(std::string, ProductVersion, {}, Direct, Mapping{"PV"});
  QUIL_PROPERTY(std::string, CompanyName, {}, Direct, Mapping{"C"});
  // 64 bits wide, since single files above 4 GB are common.
  QUIL_PROPERTY(std::int64_t, Size, 0, Direct, Mapping{"S"});

public:
  std::string GetDataFileName() const override { return "FileInfo.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // The ID that name, path and version give.
  void UpdateID();
};

// A second name of the file record, for files that use it.
class TFI : public TFileInfo {
  // Adds no fields, so code that takes a TFileInfo handles both; only the class name differs.
  QUIL_RECORD(TFI, TFileInfo, ObjectMapping{});
};

// One file on a client, pointing to its path and version records.
class TFileEntry : public TCustomScanData {
  QUIL_RECORD(TFileEntry, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Files"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"ID", {dmoKeyField}});
  QUIL_PROPERTY(std::string, VersionID, {}, Direct, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, PathID, {}, Direct, Mapping{});

public:
  // An empty name: these entries have no data file of their own.
  std::string GetDataFileName() const override { return {}; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Client "C1", file "a.dll" and path record "P7" give "C1|a.dll|P7". VersionID is left out, so a
  // file replaced by a newer version keeps its identifier and is found as the same file with other
  // contents.
  std::string GetIdentifier() const override { return GetClientId() + "|" + GetName() + "|" + FPathID; }
};

// One distinct folder path of scanned files.
class TPathEntry : public TQuilData {
  // Storing each folder once lets many TFileEntry records share it through their PathID instead of
  // repeating the long text.
  QUIL_RECORD(TPathEntry, TQuilData, ObjectMapping{}, MappedTableName{"CLT_Files_Paths"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{});
  // The key is the path text and not the ID, so looking up a path that is already stored leads to
  // the existing row. The base's name property holds the path.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Path"}, DatabaseMapping{"Path", {dmoKeyField}});
};

// One distinct version record of scanned files.
class TFileVersionEntry : public TQuilData {
  QUIL_RECORD(TFileVersionEntry, TQuilData, ObjectMapping{}, MappedTableName{"CLT_Files_VersionInfo"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"ID", {dmoKeyField}});
  // Unlike the texts below, it has no NullIfEmpty, so a file without a hash is stored with an
  // empty text and not with a null.
  QUIL_PROPERTY(std::string, Hash, {}, Direct, Mapping{});
  // A file without version information leaves this and the following texts empty, and they are
  // then stored as nulls.
  QUIL_PROPERTY(std::string, Description, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Language, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, ProductName, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, ProductVersion, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, CompanyName, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int64_t, Size, 0, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
};

// A computer imported from a directory service.
class TADComputer : public TQuilData {
  // Maps a few columns of the clients' table only, enough to add a computer known from the
  // directory; its key is the client ID.
  QUIL_RECORD(TADComputer, TQuilData, ObjectMapping{}, MappedTableName{"CLT_Clients"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"ClientId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"ComputerName", {}});
  QUIL_PROPERTY(std::string, ADObjectGUID, {}, Direct, Mapping{}, DatabaseMapping{"ActiveDirectoryObjectId", {}});
  // The column's name suggests a yes or no, but it holds the whole client type. New objects start
  // as ctADImported, so an import need not set it.
  QUIL_PROPERTY(TClientType, ClientType, TClientType::ctADImported, Direct, Mapping{},
                DatabaseMapping{"ManagementAppIsService", {}});

public:
  void Assign(const TObject& ASource) override;
};

// What the offline scanner runs and where it puts its data.
class TOfflineScannerSettings : public TObject, public ISerializable {
  // Not an inventory record: it derives from TObject and implements ISerializable itself. All five
  // scanners are switched on by default, so a new settings object runs a full scan.
  QUIL_CLASS(TOfflineScannerSettings, TObject, ObjectMapping{}, Implements<ISerializable>{});
  QUIL_PROPERTY(bool, RunSecurityScanner, true, Mapping{});
  QUIL_PROPERTY(bool, RunSoftwareScanner, true, Mapping{});
  QUIL_PROPERTY(bool, RunWindowsUpdateScanner, true, Mapping{});
  QUIL_PROPERTY(bool, RunFileScanner, true, Mapping{});
  QUIL_PROPERTY(bool, RunVirtualizationScanner, true, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ScanDataDestination, Mapping{});
  QUIL_PROPERTY(bool, OpenDestination, false, Mapping{});

public:
  // Empty until read: then the folder "ScanData" beside the running program.
  const std::string& GetScanDataDestination() const;
  // Setting an empty text returns to the unset state, from which the next read gives the default
  // folder again.
  void SetScanDataDestination(const std::string& AValue) { FScanDataDestination = AValue; }
  void UseDefaultDirectory() const;
  // Spelled differently from GetDataFileName of the scan records and not an override; the two are
  // unrelated.
  std::string GetDataFilename() const { return "OfflineScannerSettings.xml"; }
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  // Mutable because the const getter fills it on the first read. A read can thus be a write, so
  // threads that share one settings object need a lock or a first read before they start.
  mutable std::string FScanDataDestination;
};

} // namespace quil
