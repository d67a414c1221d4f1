/*
 * Implements the records for operating systems and boot images, their relation to file
 * repositories, and the factories that create them. An item and its TFileRepoRelation move
 * together: the ID, add and delete actions and update brackets go down from the item to the
 * relation, and a change in the relation comes back up as an edit of the item. The relation in
 * turn hands add and delete on to its own items. Assign methods write fields directly rather than
 * through setters, so that copying does not trigger the setters' edit and resync marks.
 * IsStateEqualTo compares content, with child lists taken position by position.
 */
#include "datamodel/deployment/osimages/OsImageRecords.h"

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "core/text/UlvexStringUtils.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

using enum TElementAction;

namespace {

bool EndsWithText(std::string_view AText, std::string_view ASuffix) {
  // The length test must come first: with a two-character text and a three-character suffix the
  // unsigned subtraction would wrap and substr would throw.
  return AText.size() >= ASuffix.size() && SameText(AText.substr(AText.size() - ASuffix.size()), ASuffix);
}

} // namespace

// Looks only at the end of the text and ignores case, so "Server-AMD64" fails the x86 and x64
// tests and matches "amd64". That suffix needs its own test because it does not end in "x64".
// Empty text matches nothing and gives oaUnknown.
TOSArchitecture StringToOsArchitecture(std::string_view AText) {
  if (EndsWithText(AText, "x86"))
    return TOSArchitecture::oaX86;
  if (EndsWithText(AText, "x64") || EndsWithText(AText, "amd64"))
    return TOSArchitecture::oaX64;
  if (EndsWithText(AText, "ia64"))
    return TOSArchitecture::oaIA64;
  return TOSArchitecture::oaUnknown;
}

// ---- TFileRepoRelationItem

void TFileRepoRelationItem::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TFileRepoRelationItem*>(&ASource))
    AssignDeclaredFields(*source);
}

// The ID is compared by hand beside the declared fields. Only this item's own deletion counts; the
// action of the other one is not looked at.
bool TFileRepoRelationItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TFileRepoRelationItem*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

// ---- TFileRepoRelation

TFileRepoRelation::TFileRepoRelation() {
  // The handler captures this, so it is bound to the relation's address, and the subscription is
  // kept as a member of the same object. From here on every change of the list passes through
  // ItemsChanged.
  FItemsSubscription = FItems.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { ItemsChanged(AItem, AAction); });
}

// An added item gets the relation's ID as it is at that moment, even while an update is pending.
// Only the edit mark is held back then, which is what lets Assign fill the list without making the
// relation look edited.
void TFileRepoRelation::ItemsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction == TCollectionChangedAction::caAdded)
    if (auto item = dynamic_cast<TFileRepoRelationItem*>(AItem))
      item->SetItemId(GetID());
  if (!IsUpdatePending())
    SetAction(eaEdit);
}

// Hands add and delete on to the items, but only when the base class really ended up with the
// requested action. An edit stays with the relation, because a changed relation does not mean that
// each item changed.
void TFileRepoRelation::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // inside an update the action did not change: the items keep theirs (and their IDs)
  if (IsUpdatePending() || GetAction() != AValue || (AValue != eaDelete && AValue != eaAdd))
    return;
  for (std::size_t i = 0; i < FItems.Count(); ++i) {
    TFileRepoRelationItem* item = FItems[i];
    // An item that was added and deleted again stays as it is; forcing eaAdd or eaDelete on it
    // would bring it back into play.
    if (item->GetAction() == eaAddedButDeleted)
      continue;
    // Forced rather than set, so the item takes the relation's action whatever its own was before.
    item->ForceAction(AValue);
    // Items that count as new need IDs of their own, otherwise a relation copied and then marked
    // as added would share item IDs with its source. As this runs each time eaAdd gets through, an
    // item ID must not be remembered across such a call.
    if (item->GetAction() == eaAdd)
      item->SetID(NewGuidString());
  }
}

void TFileRepoRelation::ResetAction() {
  inherited::ResetAction();
  // Without this the items would keep the actions that SetAction forced on them after the relation
  // itself was reset.
  ResetListActions(FItems);
}

void TFileRepoRelation::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TFileRepoRelation*>(&ASource);
  if (!source)
    return;
  // Written straight to the fields; the item list is the part that raises change events and so
  // needs the update scope below.
  FFileRepoRelationKind = source->FFileRepoRelationKind;
  FOwnerKind = source->FOwnerKind;
  // Filling the list fires ItemsChanged for the changes it makes. The open update keeps those
  // calls from marking this relation as edited, while added items still receive its ID.
  TUpdateScope update(*this);
  TCollectionUpdater<TFileRepoRelationItem>::UpdateSingleList(source->FItems, FItems, AllUpdateActions);
}

