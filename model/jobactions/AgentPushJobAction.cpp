/*
 * Copies and compares a push action in two parts: the target and account lists by name, the plain
 * settings through the declared-field helpers. A new list therefore needs a line in both methods.
 */
#include "model/jobactions/AgentPushJobAction.h"

namespace quil {

void TAgentPushJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TAgentPushJobAction*>(&ASource);
  // Leaving on self-assignment matters: the Clear below would otherwise empty the very list that
  // is then read.
  if (!source || source == this)
    return;
  FTargets = source->FTargets;
  FTargetsExecId = source->FTargetsExecId;
  FTargetsSubExecId = source->FTargetsSubExecId;
  FGlobalAccountIds.Clear();
  FGlobalAccountIds.AddStrings(source->FGlobalAccountIds);
  AssignDeclaredFields(*source);
}

bool TAgentPushJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TAgentPushJobAction*>(&AObj);
  // Order counts: the same targets in another sequence make the actions unequal.
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other) && other->FTargets == FTargets &&
         other->FTargetsExecId == FTargetsExecId && other->FTargetsSubExecId == FTargetsSubExecId &&
         other->FGlobalAccountIds.GetText() == FGlobalAccountIds.GetText();
}

QUIL_DEFINE_CLASSES(TAgentPushJobAction);

} // namespace quil
