#include "datamodel/assets/linkcollections/LinkCollection.h"

#include <vector>

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
TCollectionUpdater<TLinkItem>& LinkUpdater() {
  static const auto LUpdater = std::make_shared<TCollectionUpdater<TLinkItem>>(AllUpdateActions);
  return *LUpdater;
}
} // namespace

TLinksByParentId::~TLinksByParentId() {
  if (FOwnsLinks)
    for (auto& [LKey, LLink] : FLinks) delete LLink;
}

// ---------------- TLinkCollectionBase ----------------

TLinkCollectionBase::TLinkCollectionBase() {
  FLinksSubscription = FLinks.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { LinksChanged(AItem, AAction); });
}

TLinkCollectionBase::~TLinkCollectionBase() {
  FLinksSubscription.Unsubscribe();
  FLinks.OnChanged().Clear();
  FLinkSubscriptions.clear();
}

TLinkItem* TLinkCollectionBase::AddTargetItemId(const std::string& ATargetItemId, const TInitItemProc& AInit) {
  return AddTargetItemId(ATargetItemId, FLinkItemClass, AInit);
}

TLinkItem* TLinkCollectionBase::AddTargetItemId(const std::string& ATargetItemId, const TClassInfo* ALinkItemClass,
                                                const TInitItemProc& AInit) {
  if (TLinkItem* LLink = FindLink(ATargetItemId)) {
    if (!LLink->IsDeleted()) return nullptr;
    const bool LAddedInThisPass = LLink->GetAction() == TElementAction::eaAddedButDeleted;
    LLink->ResetAction();
    LLink->SetAction(LAddedInThisPass ? TElementAction::eaAdd : TElementAction::eaEdit);
    if (AInit) AInit(*LLink);
    NotifyIfModified();
    return LLink;
  }
  if (!ALinkItemClass || !ALinkItemClass->InheritsFrom(TLinkItem::StaticClassInfo()) || !ALinkItemClass->CanCreate())
    throw EArgumentException::CreateFmt("{}.AddTargetItemId: no link item class", ClassName());
  if (const TClassInfo* LRequired = ListItemClass(FLinks); LRequired && !ALinkItemClass->InheritsFrom(*LRequired))
    throw EArgumentException::CreateFmt("{}.AddTargetItemId: {} is not a {}", ClassName(), ALinkItemClass->Name(),
                                        LRequired->Name());
  auto LObject = ALinkItemClass->Create();
  std::unique_ptr<TLinkItem> LNew(static_cast<TLinkItem*>(LObject.release()));
  LNew->SetParentId(GetID());
  LNew->SetID(ATargetItemId);
  LNew->SetAction(TElementAction::eaAdd);
  if (AInit) AInit(*LNew);
  TLinkItem& LLink = FLinks.Add(std::move(LNew));
  NotifyIfModified();
  SetAction(TElementAction::eaEdit);
  return &LLink;
}

void TLinkCollectionBase::RemoveTargetItemId(const std::string& ATargetItemId) {
  TLinkItem* LLink = FindLink(ATargetItemId);
  if (!LLink) return;
  const bool LWasModified = IsModified();
  LLink->SetAction(TElementAction::eaDelete);
  if (LWasModified) DoChanged(this);
  SetAction(TElementAction::eaEdit);
}

std::unique_ptr<TLinkItem> TLinkCollectionBase::ExtractTargetItemId(const std::string& ATargetItemId) {
  TLinkItem* LLink = FindLink(ATargetItemId);
  return LLink ? FLinks.Extract(LLink) : nullptr;
}

TLinkItem* TLinkCollectionBase::FindLink(const std::string& ATargetItemId) const {
  for (TLinkItem* LLink : FLinks)
    if (SameText(LLink->GetID(), ATargetItemId)) return LLink;
  return nullptr;
}

void TLinkCollectionBase::DeleteAllLinks() {
  for (TLinkItem* LLink : FLinks) LLink->ForceAction(TElementAction::eaDelete);
  if (!FLinks.Empty()) SetAction(TElementAction::eaEdit);
}

void TLinkCollectionBase::Clear() { FLinks.Clear(); }