bool TFileRepoRelation::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TFileRepoRelation*>(&AObj);
  // The equal count checked here is what allows the loop below to index both lists with one
  // variable.
  if (!other || IsDeleted() || GetID() != other->GetID() || FFileRepoRelationKind != other->FFileRepoRelationKind ||
      FOwnerKind != other->FOwnerKind || FItems.Count() != other->FItems.Count())
    return false;
  // Items are matched by position, so the same items in another order count as a different state.
  for (std::size_t i = 0; i < FItems.Count(); ++i)
    if (!FItems[i]->IsStateEqualTo(*other->FItems[i]))
      return false;
  return true;
}

// ---- TWimFileEntry

void TWimFileEntry::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TWimFileEntry*>(&ASource))
    AssignDeclaredFields(*source);
}

// Name and ID are tested by hand beside the declared fields, and an entry that is deleted never
// matches, not even itself.
bool TWimFileEntry::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TWimFileEntry*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         DeclaredFieldsEqual(*other);
}

// ---- TOperatingSystem and TBootImage share their behaviour; the macro keeps the two in step.

#define QUIL_OSD_ITEM_COMMON(TItem)                                                                                    \
  TItem::TItem() {                                                                                                     \
    FRelationSubscription = FFileRepoRelation.OnChanged().Subscribe([this](TObject*) {                                 \
      FFileRepoRelation.BeginUpdate();                                                                                 \
      SetAction(eaEdit);                                                                                               \
      FFileRepoRelation.EndUpdate();                                                                                   \
    });                                                                                                                \
  }                                                                                                                    \
  void TItem::SetID(const std::string& AValue) {                                                                       \
    inherited::SetID(AValue);                                                                                          \
    FFileRepoRelation.SetID(AValue);                                                                                   \
  }                                                                                                                    \
  void TItem::SetAction(TElementAction AValue) {                                                                       \
    inherited::SetAction(AValue);                                                                                      \
    if (IsDeleted() || GetAction() == eaAdd)                                                                           \
      FFileRepoRelation.SetAction(GetAction());                                                                        \
  }                                                                                                                    \
  void TItem::BeginUpdate() {                                                                                          \
    inherited::BeginUpdate();                                                                                          \
    FFileRepoRelation.BeginUpdate();                                                                                   \
  }                                                                                                                    \
  void TItem::EndUpdate() {                                                                                            \
    FFileRepoRelation.EndUpdate();                                                                                     \
    inherited::EndUpdate();                                                                                            \
  }                                                                                                                    \
  void TItem::SetDataVersion(const std::string& AValue) {                                                              \
    if (AValue == FDataVersion)                                                                                        \
      return;                                                                                                          \
    FDataVersion = AValue;                                                                                             \
    SetAction(eaEdit);                                                                                                 \
    if (!IsUpdatePending())                                                                                            \
      SetIsWimFileModified(true);                                                                                      \
  }                                                                                                                    \
  void TItem::SetSize(std::int64_t AValue) {                                                                           \
    if (AValue == FSize)                                                                                               \
      return;                                                                                                          \
    FSize = AValue;                                                                                                    \
    SetAction(eaEdit);                                                                                                 \
  }                                                                                                                    \
  void TItem::SetIsWimFileModified(bool AValue) {                                                                      \
    FIsWimFileModified = AValue;                                                                                       \
    if (AValue)                                                                                                        \
      FIsResyncRequired = true;                                                                                        \
  }                                                                                                                    \
  void TItem::SetLockedBy(const std::string& AValue) {                                                                 \
    if (AValue == FLockedBy)                                                                                           \
      return;                                                                                                          \
    FLockedBy = AValue;                                                                                                \
    if (FLockedBy.empty())                                                                                             \
      FIsResyncRequired = true;                                                                                        \
    SetAction(eaEdit);                                                                                                 \
  }                                                                                                                    \
  bool TItem::Equals(const TObject& AObj) const {                                                                      \
    auto other = dynamic_cast<const TItem*>(&AObj);                                                                    \
    return other && SameClass(*this, *other) && GetID() == other->GetID();                                             \
  }

// In the change handler, the update on the relation stops SetAction's write-back from reaching the
// relation's items; without it, a change under an item in eaAdd would give them new IDs. EndUpdate
// closes the relation before the item, the reverse of BeginUpdate, so the item is still in its
// update when the relation finishes. SetDataVersion marks the WIM file as modified only outside an
// update. That mark, like a lock being released, also sets FIsResyncRequired, and clearing the
// mark does not take it back.
QUIL_OSD_ITEM_COMMON(TOperatingSystem)
QUIL_OSD_ITEM_COMMON(TBootImage)
#undef QUIL_OSD_ITEM_COMMON

