/*
 * Binds a mapping to a file column and a catalogue field, copying what it needs from each so that
 * those values outlast the referenced objects.
 */
#include "datamodel/assets/importmappings/FieldMapping.h"

namespace quil {

void TFieldMapping::SetMappedField(const TImportFieldPtr& AValue) {
  if (AValue == FMappedField.lock())
    return;
  // Clearing the column keeps the last FieldName.
  FMappedField = AValue;
  if (AValue)
    FFieldName = AValue->GetFieldName();
}

void TFieldMapping::SetDisplayField(TDisplayFieldData* AValue) {
  if (AValue == FDisplayField.Get())
    return;
  FDisplayField = AValue;
  if (!AValue)
    return;
  // the ID is the catalogue field's; taking it is no move of the mapping
  FID = AValue->GetID();
  // Reset together with the ID, so no hash stored for the former ID remains.
  FHashCode = 0;
  FFieldType = AValue->GetFieldType();
  FIsCustomField = AValue->GetIsIndividualField();
  FTableId = AValue->GetParentId();
}

void TFieldMapping::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TFieldMapping*>(&ASource)) {
    AssignDeclaredFields(*source);
    // The copy refers to the same column and catalogue field; neither is duplicated.
    FMappedField = source->FMappedField;
    FDisplayField = source->FDisplayField;
  }
}

bool TFieldMapping::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TFieldMapping*>(&AObj);
  // The two references are not compared.
  return other && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TFieldMapping);

} // namespace quil
