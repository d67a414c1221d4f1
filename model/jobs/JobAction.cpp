#include "model/jobs/JobAction.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

std::string TJobAction::GetStorageDirName() const { return ClassName().substr(1); }

void TJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TJobAction*>(&ASource);
  if (!LSource || LSource == this) return;
  FJobId = LSource->FJobId;
  FContentId = LSource->FContentId;
  FCanRunParallel = LSource->FCanRunParallel;
  if (!LSource->FJobExecId.empty()) FJobExecId = LSource->FJobExecId;
}

bool TJobAction::Equals(const TObject& AObj) const {
  const auto* LOther = dynamic_cast<const TJobAction*>(&AObj);
  return LOther && SameText(LOther->FContentId, FContentId);
}

bool TJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TJobAction*>(&AObj);
  return LOther && &LOther->ClassInfo() == &ClassInfo() && LOther->GetAction() == GetAction() &&
         DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(TJobAction);

} // namespace quil
