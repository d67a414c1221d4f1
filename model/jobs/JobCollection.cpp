/*
 * Adds an access-control list to the creation, copying and comparison of a job template.
 */
#include "model/jobs/JobCollection.h"

#include "core/common/UpdateScope.h"

namespace quil {

TJobCollection::TJobCollection() {
  FAclObject.AddDefaultEntries();
  // A new collection has no stored rights yet, so its creator starts with full privileges.
  FAclObject.SetCurrentUserPrivileges(TAccessPrivileges::All());
}

void TJobCollection::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TJobCollection*>(&ASource);
  if (!source || source == this)
    return;
  TUpdateScope update(*this);
  FAclObject.Assign(source->FAclObject);
}

bool TJobCollection::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TJobCollection*>(&AObj);
  // This level adds the current user's privileges to the comparison, not the entries of the list.
  return other && inherited::IsStateEqualTo(AObj) && GetUserPrivileges() == other->GetUserPrivileges();
}

QUIL_DEFINE_CLASSES(TJobCollection, TJobCollectionListItem);

} // namespace quil
