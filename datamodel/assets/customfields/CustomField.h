/*
 * Describes one custom field as a record that is read from a database view and written back to the
 * table behind it. Values marked read-only, such as the parent table, the query bases and the
 * captions, come in with the view and are left out of writes. The record holds a display-field
 * child under the same ID, and the overridden setters are the points where a change to the field
 * can be passed on to that child.
 */
#pragma once
// The definition of a custom field, with the query-catalogue entry it keeps in step.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"
#include "datamodel/deployment/queries/QueryItems.h"

namespace quil {

inline constexpr const char* CCustomFieldPermissionId = "{7008B0B0-71A9-4B52-9312-71A0CBC5ABED}";

class TCustomField : public TMultiLanguageItem {
  QUIL_RECORD(TCustomField, TMultiLanguageItem, ObjectMapping{}, MappedTableName{"VW_SYS_CustomFields"},
              MappedWriteTableName{"SYS_CustomFields"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"CustomFieldId"}, DatabaseMapping{"CustomFieldId", {dmoKeyField}});
  // The child is aggregated through CustomFieldId, the key of this record, so both must carry the
  // same ID.
  QUIL_OBJECT(TDisplayFieldData, DisplayField, (), MappingAggregation{"DisplayField", "CustomFieldId", false});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"TableId"}, DatabaseMapping{"TableId", {dmoReadOnly}});
  QUIL_PROPERTY_SETTER(TCustomFieldInputMethod, InputMethod, TCustomFieldInputMethod::imCheckBox, Mapping{});
  QUIL_PROPERTY(std::int32_t, MaxLength, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, FieldHeight, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, DecimalPlaces, 0, Mapping{});
  QUIL_PROPERTY(bool, HasRange, false, Direct, Mapping{});
  // Both limits start at 0, which is also a legal limit, so HasRange has to tell whether a range
  // is set.
  QUIL_PROPERTY(double, RangeMin, 0.0, Mapping{});
  QUIL_PROPERTY(double, RangeMax, 0.0, Mapping{});
  // An empty list is stored as NULL, not as an empty string.
  QUIL_PROPERTY_SETTER(std::string, SelectableValues, {}, Mapping{},
                       DatabaseMapping{"SelectableValues", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{}, DatabaseMapping{"Description", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_SETTER(TQueryBases, QueryBases, {}, Mapping{}, DatabaseMapping{"QueryBases", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, Caption_en, Mapping{}, DatabaseMapping{"Caption_en", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, Caption_de, Mapping{}, DatabaseMapping{"Caption_de", {dmoReadOnly}});
  QUIL_PROPERTY(TDateTime, LastUpdate, 0.0, AsDateTime, Mapping{});

public:
  TCustomField();
  // A member-wise copy would duplicate the subscription, which belongs to one display field;
  // Assign carries the state over instead.
  TCustomField(const TCustomField&) = delete;
  TCustomField& operator=(const TCustomField&) = delete;

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void SetAction(TElementAction AValue) override;
  void ResetAction() override;
  void SetID(const std::string& AValue) override;
  void SetParentId(const std::string& AValue) override;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiField; }
  std::string GetDeleteFolderPermissionId() const override { return CCustomFieldPermissionId; }
  std::string GetDeleteItemPermissionId() const override { return CCustomFieldPermissionId; }

protected:
  void DoSetCaption_en(const std::string& AValue) override;
  void DoSetCaption_de(const std::string& AValue) override;

private:
  // Set while this field updates its display field, whose change event must not echo back.
  bool FSyncingDisplayField = false;
  TSubscription FDisplayFieldSubscription;
  // Only declared here, so it can be used just where its definition is visible.
  template <class F>
  void SyncDisplayField(F&& AUpdate);
};

} // namespace quil