std::size_t TLinkCollectionBase::CalcActiveLinkCount() const {
  std::size_t LCount = 0;
  for (TLinkItem* LLink : FLinks)
    if (!LLink->IsDeleted()) ++LCount;
  return LCount;
}

std::unique_ptr<TObjectList<TQuilData>> TLinkCollectionBase::GetLinkedTargetObjects() const {
  auto LList = std::make_unique<TObjectList<TQuilData>>(false);
  for (TLinkItem* LLink : FLinks)
    if (!LLink->IsDeleted())
      if (TQuilData* LTarget = LLink->GetTargetItem()) LList->Add(LTarget);
  return LList;
}

std::unique_ptr<TLinksByParentId> TLinkCollectionBase::GroupLinksByParentId(std::span<TLinkItem* const> ALinks,
                                                                            bool AOwnsLinks) {
  auto LGroups = std::make_unique<TLinksByParentId>(AOwnsLinks);
  for (TLinkItem* LLink : ALinks) LGroups->Add(LLink);
  return LGroups;
}

void TLinkCollectionBase::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  auto LSource = dynamic_cast<const TLinkCollectionBase*>(&ASource);
  // the updater copies unmatched links in their own class
  if (const TClassInfo* LRequired = ListItemClass(FLinks); LRequired && LSource)
    for (const TLinkItem* LLink : LSource->FLinks)
      if (!LLink->InheritsFrom(*LRequired))
        throw EArgumentException::CreateFmt("{}.Assign: a link of class {} is not a {}", ClassName(),
                                            LLink->ClassName(), LRequired->Name());
  inherited::Assign(ASource);
  if (!LSource) return;
  BeginUpdate();
  try {
    LinkUpdater().UpdateList(LSource->FLinks, FLinks);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

const TClassInfo* TLinkCollectionBase::ListItemClass(const TObjectListBase& AList) const {
  return FLinksOfLinkItemClassOnly && &AList == &FLinks ? FLinkItemClass : nullptr;
}

void TLinkCollectionBase::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  for (TLinkItem* LLink : FLinks) LLink->SetParentId(AValue);
}

void TLinkCollectionBase::ResetAction() {
  std::vector<TLinkItem*> LDeleted;
  for (TLinkItem* LLink : FLinks) {
    if (LLink->IsDeleted()) LDeleted.push_back(LLink);
    else LLink->ResetAction();
  }
  // dropping the deleted links is part of the reset, not an edit
  BeginUpdate();
  for (TLinkItem* LLink : LDeleted) FLinks.Remove(LLink);
  EndUpdate();
  inherited::ResetAction();
}

void TLinkCollectionBase::ForceAction(TElementAction AValue) {
  inherited::ForceAction(AValue);
  if (IsUpdatePending()) return;
  for (TLinkItem* LLink : FLinks) LLink->SetAction(AValue);
}

bool TLinkCollectionBase::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLinkCollectionBase*>(&AObj);
  return LOther && ListsStateEqual(FLinks, LOther->FLinks);
}

void TLinkCollectionBase::LinksChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto* LLink = static_cast<TLinkItem*>(AItem);
    FLinkSubscriptions[AItem] =
        LLink->GetOnChanged().Subscribe([this](TObject* ASender) { SingleLinkChanged(ASender); });
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted: FLinkSubscriptions.erase(AItem); break;
  default: break;
  }
  SetAction(TElementAction::eaEdit);
}

void TLinkCollectionBase::SingleLinkChanged(TObject* ASender) {
  SetAction(TElementAction::eaEdit);
  FOnLinkChanged.Invoke(ASender);
}

void TLinkCollectionBase::NotifyIfModified() {
  if (IsModified()) DoChanged(this);
}

// ---------------- TLinkCollection ----------------

TLinkCollection::TLinkCollection() { SetLinkItemClass(&TQuilLinkItem::StaticClassInfo()); }

TLinkCollection::TLinkCollection(const TClassInfo& ALinkItemClass) { SetLinkItemClass(&ALinkItemClass); }

QUIL_DEFINE_CLASSES(TLinkCollectionBase, TLinkCollection);

} // namespace quil
