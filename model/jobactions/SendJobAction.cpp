#include "model/jobactions/SendJobAction.h"

namespace quil {

void TSendJobAction::SetTemplate(TTemplate* AValue) {
  if (FTemplate == AValue) return;
  FTemplate = AValue;
  SetAction(TElementAction::eaEdit);
}

void TSendJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TSendJobAction*>(&ASource);
  if (!LSource || LSource == this) return;
  AssignDeclaredFields(*LSource);
  FTemplate = LSource->FTemplate;
  FClientIds.Clear();
  FClientIds.AddStrings(LSource->FClientIds);
  FAffectedClientJobIds.Clear();
  FAffectedClientJobIds.AddStrings(LSource->FAffectedClientJobIds);
}

bool TSendJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TSendJobAction*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther) &&
         LOther->FClientIds.GetText() == FClientIds.GetText() &&
         LOther->FAffectedClientJobIds.GetText() == FAffectedClientJobIds.GetText();
}

QUIL_DEFINE_CLASSES(TSendJobAction);

} // namespace quil
