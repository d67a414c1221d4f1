/*
 * Maps contract and finance records to tables, columns and serialized form through the QUIL_
 * macros, which also carry the defaults. QUIL_PROPERTY brings its own field and setter,
 * QUIL_PROPERTY_SETTER leaves the setter to the class, and QUIL_PROPERTY_ACCESSORS works through
 * accessors that exist already. A TContract holds its links in four TLinkCollections, each built
 * for one link class; in a link, ID is the record pointed to and ParentId the contract. TFinance
 * is a separate record with no reference to a contract.
 */
#pragma once
// Contracts in their folders, with term, notice and extension rules, partners, beneficiaries,
// contact persons, related contracts, references, documents, custom fields and an access list;
// and the financial data of an asset.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "core/folders/FolderData.h"
#include "core/security/AclObject.h"
#include "datamodel/assets/customvalues/CustomFieldValue.h"
#include "datamodel/assets/documents/Documents.h"
#include "datamodel/assets/masterdata/MasterDataTree.h"
#include "datamodel/config/furthersections/FurtherSections.h"
#include "platform/typeinfo/SetterPolicies.h"
#include "platform/typeinfo/ValueTypes.h"

namespace quil {

QUIL_ENUM(TContractState, std::uint8_t, csActive, csInactive);
// Lengths of time are stored as a count and a unit side by side: Duration 1 with tuYears is one
// year, TermOfNotice 2 with tuWeeks is two weeks.
QUIL_ENUM(TContractTimeUnit, std::uint8_t, tuDays, tuWeeks, tuMonths, tuYears);
QUIL_ENUM(TContractTerminationDeadLineKind, std::uint8_t, tdEndOfMonth, td15thOfMonth, tdEndOfContractDuration,
          tdWithoutDelay);
QUIL_ENUM(TContractRelationKind, std::uint8_t, rkSuccessor, rkPredecessor);
QUIL_ENUM(TAcquisitionKind, std::uint8_t, akPurchased, akLeased, akFinanced, akRented);
QUIL_ENUM(TResponseTimeKind, std::uint8_t, rtkMinutes, rtkHours, rtkDays, rtkWeeks);

// A beneficiary of a contract: any master-data record.
class TContractMasterDataLink : public TMasterDataLinkItem {
  // Rows are read from the first name and written to the second, so a column that exists just for
  // reading has to be marked dmoReadOnly.
  QUIL_RECORD(TContractMasterDataLink, TMasterDataLinkItem, ObjectMapping{},
              MappedTableName{"VW_MasterData_Contracts_Beneficiaries"},
              MappedWriteTableName{"SYS_MasterData_Contracts_Beneficiaries"});
  using enum TDatabaseMappingOption;
  // Together with ContractId this forms the key: a record can benefit from many contracts, but has
  // one row for each of them.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"MasterDataRefId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"ContractId", {dmoKeyField}});
  // Belongs to the linked record and is not written back with the link.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
};

class TContractContactLink : public TContactLink {
  // With no separate write table, reading and writing use the same one.
  QUIL_RECORD(TContractContactLink, TContactLink, ObjectMapping{},
              MappedTableName{"SYS_MasterData_Contracts_ContactPersons"});
  using enum TDatabaseMappingOption;
  // The strings fix the stored names independently of the property name ID, so they have to stay
  // when the C++ side is renamed.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ContactId"}, DatabaseMapping{"ContactId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ContractId"}, DatabaseMapping{"ContractId", {dmoKeyField}});
};

// A predecessor or successor of a contract.
class TContractRelationLink : public TLinkItem {
  QUIL_RECORD(TContractRelationLink, TLinkItem, ObjectMapping{},
              MappedTableName{"VW_SYS_MasterData_Contracts_Relations"},
              MappedWriteTableName{"SYS_MasterData_Contracts_Relations"});
  using enum TDatabaseMappingOption;
  // The other contract. If contract B names A as its predecessor, the row holds ReferencedId A,
  // ContractId B and the kind rkPredecessor.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ReferencedId"}, DatabaseMapping{"ReferencedId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ContractId"}, DatabaseMapping{"ContractId", {dmoKeyField}});
  // Not part of the key, so a pair of ReferencedId and ContractId has room for one kind, successor
  // or predecessor. Beside the two keys it is the one value here that is written.
  QUIL_PROPERTY(TContractRelationKind, RelationKind, TContractRelationKind::rkSuccessor, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
  // State and dates describe the referenced contract and are read-only; setting them on the link
  // does not change that contract.
  QUIL_PROPERTY(TContractState, ContractState, TContractState::csActive, Mapping{},
                DatabaseMapping{"ContractState", {dmoReadOnly}});
  QUIL_PROPERTY(TDateTime, StartDate, NoDateTime, AsDate, Mapping{}, DatabaseMapping{"StartDate", {dmoReadOnly}});
  QUIL_PROPERTY(TDateTime, ExpirationDate, NoDateTime, AsDate, Mapping{},
                DatabaseMapping{"ExpirationDate", {dmoReadOnly}});

public:
  // Needed because this link has fields of its own. The beneficiary and contact links add none and
  // get by with the inherited versions.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Another item a contract refers to.
class TContractReferencesLinkItem : public TLinkItem {
  QUIL_RECORD(TContractReferencesLinkItem, TLinkItem, ObjectMapping{},
              MappedTableName{"VW_SYS_MasterData_Contracts_References"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ReferencedId"}, DatabaseMapping{"ReferencedId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ContractId"}, DatabaseMapping{"ContractId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {}});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{}, DatabaseMapping{"Description", {}});
  // Tells which kind of item ReferencedId points to, as the id alone does not; aiNone until it is
  // set.
  QUIL_PROPERTY(TQuilItemKind, ReferencedKind, TQuilItemKind::aiNone, Mapping{}, DatabaseMapping{"ReferencedKind", {}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TContractFolder : public TFolderData {
  QUIL_RECORD(TContractFolder, TFolderData, ObjectMapping{}, Implements<IAclProvider>{}, Implements<ISerializable>{});

public:
  // TContract reports the same kind, so the item kind alone does not tell a folder from a
  // contract.
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiContract; }
  TQuilItemKind GetFolderType() const override { return TQuilItemKind::aiContract; }
};

// Ties a property to a display field by GUID. The short name is undefined again at the end of the
// header so that it does not leak into including files.
#define QUIL_DF(GUID) DisplayFieldMappingAttribute(GUID)

class TContract : public TQuilHierarchyData, public ICustomFieldValueContainer, public IAclProvider {
  QUIL_RECORD(TContract, TQuilHierarchyData, ObjectMapping{}, MappedTableName{"SYS_MasterData_Contracts"},
              Implements<ICustomFieldValueContainer>{}, Implements<IAclProvider>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, QUIL_DF("{7321FD63-AA98-4DA6-AB13-B2CBB06BDADD}"));
  QUIL_PROPERTY(std::string, Description, {}, Mapping{}, QUIL_DF("{8CA740AC-A5F7-46FE-904B-664F07E10622}"));
  // The folder's id. An empty one is written as NULL instead of an empty string, as with the
  // partner and type ids below.
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"FolderId", {dmoSetNullIfEmpty}});
  // The policies after the default shape the generated setter: a value at or below zero becomes
  // NoDateTime, and another time on the same day is no change.
  QUIL_PROPERTY(TDateTime, StartDate, NoDateTime, AsDate, NoDateAtOrBelowZero, SameDay, Mapping{},
                QUIL_DF("{925BEB49-940D-443E-A907-942D8A0DCB06}"));
  QUIL_PROPERTY(TDateTime, ExpirationDate, NoDateTime, AsDate, NoDateAtOrBelowZero, SameDay, Mapping{},
                QUIL_DF("{B205738D-1055-4F71-8748-3B226695FEB9}"));
  // The stored half of a pair: the id goes to the table, while the TCompany in
  // FExternalContractPartner has no mapping. SetExternalContractPartner fills both.
  QUIL_PROPERTY(std::string, ExternalContractPartnerId, {}, Mapping{},
                DatabaseMapping{"ExternalContractPartnerId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, InternalContractPartnerId, {}, Mapping{},
                DatabaseMapping{"InternalContractPartnerId", {dmoSetNullIfEmpty}});
  QUIL_OBJECT(TObjectList<TDocumentLink>, DocumentLinks, (true), Mapping{});
  // Reached through GetACL; the object itself is the FAclObject member declared below, since this
  // macro form does not create one.
  QUIL_OBJECT_VIA(TACLObject, AclObject, GetACL, MappingAggregation{"ACLObject", "Id", false});
  // Has no field of its own: both accessors go to FAclObject, and the column is read but not
  // written.
  QUIL_PROPERTY_ACCESSORS(TAccessPrivileges, UserPrivileges, Mapping{},
                          DatabaseMapping{"UserPrivileges", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, ContractNumber, {}, Mapping{}, QUIL_DF("{4593F979-4AF2-46FD-913B-9BDFC6D1A390}"));
  QUIL_PROPERTY(TContractState, State, TContractState::csActive, Mapping{});
  QUIL_OBJECT(TStringList, Tags, (), Mapping{});
  // The defaults from here on make a new contract run one year, with an extension period of one
  // year and two weeks' notice to the end of its duration. It is neither terminable nor extended
  // automatically until those flags are set.
  QUIL_PROPERTY(std::int32_t, Duration, 1, Mapping{});
  QUIL_PROPERTY(TContractTimeUnit, DurationTimeUnit, TContractTimeUnit::tuYears, Mapping{});
  QUIL_PROPERTY(bool, IsTerminable, false, Mapping{});
  QUIL_PROPERTY(bool, IsAutoExtended, false, Mapping{});
  QUIL_PROPERTY(std::int32_t, ExtensionPeriod, 1, Mapping{});
  QUIL_PROPERTY(TContractTimeUnit, ExtensionPeriodTimeUnit, TContractTimeUnit::tuYears, Mapping{});
  QUIL_PROPERTY(std::int32_t, TermOfNotice, 2, Mapping{});
  QUIL_PROPERTY(TContractTimeUnit, TermOfNoticeTimeUnit, TContractTimeUnit::tuWeeks, Mapping{});
  QUIL_PROPERTY(TContractTerminationDeadLineKind, TerminationDeadLine,
                TContractTerminationDeadLineKind::tdEndOfContractDuration, Mapping{});
  QUIL_PROPERTY(bool, IsTerminated, false, Mapping{}, QUIL_DF("{00D89E8C-C96F-4C82-9B66-4E5051542794}"));
  QUIL_PROPERTY(TDateTime, TerminationDate, NoDateTime, AsDate, NoDateAtOrBelowZero, SameDay, Mapping{},
                QUIL_DF("{A78A884B-BA3B-4623-B87A-5AF73A6440F2}"));
  QUIL_PROPERTY(std::string, ReasonForTermination, {}, Mapping{});
  // Has a written-out setter because clearing the id must also release the type object.
  QUIL_PROPERTY_SETTER(std::string, ContractTypeId, {}, Mapping{},
                       DatabaseMapping{"ContractTypeId", {dmoSetNullIfEmpty}});
  // The class info in brackets tells the collection which link class it holds, and with it which
  // table and key columns apply.
  QUIL_OBJECT(TLinkCollection, Beneficiaries, (TContractMasterDataLink::StaticClassInfo()), SerializationMapping{});
  QUIL_OBJECT(TLinkCollection, ContactPersons, (TContractContactLink::StaticClassInfo()), SerializationMapping{});
  QUIL_OBJECT(TLinkCollection, Relations, (TContractRelationLink::StaticClassInfo()), SerializationMapping{});
  QUIL_OBJECT_VIA(TCustomFieldValueContainer, CustomFieldValues, GetCustomFieldValueContainer, SerializationMapping{});
  QUIL_OBJECT(TLinkCollection, ContractReferences, (TContractReferencesLinkItem::StaticClassInfo()),
              SerializationMapping{});

public:
  TContract();
  ~TContract() override;

  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiContract; }
  // A contract has to sit in a folder, the one named by ParentId.
  bool AllowOnRootLevel() const override { return false; }
  TCustomFieldValueContainer& GetCustomFieldValueContainer() override { return FCustomFieldValues; }
  TACLObject& GetACL() noexcept { return FAclObject; }
  const TACLObject& GetACL() const noexcept { return FAclObject; }
  // Points at a member, so the contract keeps ownership: the pointer ends with the contract and
  // must not be deleted.
  TQuilData* GetAclObject() override { return &FAclObject; }
  // The privileges live in the access list object; GetUserPrivileges returns the same value for
  // the mapped property.
  TAccessPrivileges GetCurrentUserPrivileges() const override { return FAclObject.GetCurrentUserPrivileges(); }
  TAccessPrivileges GetUserPrivileges() const { return FAclObject.GetCurrentUserPrivileges(); }
  // Written directly.
  void SetUserPrivileges(TAccessPrivileges AValue) { FAclObject.SetCurrentUserPrivileges(AValue); }

  // Can be null while ContractTypeId is filled, because setting an id does not look up the object.
  // Test the pointer before use.
  TContractType* GetContractType() const noexcept { return FContractType.Get(); }
  void SetContractType(TContractType* AValue);
  TCompany* GetExternalContractPartner() const noexcept { return FExternalContractPartner.Get(); }
  TCompany* GetInternalContractPartner() const noexcept { return FInternalContractPartner.Get(); }
  void SetExternalContractPartner(TCompany* AValue);
  void SetInternalContractPartner(TCompany* AValue);
  // Always an edit, even with the same lines.
  void SetTags(const TStringList& AValue);

  void SetID(const std::string& AValue) override;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void WatchTags();
  void SetPartner(TRecordRef<TCompany>& ARef, std::string& AId, TCompany* AValue);

  TACLObject FAclObject{this};
  TCustomFieldValueContainer FCustomFieldValues{"Id"};
  // These three references are held in memory only; what is stored are the matching id properties.
  TRecordRef<TContractType> FContractType;
  TRecordRef<TCompany> FExternalContractPartner;
  TRecordRef<TCompany> FInternalContractPartner;
  // Declared after the collections it listens to, so the handles would go before them in any case;
  // the destructor still clears them first.
  std::vector<TSubscription> FSubscriptions;
};

class TFinance : public TQuilData {
  QUIL_RECORD(TFinance, TQuilData, ObjectMapping{}, MappedTableName{"SYS_MasterData_Finance"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY(TAcquisitionKind, AcquisitionKind, TAcquisitionKind::akPurchased, Mapping{},
                QUIL_DF("{3F7894D0-CC0B-41E2-B28C-D43DAED6271A}"));
  QUIL_PROPERTY(TCurrency, AdditionalCosts, {}, Mapping{}, QUIL_DF("{A476DA1C-5530-4FC9-BC93-F13D389A638C}"));
  QUIL_PROPERTY(std::int32_t, DepreciationPeriod, 0, Mapping{}, QUIL_DF("{95A2EE0F-8C3E-4E2D-909B-8D39292082B5}"));
  QUIL_PROPERTY(std::int32_t, Duration, 0, Mapping{}, QUIL_DF("{58D64436-A663-42D1-B8CE-137470B9958A}"));
  QUIL_PROPERTY(TCurrency, ExtensionCost, {}, Mapping{}, QUIL_DF("{BBA08EC7-46F0-44D9-8CA7-18467C00582F}"));
  QUIL_PROPERTY(TCurrency, Price, {}, Mapping{}, QUIL_DF("{4D2A5671-3199-4F4B-8A8C-9699A8BE631A}"));
  // The setter is written out to turn 0 into NoDateTime, and an empty date reaches the table as
  // NULL.
  QUIL_PROPERTY_SETTER(TDateTime, PurchaseDate, NoDateTime, AsDate, Mapping{},
                       DatabaseMapping{"PurchaseDate", {dmoSetNullIfEmpty}},
                       QUIL_DF("{05DDDC2E-621B-4FCD-849D-E9B7950E2B87}"));
  QUIL_PROPERTY(TCurrency, Rate, {}, Mapping{}, QUIL_DF("{81C26BC1-6EE1-463B-B333-9594B7A3C5D3}"));
  QUIL_PROPERTY(TCurrency, RecoveryValue, {}, Mapping{}, QUIL_DF("{AFBA4110-8E5C-4C6A-8639-AF78D5D69CD0}"));
  QUIL_PROPERTY(std::int32_t, ResponseTime, 0, Mapping{}, QUIL_DF("{145A6F7A-E97A-4D07-9AF0-8074D795C276}"));
  QUIL_PROPERTY(TResponseTimeKind, ResponseTimeKind, TResponseTimeKind::rtkDays, Mapping{},
                QUIL_DF("{2557822E-E567-4871-AE1B-4C840156C7EA}"));
  QUIL_PROPERTY_SETTER(TDateTime, WarrantyUntil, NoDateTime, AsDate, Mapping{},
                       DatabaseMapping{"WarrantyUntil", {dmoSetNullIfEmpty}},
                       QUIL_DF("{AB860C3D-BC1F-475A-A459-C12AEDB76DB4}"));

public:
  // Runs after the defaults given in the macros, so for the fields it resets the values in Clear
  // win. Change a default such as Duration 0 in both places.
  TFinance() { Clear(); }
  // Amounts, duration and response time to 0, response in days, no dates; the acquisition
  // kind and the depreciation period stay.
  void Clear();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

#undef QUIL_DF

} // namespace quil
