#include "datamodel/deployment/queries/QueryFilterData.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

TQueryFilterData::TQueryFilterData() {
  FSelectedValues.SetOnChange([this](TStringList&) { SelectedValuesChange(); });
}

void TQueryFilterData::SelectedValuesChange() {
  if (!IsUpdatePending()) TriggerChanged();
  SetAction(TElementAction::eaEdit);
}

void TQueryFilterData::SetIsDynamic(bool AValue) {
  if (FIsDynamic == AValue) return;
  FIsDynamic = AValue;
  SetAction(TElementAction::eaEdit);
}

void TQueryFilterData::SetIsNot(bool AValue) {
  if (FIsNot == AValue) return;
  FIsNot = AValue;
  SetAction(TElementAction::eaEdit);
}

bool TQueryFilterData::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TQueryFilterData*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID());
}

bool TQueryFilterData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const TQueryFilterData*>(&AObj);
  return o && GetID() == o->GetID() && FIsDynamic == o->FIsDynamic && FIsNot == o->FIsNot &&
         FFilterType == o->FFilterType && FSelectedValues.GetText() == o->FSelectedValues.GetText() &&
         FSelectedValues.Count() == o->FSelectedValues.Count();
}

void TQueryFilterData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TQueryFilterData*>(&ASource);
  if (!LSource) return;
  BeginUpdate();
  FLockIsNotBox = LSource->FLockIsNotBox;
  FIsNot = LSource->FIsNot;
  FIsDynamic = LSource->FIsDynamic;
  FFilterType = LSource->FFilterType;
  FSelectedValues.BeginUpdate();
  FSelectedValues.Clear();
  FSelectedValues.AddStrings(LSource->FSelectedValues);
  FSelectedValues.EndUpdate();
  EndUpdate();
}

} // namespace quil
