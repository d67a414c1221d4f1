#include "datamodel/assets/customfields/CustomField.h"

#include "datamodel/assets/customfields/CustomFieldUtils.h"

namespace quil {

template <class F> void TCustomField::SyncDisplayField(F &&AUpdate) {
  const bool LWasSyncing = FSyncingDisplayField;
  FSyncingDisplayField = true;
  try {
    AUpdate(FDisplayField);
  } catch (...) {
    FSyncingDisplayField = LWasSyncing;
    throw;
  }
  FSyncingDisplayField = LWasSyncing;
}

TCustomField::TCustomField() {
  FDisplayField.SetIsIndividualField(true);
  FDisplayField.SetVisibility(
      {TDisplayFieldVisibility::fvFields, TDisplayFieldVisibility::fvFilters});
  FDisplayField.SetFieldType(CalcDisplayFieldType(FInputMethod));
  FDisplayField.SetIsAutoFill(CalcAutoFillForInputMethod(FInputMethod));
  FDisplayField.ResetAction();
  FDisplayFieldSubscription = FDisplayField.GetOnChanged().Subscribe([this](TObject *) {
    if (!FSyncingDisplayField)
      QuilMarkEdited();
  });
}

void TCustomField::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCustomField *>(&ASource)) {
    FInputMethod = LSource->FInputMethod;
    FMaxLength = LSource->FMaxLength;
    FFieldHeight = LSource->FFieldHeight;
    FDecimalPlaces = LSource->FDecimalPlaces;
    FHasRange = LSource->FHasRange;
    FRangeMin = LSource->FRangeMin;
    FRangeMax = LSource->FRangeMax;
    FDescription = LSource->FDescription;
    FQueryBases = LSource->FQueryBases;
    FSelectableValues = LSource->FSelectableValues;
    SyncDisplayField([&](TDisplayFieldData &D) { D.Assign(LSource->FDisplayField); });
  }
  SyncDisplayField([&](TDisplayFieldData &D) { D.SetAction(GetAction()); });
}

bool TCustomField::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TCustomField *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FInputMethod == LOther->FInputMethod &&
         FMaxLength == LOther->FMaxLength && FFieldHeight == LOther->FFieldHeight &&
         FDecimalPlaces == LOther->FDecimalPlaces && FHasRange == LOther->FHasRange &&
         FRangeMin == LOther->FRangeMin && FRangeMax == LOther->FRangeMax &&
         FSelectableValues == LOther->FSelectableValues && FDescription == LOther->FDescription &&
         FQueryBases == LOther->FQueryBases && GetParentId() == LOther->GetParentId();
}

void TCustomField::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  SyncDisplayField([&](TDisplayFieldData &D) { D.SetAction(AValue); });
}

void TCustomField::ResetAction() {
  inherited::ResetAction();
  SyncDisplayField([&](TDisplayFieldData &D) { D.ResetAction(); });
}

void TCustomField::SetID(const std::string &AValue) {
  inherited::SetID(AValue);
  SyncDisplayField([&](TDisplayFieldData &D) { D.SetID(AValue); });
}

void TCustomField::SetParentId(const std::string &AValue) {
  inherited::SetParentId(AValue);
  SyncDisplayField([&](TDisplayFieldData &D) { D.SetParentId(AValue); });
}

void TCustomField::DoSetCaption_en(const std::string &AValue) {
  inherited::DoSetCaption_en(AValue);
  SyncDisplayField([&](TDisplayFieldData &D) { D.SetCaption_en(AValue); });
}

void TCustomField::DoSetCaption_de(const std::string &AValue) {
  inherited::DoSetCaption_de(AValue);
  SyncDisplayField([&](TDisplayFieldData &D) { D.SetCaption_de(AValue); });
}

void TCustomField::SetInputMethod(TCustomFieldInputMethod AValue) {
  if (AValue != FInputMethod) {
    FInputMethod = AValue;
    QuilMarkEdited();
  }
  SyncDisplayField([&](TDisplayFieldData &D) {
    D.SetFieldType(CalcDisplayFieldType(AValue));
    D.SetIsAutoFill(CalcAutoFillForInputMethod(AValue));
  });
}

void TCustomField::SetQueryBases(TQueryBases AValue) {
  if (AValue != FQueryBases) {
    FQueryBases = AValue;
    QuilMarkEdited();
  }
  SyncDisplayField([&](TDisplayFieldData &D) { D.SetSupportedQueryBases(AValue); });
}

// Values once offered stay in the catalogue: stored records may still hold them.
void TCustomField::SetSelectableValues(const std::string &AValue) {
  if (AValue == FSelectableValues)
    return;
  FSelectableValues = AValue;
  std::string_view LRest = AValue;
  SyncDisplayField([&](TDisplayFieldData &D) {
    while (true) {
      const auto LComma = LRest.find(',');
      const std::string LPart(LRest.substr(0, LComma));
      if (D.GetValueIDs().IndexOf(LPart) < 0) {
        D.GetValueIDs().Add(LPart);
        D.GetValueCaptions_EN().Add(LPart);
        D.GetValueCaptions_DE().Add(LPart);
      }
      if (LComma == std::string_view::npos)
        break;
      LRest.remove_prefix(LComma + 1);
    }
  });
  QuilMarkEdited();
}

QUIL_DEFINE_CLASSES(TCustomField);

} // namespace quil
