#include "model/jobactions/ReportJobAction.h"

namespace quil {

TReportJobAction::TReportJobAction() {
  auto LMarkEdited = [this](TObject*) { SetAction(TElementAction::eaEdit); };
  FSendToSubscription = FSendTo.OnChanged().Subscribe(LMarkEdited);
  FCCSubscription = FCCRecipient.OnChanged().Subscribe(LMarkEdited);
  FBCCSubscription = FBCCRecipient.OnChanged().Subscribe(LMarkEdited);
}

void TReportJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TReportJobAction*>(&ASource);
  if (!LSource || LSource == this) return;
  FSubject = LSource->FSubject;
  FSendCondition = LSource->FSendCondition;
  FExportFormat = LSource->FExportFormat;
  FSendTo.Assign(LSource->FSendTo);
  FCCRecipient.Assign(LSource->FCCRecipient);
  FBCCRecipient.Assign(LSource->FBCCRecipient);
}

bool TReportJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TReportJobAction*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther) &&
         FSendTo.IsStateEqualTo(LOther->FSendTo) && FCCRecipient.IsStateEqualTo(LOther->FCCRecipient) &&
         FBCCRecipient.IsStateEqualTo(LOther->FBCCRecipient);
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
