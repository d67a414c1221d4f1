/*
 * Implements the stored report as a pair: the report's own fields and the embedded query FQuery.
 * Identity, owner, actions and update brackets are passed on to the query so that both stay in
 * step, while Assign and IsStateEqualTo cover the fields, the layout bytes and the query together.
 * Reading and writing are left to the object mapper.
 */
#include "datamodel/assets/reporting/Report.h"

#include "core/data/QuilExceptions.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

#include <algorithm>

namespace quil {

void TReportData::SetOwnerId(const std::string& AValue) {
  // The owner is kept twice, here and in the query, so a change has to go through this setter to
  // reach both.
  FQuery.SetOwner(AValue);
  FOwnerId = AValue;
}

TReportInteractiveKinds TReportData::GetInteractiveKinds() const {
  TReportInteractiveKinds kinds;
  if (FHasDialogPage)
    kinds.Include(TReportInteractiveKind::ikHasDialogPage);
  if (FHasDynamicFilters)
    kinds.Include(TReportInteractiveKind::ikHasDynamicFilters);
  return kinds;
}

void TReportData::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FQuery.SetID(AValue);
}

void TReportData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // A move is not passed on: the query keeps the action it had before.
  if (AValue != TElementAction::eaMove)
    FQuery.SetAction(AValue);
}

void TReportData::BeginUpdate() {
  inherited::BeginUpdate();
  FQuery.BeginUpdate();
}

void TReportData::EndUpdate() {
  inherited::EndUpdate();
  // Must mirror BeginUpdate, or the query's update bracket stays open.
  FQuery.EndUpdate();
}

void TReportData::ResetAction() {
  inherited::ResetAction();
  FQuery.ResetAction();
}

void TReportData::Assign(const TObject& ASource) {
  // Without this guard the FLayout.Clear() below would empty the very stream about to be copied.
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TReportData*>(&ASource);
  // A source of another type contributes only what the base Assign takes from it.
  if (!source)
    return;
  FDescription.Assign(source->FDescription);
  // Written directly and not through SetOwnerId, as FQuery.Assign deals with the query at the end.
  FOwnerId = source->FOwnerId;
  FHasDialogPage = source->FHasDialogPage;
  FHasDynamicFilters = source->FHasDynamicFilters;
  FQueryBase = source->FQueryBase;
  // Copying moves the source's read position, hence the cast; the position is saved and put back
  // so that the source looks untouched.
  auto& layout = const_cast<TMemoryStream&>(source->FLayout);
  const auto pos = layout.GetPosition();
  FLayout.Clear();
  layout.SetPosition(0);
  FLayout.CopyFrom(layout, layout.GetSize());
  layout.SetPosition(pos);
  FLayout.SetPosition(0);
  FQuery.Assign(source->FQuery);
}

bool TReportData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const TReportData*>(&AObj);
  // Compares field by field without asking the base; the cheap fields and the query come before
  // the layout bytes.
  if (!o || GetID() != o->GetID() || GetName() != o->GetName() || GetParentId() != o->GetParentId() ||
      FDescription.GetText() != o->FDescription.GetText() || FOwnerId != o->FOwnerId ||
      FHasDialogPage != o->FHasDialogPage || FHasDynamicFilters != o->FHasDynamicFilters ||
      FQueryBase != o->FQueryBase || !FQuery.IsStateEqualTo(o->FQuery))
    return false;
  auto& A = const_cast<TMemoryStream&>(FLayout);
  auto& B = const_cast<TMemoryStream&>(o->FLayout);
  // Sizes must match first, as std::equal takes the length from A alone and would read past a
  // shorter B.
  return A.GetSize() == B.GetSize() && std::equal(A.Memory(), A.Memory() + A.GetSize(), B.Memory());
}

void TReportData::Serialize(TSerializer& ASerializer) {
  // The mapper reports failure as false; it becomes an exception here so that a failed write
  // cannot pass unnoticed.
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), GetID());
}

void TReportData::Deserialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetID());
}

QUIL_DEFINE_CLASSES(TReportQueryData, TReportData);

} // namespace quil
