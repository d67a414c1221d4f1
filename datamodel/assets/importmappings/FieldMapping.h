#pragma once
// The binding of one column of an imported file to a field of the field catalogue.

#include <memory>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "datamodel/assets/importmappings/ImportDataSet.h"
#include "datamodel/deployment/queries/QueryItems.h"
#include "datamodel/deployment/queries/QueryTypes.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

// Raised by AssignValue when a column value does not convert to its field.
QUIL_DECLARE_EXCEPTION(EFieldMappingAssignError, EConvertError);

// Abstract: a concrete mapping knows how to put its column's value into a record. No setter
// marks the edit state.
class TFieldMapping : public TQuilData {
  QUIL_RECORD(TFieldMapping, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY(std::string, FieldName, {}, Direct, Mapping{});
  QUIL_PROPERTY(TQueryFieldType, FieldType, TQueryFieldType::qfNumber, Direct);
  QUIL_PROPERTY(bool, IsCustomField, false, Direct);
  QUIL_PROPERTY(std::string, TableId, {}, Direct);

public:
  // The current row's value of the mapped column into AObject, converted with
  // AFormatSettings; EFieldMappingAssignError when it does not convert.
  virtual void AssignValue(TObject& AObject, const TFormatSettings& AFormatSettings) = 0;

  // The column of the loaded file; none once its data set is gone.
  TImportFieldPtr GetMappedField() const noexcept { return FMappedField.lock(); }
  // Takes the column's name as FieldName.
  void SetMappedField(const TImportFieldPtr& AValue);
  // The catalogue field; not owned, none once it is gone.
  TDisplayFieldData* GetDisplayField() const noexcept { return FDisplayField.Get(); }
  // Takes over the field's ID, type, custom-field flag and table; none keeps them.
  void SetDisplayField(TDisplayFieldData* AValue);

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  std::weak_ptr<TImportField> FMappedField;
  TRecordRef<TDisplayFieldData> FDisplayField;
};

} // namespace quil
