#include "model/jobs/JobCollection.h"

#include "core/common/UpdateScope.h"

namespace quil {

TJobCollection::TJobCollection() {
  FAclObject.AddDefaultEntries();
  FAclObject.SetCurrentUserPrivileges(TAccessPrivileges::All());
}

void TJobCollection::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TJobCollection*>(&ASource);
  if (!LSource || LSource == this) return;
  TUpdateScope LUpdate(*this);
  FAclObject.Assign(LSource->FAclObject);
}

bool TJobCollection::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TJobCollection*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && GetUserPrivileges() == LOther->GetUserPrivileges();
}

QUIL_DEFINE_CLASSES(TJobCollection, TJobCollectionListItem);

} // namespace quil
