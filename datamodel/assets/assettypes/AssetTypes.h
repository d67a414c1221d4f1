#pragma once
// Asset types: a tree of types, each saying which fields an asset of the type shows (the
// eleven basic fields and any custom fields, each with its setting) and naming the number
// profile from which inventory numbers of new assets are drawn.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "core/folders/HierarchyPath.h"
#include "core/security/AclObject.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "datamodel/assets/masterdata/MasterDataTree.h"
#include "datamodel/deployment/queries/QueryTypes.h"
#include "platform/rtl/Variant.h"

namespace quil {

// The setting of one field for one asset type. Its ID is derived from the field and the type.
class TAssetFieldSetting : public TQuilData {
  QUIL_RECORD(TAssetFieldSetting, TQuilData, ObjectMapping{}, MappedTableName{"Sys_Assets_Types_FieldSettings"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ID"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_SETTER(std::string, FieldID, {}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"AssetTypeID"});
  QUIL_PROPERTY(bool, IsMandatory, false, Mapping{});
  // Persisted as its text; an empty text is no default.
  QUIL_PROPERTY_VIA(std::string, DefaultValue, GetDefaultValueText, SetDefaultValueText, Mapping{});
  QUIL_PROPERTY(std::int32_t, Priority, 0, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, DisplayValue, {});
  QUIL_PROPERTY(TQueryFieldType, FieldType, TQueryFieldType::qfString, Direct);

public:
  // The GUID form of the field ID followed directly by the asset type ID.
  static std::string CalculateId(const std::string& AFieldId, const std::string& AParentId);
  void RecalculateID() { SetID(CalculateId(FFieldID, GetParentId())); }
  void SetParentId(const std::string& AValue) override;

  const TVariant& GetDefaultValue() const noexcept { return FDefaultValue; }
  void SetDefaultValue(const TVariant& AValue);
  std::string GetDefaultValueText() const;
  void SetDefaultValueText(const std::string& AValue);

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TVariant FDefaultValue;
};

using TAssetFieldSettingList = TObjectList<TAssetFieldSetting>;

// A number range for generated numbers.
class TNumberProfile : public TQuilData {
  QUIL_RECORD(TNumberProfile, TQuilData, ObjectMapping{}, MappedTableName{"SYS_NumberProfiles"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::int64_t, RangeStart, 1, Mapping{});
  QUIL_PROPERTY(std::int64_t, RangeEnd, 2000000, Mapping{});
  QUIL_PROPERTY(std::int32_t, DigitCount, 7, Mapping{});
  QUIL_PROPERTY(std::string, NumberPrefix, {}, Mapping{});
  QUIL_PROPERTY(std::string, NumberSuffix, {}, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, ItemKind, TQuilItemKind::aiNone, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, LastUsedValue, 0, Direct, Mapping{}, DatabaseMapping{"LastUsedValue", {dmoReadOnly}});

public:
  std::string GetImageName() const override { return "Ico_NumberProfile"; }
  // Everything empty or 0, then no edit state.
  void Clear();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The number profile of asset inventory numbers.
class TAssetInventoryNumberProfile : public TNumberProfile {
  QUIL_RECORD(TAssetInventoryNumberProfile, TNumberProfile, ObjectMapping{}, MappedTableName{"SYS_NumberProfiles"});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiAsset; }
};

// The basic fields, in the order of their named properties.
QUIL_ENUM(TAssetBasicField, std::uint8_t, bfLocation, bfManufacturer, bfVendor, bfServicePartner, bfDepartment,
          bfCostCenter, bfContact, bfInventoryNumber, bfModel, bfSerialNumber, bfContract);
inline constexpr int AssetBasicFieldCount = 11;
// The fixed field GUID of a basic field.
const std::string& AssetBasicFieldId(TAssetBasicField AField);

// Its document names every list by its property: both setting lists, and the access list's
// users and groups, hold items of one class each.
class TAssetType : public TQuilHierarchyData, public IHierarchyPath, public IDisplayCaption, public ISerializable {
  QUIL_RECORD(TAssetType, TQuilHierarchyData, ObjectMapping{}, MappedTableName{"VW_SYS_Assets_Types"},
              MappedWriteTableName{"SYS_Assets_Types"}, Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"ParentId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, IconId, {}, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(std::string, NumberProfileId, {}, Mapping{}, DatabaseMapping{"NumberProfileId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, NumberProfileName, {}, Mapping{}, DatabaseMapping{"NumberProfileName", {dmoReadOnly}});
  QUIL_OBJECT(TAssetFieldSettingList, BasicFields, (true), SerializationMapping{});
  QUIL_OBJECT(TAssetFieldSettingList, CustomFields, (true), SerializationMapping{});
  QUIL_PROPERTY_GETTER(std::string, Path);
  QUIL_PROPERTY_ACCESSORS(std::string, FullPath, Mapping{"Path"});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, AssetCount, Mapping{}, DatabaseMapping{"AssetCount", {dmoReadOnly}});
  QUIL_OBJECT(TACLObject, AclObject, (this), SerializationMapping{});
  QUIL_PROPERTY(bool, IsNewImportedType, false, Direct);

public:
  TAssetType();
  ~TAssetType() override;

  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiAssetType; }

  // Not owned; none once the profile is gone.
  TNumberProfile* GetNumberProfile() const noexcept { return FNumberProfile.Get(); }
  // Takes the profile's ID and name (empties them for none) and marks the type edited.
  void SetNumberProfile(TNumberProfile* AValue);
  // The basic setting of that field, or none.
  TAssetFieldSetting* GetBasicField(TAssetBasicField AField) const noexcept {
    return FNamedFields[static_cast<std::size_t>(AField)].Get();
  }
  TAssetFieldSetting* GetLocationField() const noexcept { return GetBasicField(TAssetBasicField::bfLocation); }
  TAssetFieldSetting* GetManufacturerField() const noexcept { return GetBasicField(TAssetBasicField::bfManufacturer); }
  TAssetFieldSetting* GetVendorField() const noexcept { return GetBasicField(TAssetBasicField::bfVendor); }
  TAssetFieldSetting* GetServicePartnerField() const noexcept {
    return GetBasicField(TAssetBasicField::bfServicePartner);
  }
  TAssetFieldSetting* GetDepartmentField() const noexcept { return GetBasicField(TAssetBasicField::bfDepartment); }
  TAssetFieldSetting* GetCostCenterField() const noexcept { return GetBasicField(TAssetBasicField::bfCostCenter); }
  TAssetFieldSetting* GetContactField() const noexcept { return GetBasicField(TAssetBasicField::bfContact); }
  TAssetFieldSetting* GetInventoryNumberField() const noexcept {
    return GetBasicField(TAssetBasicField::bfInventoryNumber);
  }
  TAssetFieldSetting* GetModelField() const noexcept { return GetBasicField(TAssetBasicField::bfModel); }
  TAssetFieldSetting* GetSerialNumberField() const noexcept { return GetBasicField(TAssetBasicField::bfSerialNumber); }
  TAssetFieldSetting* GetContractField() const noexcept { return GetBasicField(TAssetBasicField::bfContract); }
  // A custom setting that is not deleted has exactly this field ID.
  bool HasCustomField(const std::string& AFieldId) const;

  IAssetCount& GetAssetCountObj() noexcept { return FAssetCountObj; }
  std::int32_t GetAssetCount() const { return FAssetCountObj.GetAssetCount(); }
  void SetAssetCount(std::int32_t AValue) { FAssetCountObj.SetAssetCount(AValue); }
  void ParentChanged(IHierarchyPath* AParent) override { FHierarchyPath.ParentChanged(AParent); }
  std::string GetPath() const override { return FHierarchyPath.GetPath(); }
  std::string GetFullPath() const override { return FHierarchyPath.GetFullPath(); }
  bool GetActive() const override { return FHierarchyPath.GetActive(); }
  void SetActive(bool AValue) override { FHierarchyPath.SetActive(AValue); }
  void SetPath(const std::string& AValue) override { FHierarchyPath.SetPath(AValue); }
  void SetFullPath(const std::string& AValue) override { FHierarchyPath.SetFullPath(AValue); }
  std::string GetDisplayCaption() const override { return GetFullPath(); }
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

  // The settings follow: their IDs are recalculated for the new type ID.
  void SetID(const std::string& AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  // Ends the editing pass of the type and its settings; deleted settings leave the lists.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void BasicFieldsChanged(TObject* AItem, TCollectionChangedAction AAction);
  void CustomFieldsChanged(TObject* AItem, TCollectionChangedAction AAction);
  void Subscribe(TAssetFieldSetting& ASetting);

  THierarchyPath FHierarchyPath{*this, true};
  TAssetCount FAssetCountObj{*this};
  TRecordRef<TNumberProfile> FNumberProfile;
  std::array<TRecordRef<TAssetFieldSetting>, AssetBasicFieldCount> FNamedFields;
  TSubscription FBasicFieldsSubscription;
  TSubscription FCustomFieldsSubscription;
  std::unordered_map<const TObject*, TSubscription> FSettingSubscriptions;
};

} // namespace quil
