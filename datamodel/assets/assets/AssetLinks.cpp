/*
 * Keeps the reference from each asset link back to the asset that owns it in step with the owner
 * held by the link collection. The collection hands its owner on along three paths: the change
 * event of its link list, the initializer wrapped around the caller's own in AddTargetItemId, and
 * a pass over all links when the owner changes or the collection is assigned. Items that are not a
 * TAssetLink are passed over on each path.
 */
#include "datamodel/assets/assets/AssetLinks.h"

#include "datamodel/assets/assets/Asset.h"

namespace quil {

// ---- TAssetLink

TAsset* TAssetLink::GetOwnerAsset() const noexcept {
  return FOwnerAsset.Get();
}

void TAssetLink::SetOwnerAsset(TAsset* AValue) {
  FOwnerAsset = AValue;
}

void TAssetLink::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetLink*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TAssetLink::IsStateEqualTo(const TQuilData& AObj) const {
  // A record of another class gives null here and compares unequal.
  auto other = dynamic_cast<const TAssetLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

// ---- TAssetLinkCollection

TAssetLinkCollection::TAssetLinkCollection() : TLinkCollection(TAssetLink::StaticClassInfo()) {
  // links that join by any way (a document read, a list brought in line) take the owner too
  FOwnerSubscription =
      FLinks.OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        // Other actions, such as a removal, leave the link's owner as it was.
        if (AAction == TCollectionChangedAction::caAdded || AAction == TCollectionChangedAction::caReplaced)
          if (auto link = dynamic_cast<TAssetLink*>(AItem))
            link->SetOwnerAsset(FOwnerAsset.Get());
      });
}

TAssetLinkCollection::~TAssetLinkCollection() {
  // The handler reads FOwnerAsset, which is destroyed before the base class's FLinks, so the
  // subscription ends first.
  FOwnerSubscription.Unsubscribe();
}

TAsset* TAssetLinkCollection::GetOwnerAsset() const noexcept {
  return FOwnerAsset.Get();
}

void TAssetLinkCollection::SetOwnerAsset(TAsset* AValue) {
  if (FOwnerAsset.Get() == AValue)
    return;
  FOwnerAsset = AValue;
  SetOwnerOfLinks();
}

void TAssetLinkCollection::SetOwnerOfLinks() {
  TAsset* owner = FOwnerAsset.Get();
  for (TLinkItem* item : FLinks)
    if (auto link = dynamic_cast<TAssetLink*>(item))
      link->SetOwnerAsset(owner);
}

TLinkItem* TAssetLinkCollection::AddTargetItemId(const std::string& ATargetItemId, const TClassInfo* ALinkItemClass,
                                                 const TInitItemProc& AInit) {
  return TLinkCollection::AddTargetItemId(ATargetItemId, ALinkItemClass, [this, &AInit](TLinkItem& AItem) {
    if (auto link = dynamic_cast<TAssetLink*>(&AItem))
      link->SetOwnerAsset(FOwnerAsset.Get());
    // AInit may be empty, as its default is.
    if (AInit)
      AInit(AItem);
  });
}

void TAssetLinkCollection::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetLinkCollection*>(&ASource)) {
    // Stored directly, because SetOwnerAsset returns early for an equal owner and would then skip
    // the links.
    FOwnerAsset = source->FOwnerAsset;
    // also when the owner stays: links the copy just made have none yet
    SetOwnerOfLinks();
  }
}

QUIL_DEFINE_CLASSES(TAssetLink, TAssetLinkCollection, TTicketAssetLink, TAssetLinkGroup);

} // namespace quil
