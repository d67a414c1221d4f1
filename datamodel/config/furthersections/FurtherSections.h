/*
 * Declares the sections as classes whose properties are written as macros, each with its type,
 * default and mappings. Values come in through a property's setter or through Assign, which takes
 * them from another object of the class, and IsStateEqualTo then tells whether two objects hold
 * the same settings. Larger sections are built from smaller ones: licence management, master data
 * and printouts hold nested sections and pass copying and comparing on to them. Lists of records
 * hang below document management, inventory and contracts in the same way.
 */
#pragma once
// Document management, finance, the first-steps flag, inventory hosts, knowledge base, licence
// management, master data, printouts and query management sections, and the table-relation
// record of the query designer.

#include <array>
#include <cstdint>
#include <string>

#include "core/data/QuilLanguage.h"
#include "datamodel/config/UlvexConfig.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"
#include "datamodel/deployment/queries/QueryTypes.h"

namespace quil {

// Adds no properties to the multi-language item; the class exists to give document types their own
// table and their own type in lists and updaters.
class TDocumentDocumentType : public TMultiLanguageItem {
  QUIL_RECORD(TDocumentDocumentType, TMultiLanguageItem, ObjectMapping{},
              MappedTableName{"SYS_Attachments_DocumentTypes"});
};

// Same pattern as the document type, bound to the contract types' table, so the two kinds cannot
// be mixed in one list.
class TContractType : public TMultiLanguageItem {
  QUIL_RECORD(TContractType, TMultiLanguageItem, ObjectMapping{}, MappedTableName{"SYS_MasterData_Contracts_Types"});
};

using TDocumentTypeList = TObjectList<TDocumentDocumentType>;
using TContractTypeList = TObjectList<TContractType>;

class TDocumentManagementConfig : public TCustomQuilConfig {
  QUIL_RECORD(TDocumentManagementConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TDocumentTypeList, DocumentTypes, (true), Mapping{});
  // This kind of property leaves the setter to the class: SetMaxDocumentSize is written by hand in
  // the implementation so that the value passes a check. The default is 0.
  QUIL_PROPERTY_SETTER(std::int32_t, MaxDocumentSize, 0, Mapping{});

public:
  TDocumentManagementConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TFinancialConfig : public TCustomQuilConfig {
  QUIL_RECORD(TFinancialConfig, TCustomQuilConfig, ObjectMapping{});
  // Starts as "EUR", so a section that was never filled already has a currency.
  QUIL_PROPERTY(std::string, CurrencyCode, "EUR", Mapping{});

public:
  void Assign(const TObject& ASource) override;
  // The code ignoring case, although the setter tells "eur" from "EUR".
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TQuilFirstSteps : public TCustomQuilConfig {
  QUIL_RECORD(TQuilFirstSteps, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, ShowWizard, false, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A virtualisation host that the inventory scans.
class TvSphereServer : public TQuilData {
  QUIL_RECORD(TvSphereServer, TQuilData, ObjectMapping{});
  // ID and Name are declared by accessors alone, without a default, and are not among the four
  // texts that IsStateEqualTo compares.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  // host name or address
  QUIL_PROPERTY(std::string, Server, {}, Mapping{});
  QUIL_PROPERTY(std::string, Username, {}, Mapping{});
  // The only text here whose mapping carries moCrypted. The mark must stay with the property when
  // the mapping changes, or the password would be mapped like the plain user name above.
  QUIL_PROPERTY(std::string, Password, {}, Mapping{"Password", {TMappingOption::moCrypted}});

public:
  void Assign(const TObject& ASource) override;
  // The edit state and the four texts case-sensitively.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TvSphereServerList = TObjectList<TvSphereServer>;

class TInventoryConfig : public TCustomQuilConfig {
  QUIL_RECORD(TInventoryConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(THyperVIdentification, HyperVIdentification, THyperVIdentification::hviByName, Mapping{});
  // The property name starts in lower case, which is why the member is called FvSphereServers.
  QUIL_OBJECT(TvSphereServerList, vSphereServers, (true), Mapping{});

public:
  TInventoryConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// No settings of its own: any two are state-equal.
class TKnowledgeBaseConfig : public TCustomQuilConfig {
  QUIL_RECORD(TKnowledgeBaseConfig, TCustomQuilConfig, ObjectMapping{});

public:
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The outside licence reseller's database.
class TLicenseComparexConfig : public TCustomQuilConfig {
  QUIL_RECORD(TLicenseComparexConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, Enabled, false, Mapping{});
  QUIL_PROPERTY(std::string, Database, {}, Mapping{});
  QUIL_PROPERTY(std::string, Server, {}, Mapping{});
  // "dbo" is the usual default schema of SQL Server; database and server have no such default and
  // start empty.
  QUIL_PROPERTY(std::string, Schema, "dbo", Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Initial value of PortalLink below; a section that was never changed therefore holds this link
// and not an empty text.
inline constexpr const char* CDefaultOffice365PortalLink = "https://login.microsoftonline.com";

// The login address of the cloud office portal's identity provider.
class TOffice365PortalConfig : public TCustomQuilConfig {
  QUIL_RECORD(TOffice365PortalConfig, TCustomQuilConfig, ObjectMapping{});
  // The IgnoreCase mark and the SameText comparison in IsStateEqualTo belong together; changing
  // one without the other would give the property two ideas of equality.
  QUIL_PROPERTY(std::string, PortalLink, CDefaultOffice365PortalLink, IgnoreCase, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Holds the reseller and portal sections as parts. Both are registered in the constructor, copied
// in Assign and compared in IsStateEqualTo; a further part has to be added in all three places.
class TLicenseManagementConfig : public TCustomQuilConfig {
  QUIL_RECORD(TLicenseManagementConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TLicenseComparexConfig, LicenseComparex, (), Mapping{});
  QUIL_OBJECT(TOffice365PortalConfig, Office365Portal, (), Mapping{});
  // Starts at 20000. A direct write goes through the hand-written setter with its count check, a
  // copy does not.
  QUIL_PROPERTY_SETTER(std::int32_t, TarnDetectionPatternResultCountLimit, 20000, Mapping{});

public:
  TLicenseManagementConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The order sets the numeric values, so a new criterion inserted before an existing one would
// shift those after it.
QUIL_ENUM(TContactImportCriteria, std::uint8_t, icEMail, icContactSpecificValue, icADObjectId);

// Used for both languages, so the English and the German label start out alike until one of them
// is set.
inline constexpr const char* CDefaultContactSpecificValue = "Custom ID";

class TContactConfig : public TCustomQuilConfig {
  QUIL_RECORD(TContactConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, IsClientAssignmentForLogonClientsEnabled, false, Mapping{});
  QUIL_OBJECT(TStringList, ContactCustomFieldIdsOrdered, (), Mapping{});
  QUIL_PROPERTY(TContactImportCriteria, ImportCriteria, TContactImportCriteria::icEMail, Mapping{});
  // Has no field of its own: reading and writing go through the named methods to the English slot
  // of FContactSpecificValues. The German property below works the same way on its own slot.
  QUIL_PROPERTY_VIA(std::string, ContactSpecificValue_EN, GetContactSpecificValue_EN, SetContactSpecificValue_EN,
                    Mapping{});
  QUIL_PROPERTY_VIA(std::string, ContactSpecificValue_DE, GetContactSpecificValue_DE, SetContactSpecificValue_DE,
                    Mapping{});

public:
  // Gives a reference into the section, valid only as long as the section lives; the two getters
  // per language below return copies instead.
  const std::string& GetContactSpecificValue(TQuilLanguage ALanguage) const;
  void SetContactSpecificValue(TQuilLanguage ALanguage, const std::string& AValue);
  std::string GetContactSpecificValue_EN() const { return GetContactSpecificValue(TQuilLanguage::alEnglish); }
  std::string GetContactSpecificValue_DE() const { return GetContactSpecificValue(TQuilLanguage::alGerman); }
  // Goes through the common setter, so an unchanged text is ignored here too and a real change
  // sets eaEdit.
  void SetContactSpecificValue_EN(const std::string& AValue) {
    SetContactSpecificValue(TQuilLanguage::alEnglish, AValue);
  }
  void SetContactSpecificValue_DE(const std::string& AValue) {
    SetContactSpecificValue(TQuilLanguage::alGerman, AValue);
  }

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // One slot per language, indexed by the numeric value of TQuilLanguage. A third language needs a
  // larger array and a third initialiser as well: with only two given, the new slot would start as
  // an empty text.
  std::array<std::string, 2> FContactSpecificValues{CDefaultContactSpecificValue, CDefaultContactSpecificValue};
};

class TContractConfig : public TCustomQuilConfig {
  QUIL_RECORD(TContractConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TContractTypeList, ContractTypes, (true), Mapping{});

public:
  TContractConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Joins the contact and contract sections and adds no values of its own, so its copy and its state
// are those of the two parts.
class TMasterDataConfig : public TCustomQuilConfig {
  QUIL_RECORD(TMasterDataConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TContactConfig, ContactConfig, (), Mapping{});
  QUIL_OBJECT(TContractConfig, ContractConfig, (), Mapping{});

public:
  TMasterDataConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // A modified contact or contract part of the other root's section fires the change of ours.
  void TriggerChangedEvent(TCustomQuilConfig& AConfig) override;
};

// Report IDs kept sorted ignoring case and free of duplicates; any change marks the record.
class TPrintoutAssetManagement : public TCustomQuilConfig {
  QUIL_RECORD(TPrintoutAssetManagement, TCustomQuilConfig, ObjectMapping{});
  // Independent of the list below: neither Assign nor IsStateEqualTo checks that this ID occurs
  // among ReportIds.
  QUIL_PROPERTY(std::string, DefaultReportId, {}, Mapping{});
  // Callers change the list directly and not through a setter of the section, so the list's change
  // handler is what sets the edit mark.
  QUIL_OBJECT(TStringList, ReportIds, (), Mapping{});

public:
  TPrintoutAssetManagement();
  // Copies without marking the record edited.
  void Assign(const TObject& ASource) override;
  // The default ID is compared exactly, so there a difference in letter case counts.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // Called at the end of the constructor and again after every copy, because Assign takes the
  // handler off while it fills the list.
  void AttachReportIdsHandler();
};

// Only wraps the asset-management part: it has no values of its own, and two of these are equal
// when that part is.
class TPrintoutConfig : public TCustomQuilConfig {
  QUIL_RECORD(TPrintoutConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TPrintoutAssetManagement, AssetManagement, (), Mapping{});

public:
  TPrintoutConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TQueryManagementConfig : public TCustomQuilConfig {
  QUIL_RECORD(TQueryManagementConfig, TCustomQuilConfig, ObjectMapping{});
  // Starts at 25000 records; like the other counts it has a hand-written setter with a check.
  QUIL_PROPERTY_SETTER(std::int32_t, RecordCountOfPage, 25000, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One permission covers both cases in TTableData: deleting a folder and deleting a single table
// ask for this same ID.
inline constexpr const char* CTableDataDeletePermissionId = "{7008B0B0-71A9-4B52-9312-71A0CBC5ABED}";

// A database table known to the query designer and its relation to another table.
class TTableData : public TQuilHierarchyData {
  QUIL_RECORD(TTableData, TQuilHierarchyData, ObjectMapping{}, MappedTableName{"SYS_TableRelations"});
  using enum TDatabaseMappingOption;
  // The key of the record. It appears as TableID in both mappings, so code that looks for a column
  // called ID will not find it.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"TableID", {dmoKeyField}}, Mapping{"TableID"});
  QUIL_PROPERTY(std::string, TableName, {}, Direct, Mapping{});
  // Not a separate text: it reads and writes the record's name through GetName and SetName, so
  // changing one changes the other.
  QUIL_PROPERTY_VIA(std::string, TableDisplayName, GetName, SetName,
                    DatabaseMapping{"TableDisplayName", {dmoSetNullIfEmpty}}, Mapping{});
  // Mapped by column name in both places because the property is called differently. The option
  // asks for NULL when the set is empty.
  QUIL_PROPERTY(TQueryBases, QueryBases, {}, Direct, DatabaseMapping{"IntSupportedQueryBases", {dmoSetNullIfEmpty}},
                Mapping{"IntSupportedQueryBases"});
  QUIL_PROPERTY(bool, DisplayInList, true, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ImageIndex, 0, Direct);
  QUIL_PROPERTY(bool, IsMultiTable, false, Direct, Mapping{});
  // Names the related table and, with ForeignKey below, describes the relation. Both start empty,
  // which the option maps to NULL, and both are compared without regard to case.
  QUIL_PROPERTY(std::string, ForeignTable, {}, Direct, DatabaseMapping{"FOREIGN_TABLE", {dmoSetNullIfEmpty}},
                Mapping{"FOREIGN_TABLE"});
  QUIL_PROPERTY(std::string, ForeignKey, {}, Direct, DatabaseMapping{"FOREIGN_KEY", {dmoSetNullIfEmpty}},
                Mapping{"FOREIGN_KEY"});
  // Links the table to its folder under the column name FolderId; an empty value is mapped to
  // NULL.
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, DatabaseMapping{"FolderId", {dmoSetNullIfEmpty}}, Mapping{"FolderId"});
  QUIL_PROPERTY(std::string, Description, {}, DatabaseMapping{"Description", {dmoSetNullIfEmpty}}, Mapping{});
  // The 0.0 is the zero of the date type and stands for no update yet. IsStateEqualTo leaves this
  // field out, so a newer time alone does not make two records differ.
  QUIL_PROPERTY(TDateTime, LastUpdate, 0.0, Direct, AsDateTime, DatabaseMapping{});
  QUIL_PROPERTY(bool, IsCustomTable, false, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  // Image, query bases, list flag and multi-table flag; the table names ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiTable; }
  std::string GetDeleteFolderPermissionId() const override { return CTableDataDeletePermissionId; }
  std::string GetDeleteItemPermissionId() const override { return CTableDataDeletePermissionId; }
};

} // namespace quil
