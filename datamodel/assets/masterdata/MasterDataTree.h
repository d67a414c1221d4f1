/*
 * Gives departments, cost centers and locations a common base that joins a hierarchy path, an
 * asset count and two contact link collections in one record. The base forwards path and count
 * calls to helper objects that refer back to it, and the concrete classes choose the link classes
 * and attach the database mappings. Data is read from a view and written to a table, with the
 * asset count marked read-only. The base does not copy path, count or links by itself, so each
 * concrete Assign has to do it.
 */
#pragma once
// Departments, cost centers and locations: trees of master data with a path, the number of
// assets assigned to them, and their responsible and member contacts.

#include <cstdint>
#include <memory>
#include <string>

#include "core/folders/HierarchyPath.h"
#include "datamodel/assets/masterdata/MasterData.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"

namespace quil {

// Lets a caller read and set the count of a tree record without knowing the record's class.
class IAssetCount {
public:
  static constexpr std::string_view IID = "{7ED7AC18-D830-4454-96F2-53C9FA4B0CE7}";
  virtual ~IAssetCount() = default;
  virtual std::int32_t GetAssetCount() const = 0;
  virtual void SetAssetCount(std::int32_t AValue) = 0;
};

// A changed count is news for the owner's listeners but no edit of the owner.
class TAssetCount : public IAssetCount {
public:
  // Only the reference is stored here. This matters because the owner is still under construction
  // when it creates its counter.
  explicit TAssetCount(TQuilData& AOwner) : FOwner(AOwner) {}
  std::int32_t GetAssetCount() const override { return FAssetCount; }
  void SetAssetCount(std::int32_t AValue) override;

private:
  // The owner holds this object as a member, so the reference cannot outlive the record.
  TQuilData& FOwner;
  std::int32_t FAssetCount = 0;
};

// Common base of the three tree records. It implements the path interface by delegation and leaves
// GetQuilItemKind, Assign and the table mappings to the concrete classes.
class TMasterDataTreeItem : public TQuilHierarchyData, public IHierarchyPath, public IDisplayCaption {
  QUIL_RECORD(TMasterDataTreeItem, TQuilHierarchyData);

public:
  // The two classes decide which tables or views the links belong to, so a subclass has to pass
  // the pair made for its own type of owner.
  TMasterDataTreeItem(const TClassInfo& AContactLinkClass, const TClassInfo& AMemberLinkClass);
  // The path helper, the counter and the change handlers all refer to this very object. A
  // member-wise copy would leave them tied to the source.
  TMasterDataTreeItem(const TMasterDataTreeItem&) = delete;
  TMasterDataTreeItem& operator=(const TMasterDataTreeItem&) = delete;

  TLinkCollection& GetContactLinkCollection() noexcept { return FContactLinks; }
  const TLinkCollection& GetContactLinkCollection() const noexcept { return FContactLinks; }
  TLinkCollection& GetMemberLinkCollection() noexcept { return FMemberLinks; }
  const TLinkCollection& GetMemberLinkCollection() const noexcept { return FMemberLinks; }
  // Exposes the helper through its interface; setting the count here has the same effect as
  // SetAssetCount on the record.
  IAssetCount& GetAssetCountObj() noexcept { return FAssetCountObj; }
  std::int32_t GetAssetCount() const { return FAssetCountObj.GetAssetCount(); }
  void SetAssetCount(std::int32_t AValue) { FAssetCountObj.SetAssetCount(AValue); }

  // This and the path methods below hand over to FHierarchyPath, so the path state lives in one
  // place.
  void ParentChanged(IHierarchyPath* AParent) override { FHierarchyPath.ParentChanged(AParent); }
  std::string GetPath() const override { return FHierarchyPath.GetPath(); }
  std::string GetFullPath() const override { return FHierarchyPath.GetFullPath(); }
  bool GetActive() const override { return FHierarchyPath.GetActive(); }
  void SetActive(bool AValue) override { FHierarchyPath.SetActive(AValue); }
  void SetPath(const std::string& AValue) override { FHierarchyPath.SetPath(AValue); }
  void SetFullPath(const std::string& AValue) override { FHierarchyPath.SetFullPath(AValue); }
  std::string GetDisplayCaption() const override { return GetFullPath(); }

