#include "model/jobactions/AgentPushJobAction.h"

namespace quil {

void TAgentPushJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TAgentPushJobAction*>(&ASource);
  if (!LSource || LSource == this) return;
  FTargets = LSource->FTargets;
  FTargetsExecId = LSource->FTargetsExecId;
  FTargetsSubExecId = LSource->FTargetsSubExecId;
  FGlobalAccountIds.Clear();
  FGlobalAccountIds.AddStrings(LSource->FGlobalAccountIds);
  AssignDeclaredFields(*LSource);
}

bool TAgentPushJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TAgentPushJobAction*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther) &&
         LOther->FTargets == FTargets && LOther->FTargetsExecId == FTargetsExecId &&
         LOther->FTargetsSubExecId == FTargetsSubExecId &&
         LOther->FGlobalAccountIds.GetText() == FGlobalAccountIds.GetText();
}

QUIL_DEFINE_CLASSES(TAgentPushJobAction);

} // namespace quil
