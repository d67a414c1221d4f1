#include "model/jobactions/WumJobAction.h"

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

void TWumJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* LSource = dynamic_cast<const TWumJobAction*>(&ASource); LSource && LSource != this)
    TCollectionUpdater<TWumRequest>::UpdateSingleList(LSource->FRequests, FRequests, AllUpdateActions);
}

bool TWumJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TWumJobAction*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && ListsStateEqual(FRequests, LOther->FRequests);
}

void TWumJobAction::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FRequests);
}

QUIL_DEFINE_CLASSES(TWumRequest, TWumJobAction);

} // namespace quil
