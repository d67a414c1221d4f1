/*
 * Carries the child steps along when a parent action is copied, compared or reset. Each method
 * runs the inherited step first and then treats the list.
 */
#include "model/jobactions/CompositeJobAction.h"

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

void TParentJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TParentJobAction*>(&ASource);
  if (!source || source == this)
    return;
  // One updater serves all parents; it is created on first use and brings FChildren into line with
  // the source's list.
  static const auto updater = std::make_shared<TCollectionUpdater<TChildJobAction>>(AllUpdateActions);
  updater->UpdateList(source->FChildren, FChildren);
}

bool TParentJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TParentJobAction*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && ListsStateEqual(FChildren, other->FChildren);
}

void TParentJobAction::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FChildren);
}

QUIL_DEFINE_CLASSES(TChildJobAction, TParentJobAction);

} // namespace quil
