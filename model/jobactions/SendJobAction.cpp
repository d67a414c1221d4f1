/*
 * Manages the template and client lists of a send action. SetTemplate is the editing path and
 * marks the action, while Assign writes the pointer directly and so does not go through that
 * marking.
 */
#include "model/jobactions/SendJobAction.h"

namespace quil {

void TSendJobAction::SetTemplate(TTemplate* AValue) {
  // Compares addresses, not contents; setting the same template again is no edit.
  if (FTemplate == AValue)
    return;
  FTemplate = AValue;
  SetAction(TElementAction::eaEdit);
}

void TSendJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TSendJobAction*>(&ASource);
  if (!source || source == this)
    return;
  AssignDeclaredFields(*source);
  FTemplate = source->FTemplate;
  FClientIds.Clear();
  FClientIds.AddStrings(source->FClientIds);
  FAffectedClientJobIds.Clear();
  FAffectedClientJobIds.AddStrings(source->FAffectedClientJobIds);
}

bool TSendJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TSendJobAction*>(&AObj);
  // The template pointer takes no part here, but TemplateId does, as a declared field.
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other) &&
         other->FClientIds.GetText() == FClientIds.GetText() &&
         other->FAffectedClientJobIds.GetText() == FAffectedClientJobIds.GetText();
}

QUIL_DEFINE_CLASSES(TSendJobAction);

} // namespace quil