void TOperatingSystem::ResetAction() {
  // An item without a pending action is left alone: no listener is called and both flags keep
  // their values.
  if (GetAction() == eaNone)
    return;
  inherited::ResetAction();
  // Listeners run before the flags below are cleared, so a handler can still read whether the WIM
  // file was modified or a resync is due.
  if (!IsUpdatePending())
    DoChanged(this);
  FIsWimFileModified = false;
  FIsResyncRequired = false;
  // The WIM entries and the relation carry actions of their own and have to be reset along with
  // the item.
  ResetListActions(FWimFileEntries);
  FFileRepoRelation.ResetAction();
}

void TBootImage::ResetAction() {
  // As in TOperatingSystem, an item in eaNone returns at once and keeps both flags.
  if (GetAction() == eaNone)
    return;
  inherited::ResetAction();
  // Comes before the flags are cleared, so listeners still see their old values.
  if (!IsUpdatePending())
    DoChanged(this);
  FIsWimFileModified = false;
  FIsResyncRequired = false;
}

void TOperatingSystem::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TOperatingSystem*>(&ASource);
  // The base part has been copied by now; the fields below need exactly the same class, not merely
  // a related one.
  if (!source || !SameClass(*this, *source))
    return;
  // The fields are copied one by one past the setters. SetLockedBy with an empty name would set
  // FIsResyncRequired, and SetDataVersion would mark an edit and perhaps a modified WIM file, so
  // the copy could differ from its source. A new field has to be added to this list by hand.
  FSize = source->FSize;
  FLockedBy = source->FLockedBy;
  FDataVersion = source->FDataVersion;
  FDescription = source->FDescription;
  FMajor = source->FMajor;
  FMinor = source->FMinor;
  FArchitecture = source->FArchitecture;
  FIsWimFileModified = source->FIsWimFileModified;
  FIsSynced = source->FIsSynced;
  FIsResyncRequired = source->FIsResyncRequired;
  FProperties = source->FProperties;
  FLanguage = source->FLanguage;
  FOsKind = source->FOsKind;
  FInstallType = source->FInstallType;
  FAvailableLanguages = source->FAvailableLanguages;
  FHasEsdFile = source->FHasEsdFile;
  // Updates the existing list from the source's entries instead of replacing the list object.
  TCollectionUpdater<TWimFileEntry>::UpdateSingleList(source->FWimFileEntries, FWimFileEntries, AllUpdateActions);
  FFileRepoRelation.Assign(source->FFileRepoRelation);
}

void TBootImage::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TBootImage*>(&ASource);
  // A null source must be ruled out before SameClass dereferences it.
  if (!source || !SameClass(*this, *source))
    return;
  // Direct writes for the same reason as in TOperatingSystem: the setters would add edit and
  // resync marks the source may not have. This list too must be extended by hand for a new field.
  FSize = source->FSize;
  FLockedBy = source->FLockedBy;
  FDataVersion = source->FDataVersion;
  FDescription = source->FDescription;
  FMajor = source->FMajor;
  FMinor = source->FMinor;
  FArchitecture = source->FArchitecture;
  FIsWimFileModified = source->FIsWimFileModified;
  FIsSynced = source->FIsSynced;
  FIsResyncRequired = source->FIsResyncRequired;
  FFileRepoRelation.Assign(source->FFileRepoRelation);
}

bool TOperatingSystem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TOperatingSystem*>(&AObj);
  // Beside the declared fields, the test names the properties whose setters are written by hand in
  // the macro, such as size and data version. The entry count comes last and guards the loop that
  // follows.
  if (!other || IsDeleted() || GetID() != other->GetID() || GetName() != other->GetName() ||
      GetParentId() != other->GetParentId() || !DeclaredFieldsEqual(*other) || FSize != other->FSize ||
      FDataVersion != other->FDataVersion || FIsWimFileModified != other->FIsWimFileModified ||
      FIsResyncRequired != other->FIsResyncRequired || FWimFileEntries.Count() != other->FWimFileEntries.Count())
    return false;
  for (std::size_t i = 0; i < FWimFileEntries.Count(); ++i)
    if (!FWimFileEntries[i]->IsStateEqualTo(*other->FWimFileEntries[i]))
      return false;
  // The relation is compared with its items and their order, so a single changed repository item
  // makes the whole system differ.
  return FFileRepoRelation.IsStateEqualTo(other->FFileRepoRelation);
}

bool TBootImage::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TBootImage*>(&AObj);
  // Every test has to hold; && stops at the first difference, so the relation's items are walked
  // only when all the plain fields match.
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId() && DeclaredFieldsEqual(*other) && FSize == other->FSize &&
         FDataVersion == other->FDataVersion && FIsWimFileModified == other->FIsWimFileModified &&
         FIsResyncRequired == other->FIsResyncRequired && FFileRepoRelation.IsStateEqualTo(other->FFileRepoRelation);
}

