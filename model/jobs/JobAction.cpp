/*
 * Copies and compares what the actions have in common, with two kinds of equality: Equals asks
 * whether two actions concern the same content, IsStateEqualTo whether class, edit mark and
 * declared fields agree.
 */
#include "model/jobs/JobAction.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

std::string TJobAction::GetStorageDirName() const {
  // TWakeOnLanJobAction, for example, gives "WakeOnLanJobAction".
  return ClassName().substr(1);
}

void TJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TJobAction*>(&ASource);
  if (!source || source == this)
    return;
  FJobId = source->FJobId;
  FContentId = source->FContentId;
  FCanRunParallel = source->FCanRunParallel;
  // A source without an execution ID must not erase the one held here.
  if (!source->FJobExecId.empty())
    FJobExecId = source->FJobExecId;
}

bool TJobAction::Equals(const TObject& AObj) const {
  const auto* other = dynamic_cast<const TJobAction*>(&AObj);
  return other && SameText(other->FContentId, FContentId);
}

bool TJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TJobAction*>(&AObj);
  return other && &other->ClassInfo() == &ClassInfo() && other->GetAction() == GetAction() &&
         DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TJobAction);

} // namespace quil