  // Has to reach the link collections as well, which carry the same ID.
  void SetID(const std::string& AValue) override;
  // Every call needs its EndUpdate, since both also open and close the update of the two link
  // collections.
  void BeginUpdate() override;
  void EndUpdate() override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // Copies the text through the setter and not the helper object, which stays bound to its own
  // record.
  void AssignFullPath(const TMasterDataTreeItem& ASource) { SetFullPath(ASource.GetFullPath()); }
  // Copies the contents of both collections. The collections themselves, with their owner and
  // subscriptions, stay in place.
  void AssignLinks(const TMasterDataTreeItem& ASource);

private:
  // The collections are declared before the subscriptions. Members are destroyed in reverse order,
  // so the subscriptions go first, while the collections still exist.
  TLinkCollection FContactLinks;
  TLinkCollection FMemberLinks;
  THierarchyPath FHierarchyPath{*this, true};
  TAssetCount FAssetCountObj{*this};
  TSubscription FContactLinksSubscription;
  TSubscription FMemberLinksSubscription;
};

// Defines a complete tree record for one type of organisation unit. ID, ParentId, Name and
// AssetCount use inherited accessors and are declared again only to attach the mappings of this
// class. An empty ParentId or path is written as NULL, so a unit without a parent does not store
// an empty string. Assign copies the inherited part from any source and the rest only from the
// same class. A property added here also needs its line in Assign.
#define QUIL_ORGANISATION_UNIT(CLASS, VIEW, TABLE, KIND, CONTACTLINK, MEMBERLINK, NAMEFIELD1, NAMEFIELD2,              \
                               ABBREVIATIONFIELD)                                                                      \
  class CLASS : public TMasterDataTreeItem {                                                                           \
    QUIL_RECORD(CLASS, TMasterDataTreeItem, ObjectMapping{}, MappedTableName{VIEW}, MappedWriteTableName{TABLE});      \
    QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"},                                                            \
                            DatabaseMapping{"Id", {TDatabaseMappingOption::dmoKeyField}});                             \
    QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{},                                                          \
                            DatabaseMapping{"ParentId", {TDatabaseMappingOption::dmoSetNullIfEmpty}});                 \
    QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DisplayFieldMappingAttribute{NAMEFIELD1},                    \
                            DisplayFieldMappingAttribute{NAMEFIELD2});                                                 \
    QUIL_PROPERTY(std::string, Abbreviation, {}, Mapping{}, DisplayFieldMappingAttribute{ABBREVIATIONFIELD});          \
    QUIL_PROPERTY(std::string, Description, {}, Mapping{});                                                            \
    QUIL_PROPERTY_GETTER(std::string, Path);                                                                           \
    QUIL_PROPERTY_ACCESSORS(std::string, FullPath, Mapping{"Path"},                                                    \
                            DatabaseMapping{"Path", {TDatabaseMappingOption::dmoSetNullIfEmpty}});                     \
    QUIL_OBJECT_VIA(TLinkCollection, ContactLinkCollection, GetContactLinkCollection, SerializationMapping{});         \
    QUIL_OBJECT_VIA(TLinkCollection, MemberLinkCollection, GetMemberLinkCollection, SerializationMapping{});           \
    QUIL_PROPERTY_ACCESSORS(std::int32_t, AssetCount, Mapping{},                                                       \
                            DatabaseMapping{"AssetCount", {TDatabaseMappingOption::dmoReadOnly}});                     \
                                                                                                                       \
  public:                                                                                                              \
    CLASS() : TMasterDataTreeItem(CONTACTLINK::StaticClassInfo(), MEMBERLINK::StaticClassInfo()) {}                    \
    TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::KIND; }                                     \
    void Assign(const TObject& ASource) override {                                                                     \
      if (&ASource == this)                                                                                            \
        return;                                                                                                        \
      inherited::Assign(ASource);                                                                                      \
      if (auto source = dynamic_cast<const CLASS*>(&ASource)) {                                                        \
        FAbbreviation = source->FAbbreviation;                                                                         \
        FDescription = source->FDescription;                                                                           \
        AssignFullPath(*source);                                                                                       \
        SetAssetCount(source->GetAssetCount());                                                                        \
        AssignLinks(*source);                                                                                          \
      }                                                                                                                \
    }                                                                                                                  \
    bool IsStateEqualTo(const TQuilData& AObj) const override {                                                        \
      auto other = dynamic_cast<const CLASS*>(&AObj);                                                                  \
      return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);                                  \
    }                                                                                                                  \
  }

// Reads from the view and writes to the table. Both link classes use DepartmentId as the owner's
// key.
QUIL_ORGANISATION_UNIT(TDepartment, "VW_SYS_MasterData_Departments", "SYS_MasterData_Departments", aiDepartment,
                       TDepartmentContactLink, TDepartmentMemberLink, "{B1B5499B-27D8-4D17-A9D6-EF627508A49E}",
                       "{4389585F-61FE-43D3-9910-E942973F21E5}", "{5A34B234-59FD-4E25-B11C-0BDB20101346}");
// Same shape as TDepartment; the differences are the database names, item kind, link classes and
// display field identifiers.
QUIL_ORGANISATION_UNIT(TCostCenter, "VW_SYS_MasterData_CostCenters", "SYS_MasterData_CostCenters", aiCostCenter,
                       TCostCenterContactLink, TCostCenterMemberLink, "{F7BD89F9-DF51-4997-B6DD-45B352A480A6}",
                       "{94914924-361D-4C0A-8728-970231A2C739}", "{C2BB8471-0D55-4D19-A19C-6C97875131D4}");
#undef QUIL_ORGANISATION_UNIT

// Written out without the macro: a location has an address, a kind and a sub-location flag, but no
// abbreviation.
class TLocation : public TMasterDataTreeItem {
  QUIL_RECORD(TLocation, TMasterDataTreeItem, ObjectMapping{}, MappedTableName{"VW_SYS_MasterData_Locations"},
              MappedWriteTableName{"SYS_MasterData_Locations"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  // A top-level location has an empty ParentId, which reaches the database as NULL.
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"ParentId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{},
                          DisplayFieldMappingAttribute{"{806D0A0C-01A7-4652-B4A9-6426A0B8E9FF}"},
                          DisplayFieldMappingAttribute{"{E3B969BA-E9A9-48E5-AAA0-B4C0D48A216F}"});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{}, DatabaseMapping{"Description", {dmoSetNullIfEmpty}});
  // The four address fields are written as NULL when empty. Changing a building to a room outside
  // an update clears them, so the next save stores NULL in all four columns.
  QUIL_PROPERTY(std::string, Street, {}, Mapping{}, DatabaseMapping{"Street", {dmoSetNullIfEmpty}},
                DisplayFieldMappingAttribute{"{5B1E61B4-9F4A-4812-95C5-313F22B340C6}"},
                DisplayFieldMappingAttribute{"{AEC32A34-C7B5-43B7-A87F-C5223111F597}"});
  QUIL_PROPERTY(std::string, City, {}, Mapping{}, DatabaseMapping{"City", {dmoSetNullIfEmpty}},
                DisplayFieldMappingAttribute{"{8843F187-F048-4146-9E71-727AF20A1410}"},
                DisplayFieldMappingAttribute{"{1352C245-60C6-4EF5-9A80-42391530157E}"});
  QUIL_PROPERTY(std::string, PostalCode, {}, Mapping{}, DatabaseMapping{"PostalCode", {dmoSetNullIfEmpty}},
                DisplayFieldMappingAttribute{"{E98F7FC5-BD18-44EF-A604-BBDE6BA4A3A8}"},
                DisplayFieldMappingAttribute{"{BEA936F6-4FEC-48F1-A85A-9A3A61EC6CA2}"});
  QUIL_PROPERTY(std::string, Country, {}, Mapping{}, DatabaseMapping{"Country", {dmoSetNullIfEmpty}},
                DisplayFieldMappingAttribute{"{2D438BC3-6275-4ECF-A6E3-9AA53D66398C}"},
                DisplayFieldMappingAttribute{"{B0D9BC29-A00A-4260-AC31-5F95A0804AE3}"});
  // Has a getter and no mapping; the stored path is FullPath below.
  QUIL_PROPERTY_GETTER(std::string, Path);
  // The column is called Path although the property is FullPath. Departments and cost centers also
  // pass "Path" to Mapping, while Mapping has no name here, so the declarations are not
  // interchangeable.
  QUIL_PROPERTY_ACCESSORS(std::string, FullPath, Mapping{}, DatabaseMapping{"Path", {dmoSetNullIfEmpty}});
  // The setter is written by hand because a change of kind can also clear the address. Code that
  // copies a whole location sets the field directly.
  QUIL_PROPERTY_SETTER(TLocationKind, LocationKind, TLocationKind::lkLocation, Mapping{});
  // The collections live in the base class; these two lines only make them part of this record's
  // serialization through the base getters.
  QUIL_OBJECT_VIA(TLinkCollection, ContactLinkCollection, GetContactLinkCollection, SerializationMapping{});
  QUIL_OBJECT_VIA(TLinkCollection, MemberLinkCollection, GetMemberLinkCollection, SerializationMapping{});
  // Read from the view and never written back. Setting it notifies listeners without marking the
  // location as edited.
  QUIL_PROPERTY_ACCESSORS(std::int32_t, AssetCount, Mapping{}, DatabaseMapping{"AssetCount", {dmoReadOnly}});
  // Read-only in the database as well, yet still copied by Assign so that a copy shows the same
  // state.
  QUIL_PROPERTY(bool, HasSubLocations, false, Direct, Mapping{}, DatabaseMapping{"HasSubLocations", {dmoReadOnly}});

public:
  TLocation();
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiLocation; }
  // Copies the address, kind, count, path and links in addition to the inherited part; a source
  // that is no TLocation supplies the inherited part alone.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
