/*
 * Keeps the links of one relation and turns every change to them into an edit state and a change
 * event on the collection. The list's own event runs LinksChanged, which hooks each added link so
 * that its later changes arrive at SingleLinkChanged; both mark the collection eaEdit. Removal
 * only flags a link, so lookups by ID still find it and adding the same ID again revives it.
 * ResetAction finally drops the flagged links and clears the rest. Assign merges another
 * collection's links through one updater shared by all collections.
 */
#include "datamodel/assets/linkcollections/LinkCollection.h"

#include <vector>

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
TCollectionUpdater<TLinkItem>& LinkUpdater() {
  static const auto updater = std::make_shared<TCollectionUpdater<TLinkItem>>(AllUpdateActions);
  return *updater;
}
} // namespace

TLinksByParentId::~TLinksByParentId() {
  if (FOwnsLinks)
    for (auto& [key, link] : FLinks)
      delete link;
}

// ---------------- TLinkCollectionBase ----------------

TLinkCollectionBase::TLinkCollectionBase() {
  FLinksSubscription = FLinks.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { LinksChanged(AItem, AAction); });
}

// Handlers go before the members do: FLinks is destroyed after FLinkSubscriptions, so an event
// raised while it frees its links would otherwise reach LinksChanged when the map no longer
// exists.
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
  // Looked up before the class is checked, so an ID already present never needs a valid
  // ALinkItemClass, and a revived link keeps the class it was created with.
  if (TLinkItem* link = FindLink(ATargetItemId)) {
    if (!link->IsDeleted())
      return nullptr;
    // Read before ResetAction wipes it. A link added and deleted in the same pass returns to
    // eaAdd, any other deleted link becomes eaEdit.
    const bool addedInThisPass = link->GetAction() == TElementAction::eaAddedButDeleted;
    link->ResetAction();
    link->SetAction(addedInThisPass ? TElementAction::eaAdd : TElementAction::eaEdit);
    if (AInit)
      AInit(*link);
    NotifyIfModified();
    return link;
  }
  if (!ALinkItemClass || !ALinkItemClass->InheritsFrom(TLinkItem::StaticClassInfo()) || !ALinkItemClass->CanCreate())
    throw EArgumentException::CreateFmt("{}.AddTargetItemId: no link item class", ClassName());
  if (const TClassInfo* required = ListItemClass(FLinks); required && !ALinkItemClass->InheritsFrom(*required))
    throw EArgumentException::CreateFmt("{}.AddTargetItemId: {} is not a {}", ClassName(), ALinkItemClass->Name(),
                                        required->Name());
  auto object = ALinkItemClass->Create();
  std::unique_ptr<TLinkItem> newJob(static_cast<TLinkItem*>(object.release()));
  // The link is filled while still outside FLinks and not yet subscribed, so these changes don't
  // reach SingleLinkChanged. If AInit throws, the unique_ptr frees the link and the list stays as
  // it was.
  newJob->SetParentId(GetID());
  newJob->SetID(ATargetItemId);
  newJob->SetAction(TElementAction::eaAdd);
  if (AInit)
    AInit(*newJob);
  TLinkItem& link = FLinks.Add(std::move(newJob));
  NotifyIfModified();
  SetAction(TElementAction::eaEdit);
  return &link;
}

void TLinkCollectionBase::RemoveTargetItemId(const std::string& ATargetItemId) {
  TLinkItem* link = FindLink(ATargetItemId);
  if (!link)
    return;
  // Taken before the link changes, because the link's change event would run SingleLinkChanged and
  // mark the collection edited, hiding whether it had been modified earlier.
  const bool wasModified = IsModified();
  link->SetAction(TElementAction::eaDelete);
  if (wasModified)
    DoChanged(this);
  SetAction(TElementAction::eaEdit);
}

std::unique_ptr<TLinkItem> TLinkCollectionBase::ExtractTargetItemId(const std::string& ATargetItemId) {
  TLinkItem* link = FindLink(ATargetItemId);
  // Deleted links can be extracted too. The list reports caExtracted, which makes LinksChanged
  // drop the subscription, so the caller's link no longer marks this collection.
  return link ? FLinks.Extract(link) : nullptr;
}

TLinkItem* TLinkCollectionBase::FindLink(const std::string& ATargetItemId) const {
  for (TLinkItem* link : FLinks)
    if (SameText(link->GetID(), ATargetItemId))
      return link;
  return nullptr;
}

// The links stay in the list, flagged, until ResetAction; an empty collection isn't marked edited.
// Clear, by contrast, empties the list at once and leaves no deleted links behind.
void TLinkCollectionBase::DeleteAllLinks() {
  for (TLinkItem* link : FLinks)
    link->ForceAction(TElementAction::eaDelete);
  if (!FLinks.Empty())
    SetAction(TElementAction::eaEdit);
}

