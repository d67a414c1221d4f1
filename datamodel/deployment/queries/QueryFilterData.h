#pragma once
// Typed filters of a stored query: the base shared by every kind.

#include <string>

#include "datamodel/deployment/queries/QueryItems.h"

namespace quil {

class TQueryFilterData : public TCustomQueryItem {
  QUIL_RECORD(TQueryFilterData, TCustomQueryItem, ObjectMapping{}, MappedTableName{"SYS_Queries_Filters"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"FilterId", {dmoKeyField}});
  QUIL_PROPERTY_SETTER(bool, IsDynamic, false, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, IsNot, Mapping{});
  QUIL_PROPERTY(TQueryFieldType, FilterType, TQueryFieldType::qfNumber, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, SelectedValuesCommaText, Mapping{"SelectedValues"},
                          DatabaseMapping{"SelectedValues", {dmoSetNullIfEmpty}});
  QUIL_OBJECT(TStringList, SelectedValues, ());
  QUIL_PROPERTY(bool, LockIsNotBox, false, Direct);

public:
  TQueryFilterData();

  virtual void SetIsNot(bool AValue);
  virtual bool GetIsNot() const { return FIsNot; }
  virtual bool IsNegated() const { return FIsNot; }
  std::string GetSelectedValuesCommaText() const { return FSelectedValues.GetCommaText(); }
  void SetSelectedValuesCommaText(const std::string& AValue) { FSelectedValues.SetCommaText(AValue); }

  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Assign(const TObject& ASource) override;

protected:
  void SelectedValuesChange();
  bool FIsNot = false;
};

} // namespace quil
