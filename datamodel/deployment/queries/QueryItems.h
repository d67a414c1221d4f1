/*
 * Describes what a query can be built from and what it selects. TQueryBaseData and
 * TDisplayFieldData are catalogue entries; TCustomQueryItem ties an item to its query and field by
 * ID and can also point to the catalogue entry without owning it. TQueryFieldData is a column
 * built on that base, and the filters use the same base. A catalogue field keeps its available
 * values in lists, from which lookup hashes are built to resolve a stored value to a caption in
 * the wanted language.
 */
#pragma once
// The catalogue of query bases and selectable fields, and the columns of a query.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/QuilItemKind.h"
#include "core/data/QuilLanguage.h"
#include "core/data/RecordRef.h"
#include "core/security/AclObject.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "core/validation/SortDirection.h"
#include "datamodel/deployment/queries/MultiLanguageItem.h"
#include "datamodel/deployment/queries/QueryTypes.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/Classes.h"

namespace quil {

// One query base of the catalogue; its ID is the base's identifier.
class TQueryBaseData : public TQuilData {
  QUIL_RECORD(TQueryBaseData, TQuilData, ObjectMapping{}, MappedTableName{"VW_Sys_Queries_Base"});
  using enum TDatabaseMappingOption;
  // The key of the record. The ID text and the hash code both depend on it, so it must not change
  // while the entry sits in a hashed container.
  QUIL_PROPERTY(TQueryBase, QueryBase, TQueryBase::qbClients, Mapping{"BaseId"},
                DatabaseMapping{"BaseId", {dmoKeyField}});
  QUIL_PROPERTY(std::string, TableId, {}, Mapping{}, DatabaseMapping{"TableId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, KeyFieldID, {}, Mapping{"KeyFieldId"});
  QUIL_PROPERTY(std::string, KeyFieldName, {}, Mapping{"KeyField"});
  // Read from the view but, being marked dmoReadOnly, not written back.
  QUIL_PROPERTY(std::string, BaseTableName, {}, Mapping{"TableName"}, DatabaseMapping{"TableName", {dmoReadOnly}});
  QUIL_OBJECT(TStringList, DefaultFieldIds, (), Mapping{});

public:
  const std::string& GetID() const override;
  // Does nothing, because the ID follows from QueryBase; change QueryBase to change the ID.
  void SetID(const std::string&) override {}
  bool Equals(const TObject& AObj) const override;
  // Entries that Equals calls equal must have the same QueryBase, or a hashed lookup would miss
  // them.
  std::int32_t GetHashCode() const override { return static_cast<std::int32_t>(FQueryBase); }
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Assign(const TObject& ASource) override;

private:
  // Backs the reference that GetID returns, and is mutable because GetID is const. The reference
  // is valid no longer than this object.
  mutable std::string FIdText;
};

// The tags of a field's available values, in their order.
using TValueTagList = std::vector<std::int32_t>;
using TStringHash = std::unordered_map<std::string, std::string>;

// One selectable column of the catalogue, possibly with an enumerated list of values.
class TDisplayFieldData : public TMultiLanguageItem {
  QUIL_RECORD(TDisplayFieldData, TMultiLanguageItem, ObjectMapping{}, MappedTableName{"VW_SYS_DISPLAYFIELDS"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(bool, IsAutoFill, false, Direct, Mapping{"AUTOFILLVALUES"});
  // Holds the set of bases for which this is a multi-field; IsMultiField is derived from it and
  // not stored.
  QUIL_PROPERTY(TQueryBases, MultiFieldForQueryBase, {}, Direct, Mapping{"IntIsMultiFieldForBase"});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"FieldId"}, DatabaseMapping{"FieldId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"TableID"});
  QUIL_PROPERTY(std::string, DisplayParentId, {}, Direct, Mapping{},
                DatabaseMapping{"DisplayParentId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(TQueryBases, SupportedQueryBases, {}, Direct, Mapping{"IntSupportedQueryBases"});
  QUIL_PROPERTY(TQueryFieldType, FieldType, TQueryFieldType::qfNumber, Direct, Mapping{"FIELDTYPE"});
  QUIL_PROPERTY_GETTER(bool, HasAvailableValues, Mapping{});
  // The value lists have two persisted forms: the list itself is serialized, while the database
  // holds its comma text through the accessor property that follows. Captions carry no ID of their
  // own, so position ties them to ValueIDs and ValueTags. Insert, remove or sort entries in all of
  // these lists together.
  QUIL_OBJECT(TStringList, ValueCaptions_EN, (), SerializationMapping{"DisplayValues_EN"});
  QUIL_PROPERTY_ACCESSORS(std::string, ValueCaptions_ENCommaSeparated, DatabaseMapping{"DisplayValues_EN", {}});
  QUIL_OBJECT(TStringList, ValueCaptions_DE, (), SerializationMapping{"DisplayValues_DE"});
  QUIL_PROPERTY_ACCESSORS(std::string, ValueCaptions_DECommaSeparated, DatabaseMapping{"DisplayValues_DE", {}});
  // Not a third list but another way to reach ValueCaptions_EN, so a change through either name
  // shows in both.
  QUIL_OBJECT_VIA(TStringList, ValueCaptions, EnglishValueCaptions, Mapping{});
  QUIL_OBJECT(TStringList, ValueIDs, (), SerializationMapping{"AVAILABLEVALUES"});
  QUIL_PROPERTY_ACCESSORS(std::string, ValueIDs_CommaSeparated, DatabaseMapping{"AVAILABLEVALUES", {}});
  QUIL_OBJECT(TValueTagList, ValueTags, (), SerializationMapping{});
  QUIL_PROPERTY(std::string, TableName, {}, Direct, Mapping{"TABLENAME"});
  QUIL_PROPERTY(std::string, FieldName, {}, Direct, Mapping{"FIELDNAME"});
  QUIL_PROPERTY(std::string, ForeignTable, {}, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::string, ForeignField, {}, Direct, SerializationMapping{});
  QUIL_PROPERTY(TDisplayFieldVisibilities, Visibility, {}, Direct, Mapping{});
  // The getter is virtual, so a derived class can answer differently from the stored
  // FIsForeignField.
  QUIL_PROPERTY_ACCESSORS(bool, IsForeignField, Mapping{"VIRTUAL"});
  QUIL_PROPERTY(bool, IsIndividualField, false, Direct, Mapping{}, DatabaseMapping{"IsIndividualField", {dmoReadOnly}});
  QUIL_PROPERTY(std::uint8_t, SupportedQueryBaseCount, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, FilterTableName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, FilterFieldName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, FilterJoinFieldName, {}, Direct, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Caption_en, Mapping{}, DatabaseMapping{"Caption_en", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_ACCESSORS(std::string, Caption_de, Mapping{}, DatabaseMapping{"Caption_de", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, VariableName, {}, Direct, Mapping{}, DatabaseMapping{"VariableName", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::int32_t, FloatingPrecision, 52, Direct, Mapping{});
  QUIL_PROPERTY(bool, DisplayMaxIntAsInfinity, false, Direct, Mapping{});
  QUIL_PROPERTY_GETTER(bool, IsMultiField);

public:
  // A plain member outside the property macros, so it has no mapping. No text has length -1, which
  // keeps the initial state distinct from a real length of 0.
  std::int32_t MaxCharLength = -1;

  void SetIsForeignField(bool AValue) { FIsForeignField = AValue; }

  static std::string ConvertFieldIdForConsole(std::string_view AFieldId);

  // Counts the IDs and not the captions: a field with captions but no ValueIDs reports false.
  bool GetHasAvailableValues() const { return FValueIDs.Count() > 0; }
  // In the comma text of a string list, an entry that itself holds a comma is quoted: the captions
  // Yes and No, never become Yes,"No, never". Build such texts through the list instead of joining
  // by hand.
  std::string GetValueCaptions_ENCommaSeparated() const { return FValueCaptions_EN.GetCommaText(); }
  // Replaces the list and does not itself rebuild the lookup hashes; the same holds for the German
  // captions and the IDs. Call UpdateAvailableValueHash once all lists are filled.
  void SetValueCaptions_ENCommaSeparated(const std::string& AValue) { FValueCaptions_EN.SetCommaText(AValue); }
  std::string GetValueCaptions_DECommaSeparated() const { return FValueCaptions_DE.GetCommaText(); }
  void SetValueCaptions_DECommaSeparated(const std::string& AValue) { FValueCaptions_DE.SetCommaText(AValue); }
  std::string GetValueIDs_CommaSeparated() const { return FValueIDs.GetCommaText(); }
  void SetValueIDs_CommaSeparated(const std::string& AValue) { FValueIDs.SetCommaText(AValue); }
  // Returns the English captions whatever language is in use; GetLocalizedValueCaptions is the one
  // that takes a language.
  const TStringList& GetValueCaptions() const { return FValueCaptions_EN; }
  TStringList& EnglishValueCaptions() noexcept { return FValueCaptions_EN; }

  bool IsMultiFieldForQueryBase(TQueryBase ABase) const { return FMultiFieldForQueryBase.Contains(ABase); }
  // True as soon as one base is in the set. With only qbClients in it this is true, yet
  // IsMultiFieldForQueryBase is true for qbClients alone and false for any other base.
  virtual bool GetIsMultiField() const { return !FMultiFieldForQueryBase.Empty(); }
  virtual bool GetIsForeignField() const { return FIsForeignField; }
  const TStringList& GetLocalizedValueCaptions(TQuilLanguage ALanguage) const;
  std::string ResolveAvailableFieldValue(const std::string& AValue, TQuilLanguage ALanguage) const;
  // The hashes have text keys, so a number has to become text before it can match: 3 is looked up
  // as "3".
  std::string ResolveAvailableFieldValue(std::int64_t AValue, TQuilLanguage ALanguage) const;
  // Has to run after the IDs or captions change, since the hashes are separate copies that would
  // otherwise still give the old captions.
  void UpdateAvailableValueHash();
  void ClearValues();
  const TStringHash& GetAvailableValueHash() const noexcept { return FAvailableValueHash; }
  const TStringHash& GetAvailableValueHash_DE() const noexcept { return FAvailableValueHash_DE; }

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  bool FIsForeignField = false;
  // Derived from the value lists, one hash per caption language, and not mapped, so both are built
  // again after loading.
  TStringHash FAvailableValueHash;
  TStringHash FAvailableValueHash_DE;
};

inline bool IsNotIndividualField(const TDisplayFieldData& AField) {
  return !AField.GetIsIndividualField();
}

// Common base of a query's fields and filters.
class TCustomQueryItem : public TQuilData, public ISerializable {
  QUIL_RECORD(TCustomQueryItem, TQuilData, Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  // QueryID and FieldId form the key shared by columns and filters. Filters add their own
  // FilterId, while a column adds no key field, so within a query a column is identified by its
  // FieldId.
  QUIL_PROPERTY(std::string, QueryID, {}, Direct, Mapping{}, DatabaseMapping{"QueryId", {dmoKeyField}});
  QUIL_PROPERTY(std::string, FieldId, {}, Direct, Mapping{}, DatabaseMapping{"FieldId", {dmoKeyField}});

public:
  // A catalogue entry, not owned; never persisted.
  TDisplayFieldData* GetDisplayField() const noexcept { return FDisplayField.Get(); }
  // Sets just the reference and leaves FieldId untouched, so the caller must keep the two in step.
  // The catalogue entry has to outlive its use here.
  void SetDisplayField(TDisplayFieldData* AValue) { FDisplayField = AValue; }

  virtual void DeserializeItem(TSerializer& ASerializer);
  virtual void SerializeItem(TSerializer& ASerializer);
  // The ISerializable methods only forward to the virtual item methods. Derived classes override
  // SerializeItem and DeserializeItem, as TQueryFilterData does, and both entry points then behave
  // alike.
  void Serialize(TSerializer& ASerializer) override { SerializeItem(ASerializer); }
  void Deserialize(TSerializer& ASerializer) override { DeserializeItem(ASerializer); }
  void Assign(const TObject& ASource) override;

private:
  TRecordRef<TDisplayFieldData> FDisplayField;
};

// One column of a query.
class TQueryFieldData : public TCustomQueryItem {
  QUIL_RECORD(TQueryFieldData, TCustomQueryItem, ObjectMapping{}, MappedTableName{"SYS_Queries_Fields"});
  QUIL_PROPERTY(std::string, Id, {}, Direct, Mapping{});
  QUIL_PROPERTY_SETTER(TSortDirection, SortDirection, TSortDirection::sdNone, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsRawField, false, Mapping{});
  // CalculateFieldPosition assigns this over the whole list. With three fields of which the second
  // is deleted, the result is 0, -1, 1, so deleted fields leave no gap in the numbering.
  QUIL_PROPERTY_SETTER(std::int32_t, FieldPosition, 0, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsUpperCase, false, Mapping{});

public:
  const std::string& GetName() const override;
  // Compares identity by field ID ignoring case, so IDs that differ only in case name the same
  // column. GetHashCode must fold case in the same way, or equal columns would land in different
  // buckets.
  bool Equals(const TObject& AObj) const override;
  // Follows Equals: the field ID ignoring case.
  std::int32_t GetHashCode() const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Assign(const TObject& ASource) override;

private:
  void MarkEdited();
  // Backs the reference returned by the const GetName, so that reference must not be kept beyond
  // the life of the field.
  mutable std::string FNameText;
};

using TQueryFieldList = TObjectList<TQueryFieldData>;

// Numbers the fields not deleted 0, 1, 2, ...; deleted ones get -1.
void CalculateFieldPosition(TQueryFieldList* AFields);

} // namespace quil
