/*
 * Maps companies and their contact links to database tables and views, and supplies the link
 * classes that the tree records in MasterDataTree.h use too. A company owns one collection for
 * responsible contacts and one for members. Each collection is given its link class at
 * construction, and that class names the table or view behind the rows. A link row is identified
 * by contact and owner together. Companies cannot be copied as objects, so their contents travel
 * through Assign and are compared with IsStateEqualTo.
 */
#pragma once
// Companies with their responsible and member contacts, and links whose target may be any
// master-data record.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/QuilItemKind.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"

namespace quil {

// mdContact is also the kind a TMasterDataLinkItem has until another one is set.
QUIL_ENUM(TMasterDataKind, std::uint8_t, mdContact, mdCompany, mdCostCenter, mdDepartment, mdContract, mdLocation);
using TMasterDataKinds = EnumSet<TMasterDataKind>;
// A new TLocation is an lkLocation. lkBuilding is the one kind that keeps its address when the
// kind changes outside an update.
QUIL_ENUM(TLocationKind, std::uint8_t, lkLocation, lkBuilding, lkRoom);
using TLocationKinds = EnumSet<TLocationKind>;
// TCompany stores these as a set, so one company can be vendor and manufacturer at once.
// okUndefined has no getter or setter of its own there.
QUIL_ENUM(TCompanyKind, std::uint8_t, okUndefined, okVendor, okServicePartner, okManufacturer);
using TCompanyKinds = EnumSet<TCompanyKind>;
QUIL_ENUM(TManufacturerOrigin, std::uint8_t, moMasterData, moComparexCatalog);
using TManufacturerOrigins = EnumSet<TManufacturerOrigin>;

// The text the console shows for a record.
class IDisplayCaption {
public:
  static constexpr std::string_view IID = "{80578187-A4C0-4410-A7C5-31591714CF8B}";
  virtual ~IDisplayCaption() = default;
  // Tree records implement this by returning their full path, so records with equal names under
  // different parents can be told apart.
  virtual std::string GetDisplayCaption() const = 0;
};

TMasterDataKind GetMasterDataKind(const TQuilData& AItem);
TQuilItemKind GetQuilItemKindFromMasterDataKind(TMasterDataKind AKind);

// A contact responsible for a master-data record, with the contact's role.
class TContactLink : public TLinkItem {
  // No table is named here; the classes made by QUIL_CONTACT_LINK add one for each type of owner.
  QUIL_RECORD(TContactLink, TLinkItem, ObjectMapping{});
  // Declared once for the four contact link classes. Member links derive from TLinkItem directly
  // and therefore carry no responsibility.
  QUIL_PROPERTY(std::string, Responsibility, {}, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Defines a contact link class for one type of owner. The inherited ID is stored as ContactId and
// the inherited ParentId in the column OWNERKEY; both are key fields, so the same contact can be
// linked to many owners but is one row per owner. The body ends without a semicolon, which the
// line using the macro has to supply.
#define QUIL_CONTACT_LINK(CLASS, TABLE, OWNERKEY)                                                                      \
  class CLASS : public TContactLink {                                                                                  \
    QUIL_RECORD(CLASS, TContactLink, ObjectMapping{}, MappedTableName{TABLE});                                         \
    QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ContactId"},                                                     \
                            DatabaseMapping{"ContactId", {TDatabaseMappingOption::dmoKeyField}});                      \
    QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{OWNERKEY},                                                  \
                            DatabaseMapping{OWNERKEY, {TDatabaseMappingOption::dmoKeyField}});                         \
  }
// Same key pair as QUIL_CONTACT_LINK, but the rows come from a view and both columns are marked
// read-only, so membership is loaded through these classes and not written back by them.
#define QUIL_MEMBER_LINK(CLASS, VIEW, OWNERKEY)                                                                        \
  class CLASS : public TLinkItem {                                                                                     \
    QUIL_RECORD(CLASS, TLinkItem, ObjectMapping{}, MappedTableName{VIEW});                                             \
    QUIL_PROPERTY_ACCESSORS(                                                                                           \
        std::string, ID, Mapping{"ContactId"},                                                                         \
        DatabaseMapping{"ContactId", {TDatabaseMappingOption::dmoKeyField, TDatabaseMappingOption::dmoReadOnly}});     \
    QUIL_PROPERTY_ACCESSORS(                                                                                           \
        std::string, ParentId, Mapping{OWNERKEY},                                                                      \
        DatabaseMapping{OWNERKEY, {TDatabaseMappingOption::dmoKeyField, TDatabaseMappingOption::dmoReadOnly}});        \
  }

// For example, a department's contact is the row with its ContactId and DepartmentId in
// SYS_MasterData_Department_Contacts. The strings are database names and have to change together
// with the schema.
QUIL_CONTACT_LINK(TDepartmentContactLink, "SYS_MasterData_Department_Contacts", "DepartmentId");
QUIL_CONTACT_LINK(TCostCenterContactLink, "SYS_MasterData_CostCenter_Contacts", "CostCenterId");
QUIL_CONTACT_LINK(TCompanyContactLink, "SYS_MasterData_Company_Contacts", "CompanyId");
QUIL_CONTACT_LINK(TLocationContactLink, "SYS_MasterData_Location_Contacts", "LocationId");
QUIL_MEMBER_LINK(TDepartmentMemberLink, "VW_SYS_MasterData_Departments_Members", "DepartmentId");
QUIL_MEMBER_LINK(TCostCenterMemberLink, "VW_SYS_MasterData_CostCenters_Members", "CostCenterId");
QUIL_MEMBER_LINK(TCompanyMemberLink, "VW_SYS_MasterData_Companies_Members", "CompanyId");
QUIL_MEMBER_LINK(TLocationMemberLink, "VW_SYS_MasterData_Locations_Members", "LocationId");
#undef QUIL_CONTACT_LINK
#undef QUIL_MEMBER_LINK

// A flat record: it derives from TQuilData directly and has neither parent nor path. It names a
// single table, whereas the tree records pair a view with a separate write table.
class TCompany : public TQuilData {
  QUIL_RECORD(TCompany, TQuilData, ObjectMapping{}, MappedTableName{"SYS_MasterData_Companies"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  // A property may carry several display field attributes, one per identifier; Name has five.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{},
                          DisplayFieldMappingAttribute{"{93AE01F7-09BF-4F22-8EA4-B27D0727CA29}"},
                          DisplayFieldMappingAttribute{"{A05315BE-6190-4800-BDAD-6FF7A2480284}"},
                          DisplayFieldMappingAttribute{"{45A7C6B6-E5DE-4503-A68C-D8153E762618}"},
                          DisplayFieldMappingAttribute{"{7757BCAB-5FF0-4248-AB42-B92D22AA4724}"},
                          DisplayFieldMappingAttribute{"{F2707AE8-E076-4F4C-8DF1-E06D7498368A}"});
  QUIL_PROPERTY(std::string, PostalCode, {}, Mapping{},
                DisplayFieldMappingAttribute{"{F7FFF102-1270-49DD-B301-4FCCA083123A}"});
  QUIL_PROPERTY(std::string, Street, {}, Mapping{},
                DisplayFieldMappingAttribute{"{45E51864-B048-45C5-8E00-00E85E0294A1}"});
  QUIL_PROPERTY(std::string, City, {}, Mapping{},
                DisplayFieldMappingAttribute{"{C2F0645D-AE3A-4414-B3CD-15EE27A91682}"});
  QUIL_PROPERTY(std::string, Country, {}, Mapping{},
                DisplayFieldMappingAttribute{"{96A02EDB-4E5C-4622-8903-134B764FDAA2}"});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(std::string, CustomerId, {}, Mapping{},
                DisplayFieldMappingAttribute{"{0B59638C-F562-485B-91E8-3054BB0122CE}"},
                DisplayFieldMappingAttribute{"{B4706C74-6085-4203-9B87-26192777A767}"},
                DisplayFieldMappingAttribute{"{3FDF65A0-3E28-4835-82A7-4F8281888E3C}"},
                DisplayFieldMappingAttribute{"{5AFAA253-4D35-4910-9DEC-78AE7888C543}"},
                DisplayFieldMappingAttribute{"{7D1021FD-EFC1-4A15-835B-3922F7A9124C}"});
  // Starts as the empty set, in which case GetIsVendor, GetIsServicePartner and GetIsManufacturer
  // all return false.
  QUIL_PROPERTY(TCompanyKinds, CompanyKinds, {}, Mapping{});
  // The class info ties this collection to TCompanyContactLink; passing another link class would
  // point it at another owner's table.
  QUIL_OBJECT(TLinkCollection, ContactLinkCollection, (TCompanyContactLink::StaticClassInfo()), SerializationMapping{});
  QUIL_OBJECT(TLinkCollection, MemberLinkCollection, (TCompanyMemberLink::StaticClassInfo()), SerializationMapping{});

public:
  TCompany();
  // The subscriptions below belong to this one object, so copying is ruled out and Assign takes
  // over the contents instead.
  TCompany(const TCompany&) = delete;
  TCompany& operator=(const TCompany&) = delete;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiCompany; }
  bool GetIsVendor() const { return FCompanyKinds.Contains(TCompanyKind::okVendor); }
  bool GetIsServicePartner() const { return FCompanyKinds.Contains(TCompanyKind::okServicePartner); }
  bool GetIsManufacturer() const { return FCompanyKinds.Contains(TCompanyKind::okManufacturer); }
  // The three setters differ only in the kind they hand to SetKind, which keeps the handling of a
  // kind change in one place.
  void SetIsVendor(bool AValue) { SetKind(TCompanyKind::okVendor, AValue); }
  void SetIsServicePartner(bool AValue) { SetKind(TCompanyKind::okServicePartner, AValue); }
  void SetIsManufacturer(bool AValue) { SetKind(TCompanyKind::okManufacturer, AValue); }
  void SetID(const std::string& AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void SetKind(TCompanyKind AKind, bool AValue);
  // Kept as members so that the subscriptions last as long as the company does.
  TSubscription FContactLinksSubscription;
  TSubscription FMemberLinksSubscription;
};

class TMasterDataLinkItem : public TLinkItem {
  QUIL_RECORD(TMasterDataLinkItem, TLinkItem, ObjectMapping{});
  // Mapped as a field of the link itself, so the kind of the target is stored along with the link.
  QUIL_PROPERTY(TMasterDataKind, MasterDataKind, TMasterDataKind::mdContact, Mapping{});

public:
  void SetTargetItem(TQuilData* AValue) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
