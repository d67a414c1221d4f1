#pragma once
// Links from one asset to another (a component installed in a machine, a device that belongs
// to another), the collection of an asset's outgoing links, links of helpdesk tickets to
// assets, and the node that groups asset links in trees.

#include <string>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"

namespace quil {

class TAsset;

class TAssetLink : public TLinkItem {
  QUIL_RECORD(TAssetLink, TLinkItem, ObjectMapping{}, MappedTableName{"VW_SYS_Assets_AssetLinks"},
              MappedWriteTableName{"SYS_Assets_AssetLinks"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"TargetAssetId"}, DatabaseMapping{"TargetAssetId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"OwnerAssetId"},
                          DatabaseMapping{"OwnerAssetId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"TargetAssetName"},
                          DatabaseMapping{"TargetAssetName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, TargetAssetTypePath, {}, Mapping{}, DatabaseMapping{"TargetAssetTypePath", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, TargetAssetInventoryNumber, {}, Mapping{},
                DatabaseMapping{"TargetAssetInventoryNumber", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, TargetAssetTypeIconId, {}, Mapping{},
                DatabaseMapping{"TargetAssetTypeIconId", {dmoReadOnly}});
  QUIL_PROPERTY(TAssetLinkKind, LinkKind, TAssetLinkKind::lkInstalledIn, Mapping{});

public:
  // The asset whose link this is; not owned, none once it is gone.
  TAsset* GetOwnerAsset() const noexcept;
  void SetOwnerAsset(TAsset* AValue);
  bool GetIsSkippedInValidation() const noexcept { return FIsSkippedInValidation; }
  void SetIsSkippedInValidation(bool AValue) noexcept { FIsSkippedInValidation = AValue; }

  // The owner asset and the skip flag stay.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TRecordRef<TAsset> FOwnerAsset;
  bool FIsSkippedInValidation = false;
};

// Every link in it has the collection's owner asset as its own.
class TAssetLinkCollection : public TLinkCollection {
  QUIL_RECORD(TAssetLinkCollection, TLinkCollection, ObjectMapping{});

public:
  TAssetLinkCollection();
  ~TAssetLinkCollection() override;

  // Not owned; none once it is gone.
  TAsset* GetOwnerAsset() const noexcept;
  void SetOwnerAsset(TAsset* AValue);
  TAssetLink* LinkAt(std::size_t AIndex) const { return dynamic_cast<TAssetLink*>(FLinks[AIndex]); }

  using TLinkCollection::AddTargetItemId;
  // A new or revived link has the owner asset before the caller's Init runs.
  TLinkItem* AddTargetItemId(const std::string& ATargetItemId, const TClassInfo* ALinkItemClass,
                             const TInitItemProc& AInit = nullptr) override;
  void Assign(const TObject& ASource) override;

private:
  void SetOwnerOfLinks();

  TRecordRef<TAsset> FOwnerAsset;
  TSubscription FOwnerSubscription;
};

// A helpdesk ticket linked to an asset.
class TTicketAssetLink : public TLinkItem {
  QUIL_RECORD(TTicketAssetLink, TLinkItem, ObjectMapping{}, MappedTableName{"SYS_HD_Tickets_Assets"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"AssetId"}, DatabaseMapping{"AssetID", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"TicketID", {dmoKeyField}});
};

// Groups asset links in trees; it has no members of its own.
class TAssetLinkGroup : public TQuilHierarchyData {
  QUIL_RECORD(TAssetLinkGroup, TQuilHierarchyData);
};

} // namespace quil
