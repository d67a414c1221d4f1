/*
 * Extends the copying, comparing and resetting of the base action to the list of update requests.
 */
#include "model/jobactions/WumJobAction.h"

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

void TWumJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // A source of another class contributes only what the base copies, and the self check keeps the
  // list from being synchronized with itself.
  if (const auto* source = dynamic_cast<const TWumJobAction*>(&ASource); source && source != this)
    TCollectionUpdater<TWumRequest>::UpdateSingleList(source->FRequests, FRequests, AllUpdateActions);
}

bool TWumJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TWumJobAction*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && ListsStateEqual(FRequests, other->FRequests);
}

void TWumJobAction::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FRequests);
}

QUIL_DEFINE_CLASSES(TWumRequest, TWumJobAction);

} // namespace quil
