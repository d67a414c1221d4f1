#pragma once
// A named bundle of assets in a folder that share one contact, cost center, department and
// location. The collection record is itself the link collection of its member assets.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "core/folders/HierarchyPath.h"
#include "datamodel/assets/assets/SharedAssetProperties.h"
#include "datamodel/assets/contacts/Contacts.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"
#include "datamodel/assets/masterdata/MasterDataTree.h"

namespace quil {

// One member asset of a collection.
class TAssetCollectionLink : public TLinkItem {
  QUIL_RECORD(TAssetCollectionLink, TLinkItem, ObjectMapping{}, MappedTableName{"VW_SYS_Assets_Collections_Links"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"AssetId"});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"CollectionId"},
                          DatabaseMapping{"CollectionId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, TypePath, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TAssetCollection : public TLinkCollection, public ISharedAssetProperties, public IDisplayCaption {
  QUIL_RECORD(TAssetCollection, TLinkCollection, ObjectMapping{}, MappedTableName{"VW_Sys_Assets_Collections"},
              MappedWriteTableName{"Sys_Assets_Collections"}, Implements<IDisplayCaption>{},
              Implements<ISharedAssetProperties>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FolderId"}, DatabaseMapping{"FolderId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(std::string, InventoryNumber, {}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, AssetCount, Mapping{}, DatabaseMapping{"AssetCount", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, FullPath, Mapping{"Path"});
  QUIL_PROPERTY_SETTER(std::string, ContactId, {}, Mapping{}, DatabaseMapping{"ContactId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_SETTER(std::string, LocationId, {}, Mapping{}, DatabaseMapping{"LocationId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_SETTER(std::string, DepartmentId, {}, Mapping{}, DatabaseMapping{"DepartmentId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_SETTER(std::string, CostCenterId, {}, Mapping{}, DatabaseMapping{"CostCenterId", {dmoSetNullIfEmpty}});

public:
  TAssetCollection();
  ~TAssetCollection() override;

  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiAssetCollection; }
  std::string GetDisplayCaption() const override { return GetFullPath(); }
  TPropertyChangedNotifier& OnPropertyChanged() noexcept { return FOnPropertyChanged; }

  // The folder path joined with the name; setting it takes the folder path from it.
  std::string GetFullPath() const { return FHierarchyPath.GetFullPath(); }
  void SetFullPath(const std::string& AValue) { FHierarchyPath.SetFullPath(AValue); }
  IHierarchyPath& GetHierarchyPath() noexcept { return FHierarchyPath; }
  // A changed count is news for listeners, not an edit of the collection.
  std::int32_t GetAssetCount() const { return FAssetCountObj.GetAssetCount(); }
  void SetAssetCount(std::int32_t AValue) { FAssetCountObj.SetAssetCount(AValue); }
  IAssetCount& GetAssetCountObj() noexcept { return FAssetCountObj; }

  // Not owned; none once the target is gone.
  TContact* GetContact() const override { return FContact.Get(); }
  TCostCenter* GetCostCenter() const override { return FCostCenter.Get(); }
  TDepartment* GetDepartment() const override { return FDepartment.Get(); }
  TLocation* GetLocation() const override { return FLocation.Get(); }
  // Only for another contact; raises "Contact" unless an update is pending.
  void SetContact(TContact* AValue) override;
  // These always run the ID setter, even for the held reference.
  void SetCostCenter(TCostCenter* AValue) override;
  void SetDepartment(TDepartment* AValue) override;
  void SetLocation(TLocation* AValue) override;

  void AssignSharedProperties(const ISharedAssetProperties& ASource, bool ATriggerEvents) {
    FSharedPropertiesCopier.AssignSharedProperties(ASource, ATriggerEvents);
  }
  // Every member link is marked edited, so that the shared assignment is written for each
  // member asset; not while an update is pending.
  void ModifyAllLinks();

  // Fields and references are stored directly: no link is marked and nobody is notified.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void SetSharedId(std::string& AField, const std::string& AValue);

  TAssetCount FAssetCountObj{*this};
  THierarchyPath FHierarchyPath{*this, true};
  TAssignSharedAssetProperties FSharedPropertiesCopier{*this, *this};
  TRecordRef<TLocation> FLocation;
  TRecordRef<TDepartment> FDepartment;
  TRecordRef<TContact> FContact;
  TRecordRef<TCostCenter> FCostCenter;
  TPropertyChangedNotifier FOnPropertyChanged;
};

} // namespace quil
