/*
 * Keeps a custom field and the display field inside it in step. Setters store their own value
 * first and then pass it, or a type derived from it, to FDisplayField through SyncDisplayField.
 * The display field reports its changes back through a subscription; FSyncingDisplayField mutes
 * that path during an update, so only changes made from elsewhere mark the custom field as edited
 * by this route.
 */
#include "datamodel/assets/customfields/CustomField.h"

#include "datamodel/assets/customfields/CustomFieldUtils.h"

namespace quil {

template <class F>
void TCustomField::SyncDisplayField(F&& AUpdate) {
  // The former value is restored, not plain false: a nested call puts back true, and the outer
  // update stays muted to its end. The catch does the same if AUpdate throws, as the flag would
  // otherwise swallow later edits.
  const bool wasSyncing = FSyncingDisplayField;
  FSyncingDisplayField = true;
  try {
    AUpdate(FDisplayField);
  } catch (...) {
    FSyncingDisplayField = wasSyncing;
    throw;
  }
  FSyncingDisplayField = wasSyncing;
}

TCustomField::TCustomField() {
  FDisplayField.SetIsIndividualField(true);
  FDisplayField.SetVisibility({TDisplayFieldVisibility::fvFields, TDisplayFieldVisibility::fvFilters});
  FDisplayField.SetFieldType(CalcDisplayFieldType(FInputMethod));
  FDisplayField.SetIsAutoFill(CalcAutoFillForInputMethod(FInputMethod));
  // Drops the action the setters above may have left, and the subscription follows only
  // afterwards, so a new field does not start as edited.
  FDisplayField.ResetAction();
  FDisplayFieldSubscription = FDisplayField.GetOnChanged().Subscribe([this](TObject*) {
    if (!FSyncingDisplayField)
      QuilMarkEdited();
  });
}

void TCustomField::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomField*>(&ASource)) {
    FInputMethod = source->FInputMethod;
    FMaxLength = source->FMaxLength;
    FFieldHeight = source->FFieldHeight;
    FDecimalPlaces = source->FDecimalPlaces;
    FHasRange = source->FHasRange;
    FRangeMin = source->FRangeMin;
    FRangeMax = source->FRangeMax;
    FDescription = source->FDescription;
    FQueryBases = source->FQueryBases;
    FSelectableValues = source->FSelectableValues;
    // Copied whole, because its value lists may hold entries that FSelectableValues no longer
    // names.
    SyncDisplayField([&](TDisplayFieldData& D) { D.Assign(source->FDisplayField); });
  }
  // Runs for a source of any class and after the copy, so the display field ends with this
  // record's action, not the source's.
  SyncDisplayField([&](TDisplayFieldData& D) { D.SetAction(GetAction()); });
}

bool TCustomField::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCustomField*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && FInputMethod == other->FInputMethod &&
         FMaxLength == other->FMaxLength && FFieldHeight == other->FFieldHeight &&
         FDecimalPlaces == other->FDecimalPlaces && FHasRange == other->FHasRange && FRangeMin == other->FRangeMin &&
         FRangeMax == other->FRangeMax && FSelectableValues == other->FSelectableValues &&
         FDescription == other->FDescription && FQueryBases == other->FQueryBases &&
         GetParentId() == other->GetParentId();
}

void TCustomField::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  SyncDisplayField([&](TDisplayFieldData& D) { D.SetAction(AValue); });
}

void TCustomField::ResetAction() {
  inherited::ResetAction();
  SyncDisplayField([&](TDisplayFieldData& D) { D.ResetAction(); });
}

void TCustomField::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  SyncDisplayField([&](TDisplayFieldData& D) { D.SetID(AValue); });
}

void TCustomField::SetParentId(const std::string& AValue) {
  inherited::SetParentId(AValue);
  SyncDisplayField([&](TDisplayFieldData& D) { D.SetParentId(AValue); });
}

void TCustomField::DoSetCaption_en(const std::string& AValue) {
  inherited::DoSetCaption_en(AValue);
  SyncDisplayField([&](TDisplayFieldData& D) { D.SetCaption_en(AValue); });
}

void TCustomField::DoSetCaption_de(const std::string& AValue) {
  inherited::DoSetCaption_de(AValue);
  SyncDisplayField([&](TDisplayFieldData& D) { D.SetCaption_de(AValue); });
}

void TCustomField::SetInputMethod(TCustomFieldInputMethod AValue) {
  if (AValue != FInputMethod) {
    FInputMethod = AValue;
    QuilMarkEdited();
  }
  // Outside the test on purpose: the same input method still resets type and auto fill if they
  // were changed on the display field directly.
  SyncDisplayField([&](TDisplayFieldData& D) {
    D.SetFieldType(CalcDisplayFieldType(AValue));
    D.SetIsAutoFill(CalcAutoFillForInputMethod(AValue));
  });
}

void TCustomField::SetQueryBases(TQueryBases AValue) {
  if (AValue != FQueryBases) {
    FQueryBases = AValue;
    QuilMarkEdited();
  }
  SyncDisplayField([&](TDisplayFieldData& D) { D.SetSupportedQueryBases(AValue); });
}

// Values once offered stay in the catalogue: stored records may still hold them.
void TCustomField::SetSelectableValues(const std::string& AValue) {
  if (AValue == FSelectableValues)
    return;
  FSelectableValues = AValue;
  std::string_view rest = AValue;
  SyncDisplayField([&](TDisplayFieldData& D) {
    while (true) {
      const auto comma = rest.find(',');
      const std::string part(rest.substr(0, comma));
      // The three lists run in parallel, so a new value is added to each, serving as its own
      // caption. After "red,blue", setting "red,green" leaves red, blue, green. Parts are not
      // trimmed: "a, b" yields "a" and " b".
      if (D.GetValueIDs().IndexOf(part) < 0) {
        D.GetValueIDs().Add(part);
        D.GetValueCaptions_EN().Add(part);
        D.GetValueCaptions_DE().Add(part);
      }
      if (comma == std::string_view::npos)
        break;
      rest.remove_prefix(comma + 1);
    }
  });
  // Marked once the lists are complete, so listeners see the new values.
  QuilMarkEdited();
}

QUIL_DEFINE_CLASSES(TCustomField);

} // namespace quil