void TLinkCollectionBase::Clear() {
  FLinks.Clear();
}

// With three links of which one is deleted, the result is 2, although the list still holds 3.
std::size_t TLinkCollectionBase::CalcActiveLinkCount() const {
  std::size_t count = 0;
  for (TLinkItem* link : FLinks)
    if (!link->IsDeleted())
      ++count;
  return count;
}

std::unique_ptr<TObjectList<TQuilData>> TLinkCollectionBase::GetLinkedTargetObjects() const {
  auto list = std::make_unique<TObjectList<TQuilData>>(false);
  for (TLinkItem* link : FLinks)
    if (!link->IsDeleted())
      if (TQuilData* target = link->GetTargetItem())
        list->Add(target);
  return list;
}

// Groups by exact spelling, so parents "A1" and "a1" form two groups, unlike FindLink. The key is
// copied, so a later change of parent ID doesn't move a link. Pass AOwnsLinks only for links no
// list owns, or they are freed twice. No entry may be null.
std::unique_ptr<TLinksByParentId> TLinkCollectionBase::GroupLinksByParentId(std::span<TLinkItem* const> ALinks,
                                                                            bool AOwnsLinks) {
  auto groups = std::make_unique<TLinksByParentId>(AOwnsLinks);
  for (TLinkItem* link : ALinks)
    groups->Add(link);
  return groups;
}

void TLinkCollectionBase::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // The source may be another kind of object; then only the inherited part is assigned and the
  // links stay.
  auto source = dynamic_cast<const TLinkCollectionBase*>(&ASource);
  // the updater copies unmatched links in their own class
  if (const TClassInfo* required = ListItemClass(FLinks); required && source)
    for (const TLinkItem* link : source->FLinks)
      if (!link->InheritsFrom(*required))
        throw EArgumentException::CreateFmt("{}.Assign: a link of class {} is not a {}", ClassName(), link->ClassName(),
                                            required->Name());
  inherited::Assign(ASource);
  if (!source)
    return;
  BeginUpdate();
  try {
    LinkUpdater().UpdateList(source->FLinks, FLinks);
  } catch (...) {
    // Ends the update on failure as well, or the collection would stay pending and ForceAction
    // would stop reaching the links.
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
  for (TLinkItem* link : FLinks)
    link->SetParentId(AValue);
}

void TLinkCollectionBase::ResetAction() {
  // Deleted links are collected first because removing them inside the loop would change the list
  // being walked.
  std::vector<TLinkItem*> deleted;
  for (TLinkItem* link : FLinks) {
    if (link->IsDeleted())
      deleted.push_back(link);
    else
      link->ResetAction();
  }
  // dropping the deleted links is part of the reset, not an edit
  BeginUpdate();
  for (TLinkItem* link : deleted)
    FLinks.Remove(link);
  EndUpdate();
  // Must come last: each removal runs LinksChanged, which sets eaEdit again, and this clears it.
  inherited::ResetAction();
}

// While an update is pending only the collection's own state changes; otherwise the links follow
// through SetAction, not ForceAction.
void TLinkCollectionBase::ForceAction(TElementAction AValue) {
  inherited::ForceAction(AValue);
  if (IsUpdatePending())
    return;
  for (TLinkItem* link : FLinks)
    link->SetAction(AValue);
}

bool TLinkCollectionBase::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLinkCollectionBase*>(&AObj);
  return other && ListsStateEqual(FLinks, other->FLinks);
}

void TLinkCollectionBase::LinksChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto* link = static_cast<TLinkItem*>(AItem);
    FLinkSubscriptions[AItem] =
        link->GetOnChanged().Subscribe([this](TObject* ASender) { SingleLinkChanged(ASender); });
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    // The item serves only as a map key here and is not dereferenced.
    FLinkSubscriptions.erase(AItem);
    break;
  default:
    break;
  }
  SetAction(TElementAction::eaEdit);
}

void TLinkCollectionBase::SingleLinkChanged(TObject* ASender) {
  SetAction(TElementAction::eaEdit);
  FOnLinkChanged.Invoke(ASender);
}

void TLinkCollectionBase::NotifyIfModified() {
  if (IsModified())
    DoChanged(this);
}

// ---------------- TLinkCollection ----------------

TLinkCollection::TLinkCollection() {
  // The class only decides what new links are made of. Without KeepLinksOfLinkItemClass, as here,
  // ListItemClass returns none and links of other classes are accepted.
  SetLinkItemClass(&TQuilLinkItem::StaticClassInfo());
}

TLinkCollection::TLinkCollection(const TClassInfo& ALinkItemClass) {
  SetLinkItemClass(&ALinkItemClass);
}

QUIL_DEFINE_CLASSES(TLinkCollectionBase, TLinkCollection);

} // namespace quil
