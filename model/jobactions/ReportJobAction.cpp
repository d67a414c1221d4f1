/*
 * Ties the three recipient lists to the state of the report action that holds them. The
 * constructor subscribes to each list, so a later change reaches SetAction; Assign, IsStateEqualTo
 * and ResetAction then visit each list in turn. A fourth list would have to be added in all four
 * places.
 */
#include "model/jobactions/ReportJobAction.h"

namespace quil {

TReportJobAction::TReportJobAction() {
  // The handler captures this object's address, so it must not outlive the action.
  auto markEdited = [this](TObject*) { SetAction(TElementAction::eaEdit); };
  FSendToSubscription = FSendTo.OnChanged().Subscribe(markEdited);
  FCCSubscription = FCCRecipient.OnChanged().Subscribe(markEdited);
  FBCCSubscription = FBCCRecipient.OnChanged().Subscribe(markEdited);
}

void TReportJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TReportJobAction*>(&ASource);
  if (!source || source == this)
    return;
  FSubject = source->FSubject;
  FSendCondition = source->FSendCondition;
  FExportFormat = source->FExportFormat;
  // Each list is filled through its own Assign and stays the same object, so the subscriptions
  // made in the constructor remain attached.
  FSendTo.Assign(source->FSendTo);
  FCCRecipient.Assign(source->FCCRecipient);
  FBCCRecipient.Assign(source->FBCCRecipient);
}

bool TReportJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TReportJobAction*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other) &&
         FSendTo.IsStateEqualTo(other->FSendTo) && FCCRecipient.IsStateEqualTo(other->FCCRecipient) &&
         FBCCRecipient.IsStateEqualTo(other->FBCCRecipient);
}

// The recipients first: their reset must not mark the action again.
void TReportJobAction::ResetAction() {
  FSendTo.ResetAction();
  FCCRecipient.ResetAction();
  FBCCRecipient.ResetAction();
  inherited::ResetAction();
}

QUIL_DEFINE_CLASSES(TReportJobAction);

} // namespace quil
