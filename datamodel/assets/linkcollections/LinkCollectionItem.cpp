/*
 * Implements a link's target reference, its copying and its comparison. Setting a target also
 * renames the link and may raise its change event, whereas Assign copies the reference directly
 * and does neither for it.
 */
#include "datamodel/assets/linkcollections/LinkCollectionItem.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

void TLinkItem::SetTargetItem(TQuilData* AValue) {
  if (AValue == FTargetItem.Get())
    return;
  FTargetItem = AValue;
  FName = AValue ? AValue->GetName() : std::string();
  if (!IsUpdatePending())
    DoChanged(this);
}

std::unique_ptr<TObjectList<TQuilData>> TLinkItem::CreateItemList(bool AOwnsObjects) const {
  return std::make_unique<TObjectList<TQuilData>>(AOwnsObjects);
}

void TLinkItem::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLinkItem*>(&ASource))
    FTargetItem = source->FTargetItem;
}

// Name and loaded target don't count, so a link whose target isn't loaded can equal one whose
// target is.
bool TLinkItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLinkItem*>(&AObj);
  return other && SameText(GetID(), other->GetID()) && SameText(GetParentId(), other->GetParentId());
}

QUIL_DEFINE_CLASSES(TLinkItem, TQuilLinkItem);

} // namespace quil