// ---- TBootImageCompatibility

bool TBootImageCompatibility::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TBootImageCompatibility*>(&AObj);
  // All six version numbers form the identity, so the same version with another minimum or maximum
  // is a different entry.
  return other && SameClass(*this, *other) && FMajorVersion == other->FMajorVersion &&
         FMinorVersion == other->FMinorVersion && FMinMajorVersion == other->FMinMajorVersion &&
         FMinMinorVersion == other->FMinMinorVersion && FMaxMajorVersion == other->FMaxMajorVersion &&
         FMaxMinorVersion == other->FMaxMinorVersion;
}

std::int32_t TBootImageCompatibility::GetHashCode() const {
  // Mixes in the six numbers Equals compares, and their order matters: after two steps 10 and 0
  // give 10 * 1000003 + 0 = 10000030, while 0 and 10 give 10. The key is unsigned, so overflow in
  // later steps wraps in a defined way.
  std::uint64_t key = 0;
  for (std::uint16_t part :
       {FMajorVersion, FMinorVersion, FMinMajorVersion, FMinMinorVersion, FMaxMajorVersion, FMaxMinorVersion})
    key = key * 1000003u + part;
  // Folds the upper 32 bits into the lower ones, because the cast keeps only the lower half and
  // the rest would otherwise be lost.
  return static_cast<std::int32_t>(key ^ (key >> 32));
}

bool TBootImageCompatibility::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TBootImageCompatibility*>(&AObj);
  return other && !IsDeleted() && DeclaredFieldsEqual(*other);
}

void TBootImageCompatibility::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TBootImageCompatibility*>(&ASource))
    AssignDeclaredFields(*source);
}

// ---- synchronisation state

void TOsdItemFileRepoRelationStatusItem::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TOsdItemFileRepoRelationStatusItem*>(&ASource))
    AssignDeclaredFields(*source);
}

// The name counts as state here, so an item that was merely renamed is reported as different.
bool TOsdItemFileRepoRelationStatusItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TOsdItemFileRepoRelationStatusItem*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         DeclaredFieldsEqual(*other);
}

void TOsdItemFileRepoRelationStatus::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TOsdItemFileRepoRelationStatus*>(&ASource);
  if (!source)
    return;
  FFileRepoRelationState = source->FFileRepoRelationState;
  // The state is copied directly above, while the items go through the updater, which works on the
  // list already held by this record.
  TCollectionUpdater<TOsdItemFileRepoRelationStatusItem>::UpdateSingleList(source->FItems, FItems, AllUpdateActions);
}

bool TOsdItemFileRepoRelationStatus::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TOsdItemFileRepoRelationStatus*>(&AObj);
  // Unequal item counts end the comparison here, before the loop indexes the other list.
  if (!other || IsDeleted() || GetID() != other->GetID() || GetName() != other->GetName() ||
      FFileRepoRelationState != other->FFileRepoRelationState || FItems.Count() != other->FItems.Count())
    return false;
  // Position decides which items are compared, so a reordered list is a different state.
  for (std::size_t i = 0; i < FItems.Count(); ++i)
    if (!FItems[i]->IsStateEqualTo(*other->FItems[i]))
      return false;
  return true;
}

// ---- factories

std::unique_ptr<TOperatingSystem> TOperatingSystemFactory::CreateItem() {
  auto item = std::make_unique<TOperatingSystem>();
  // The new item is locked by the factory's user from the start. This goes through the setter, so
  // a name that differs from the item's current one also asks for an edit action.
  item->SetLockedBy(FUserId);
  InitItem(*item);
  return item;
}

void TOperatingSystemFactory::InitItem(TOperatingSystem& AItem) {
  // SetID passes the new GUID on to the file repository relation as well, so item and relation
  // share one ID, and relation items added afterwards receive it as their ItemId.
  AItem.SetID(NewGuidString());
}

std::unique_ptr<TBootImage> TBootImageFactory::CreateItem() {
  auto item = std::make_unique<TBootImage>();
  // Takes the lock for the factory's user before the ID is assigned, as for operating systems; the
  // caller then owns the finished image.
  item->SetLockedBy(FUserId);
  InitItem(*item);
  return item;
}

void TBootImageFactory::InitItem(TBootImage& AItem) {
  // The relation of the boot image receives the same GUID through SetID, which is why this should
  // happen before repository items are added.
  AItem.SetID(NewGuidString());
}

QUIL_DEFINE_CLASSES(TFileRepoRelationItem, TFileRepoRelation, TWimFileEntry, TOperatingSystem, TBootImage,
                    TBootImageCompatibility, TOsdItemFileRepoRelationStatusItem, TOsdItemFileRepoRelationStatus);

} // namespace quil
