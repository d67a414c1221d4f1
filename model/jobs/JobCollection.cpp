#include "model/jobs/JobCollection.h"

namespace quil {

TJobCollection::TJobCollection() {
  FAclObject.AddDefaultEntries();
  FAclObject.SetCurrentUserPrivileges(TAccessPrivileges::All());
}

void TJobCollection::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TJobCollection*>(&ASource);
  if (!LSource || LSource == this) return;
  BeginUpdate();
  try {
    FAclObject.Assign(LSource->FAclObject);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

bool TJobCollection::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TJobCollection*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && GetUserPrivileges() == LOther->GetUserPrivileges();
}

} // namespace quil
