#include "model/jobactions/CompositeJobAction.h"

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

void TParentJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TParentJobAction*>(&ASource);
  if (!LSource || LSource == this) return;
  static const auto LUpdater = std::make_shared<TCollectionUpdater<TChildJobAction>>(AllUpdateActions);
  LUpdater->UpdateList(LSource->FChildren, FChildren);
}

bool TParentJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TParentJobAction*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && ListsStateEqual(FChildren, LOther->FChildren);
}

void TParentJobAction::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FChildren);
}

QUIL_DEFINE_CLASSES(TChildJobAction, TParentJobAction);

} // namespace quil
