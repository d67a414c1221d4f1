/*
 * Keeps the user and group entries of one access-control list and passes their changes upwards.
 * Both lists report to ItemsChanged, which sets or clears an entry's owner and subscribes to its
 * changes; a changed entry marks this object edited, and DoChanged marks the outer owner. Where an
 * outer owner is set, it also supplies the action and the ID. Update scopes and resets are handed
 * down to the entries.
 */
#include "core/security/AclObject.h"

#include "core/common/UpdateScope.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TACLObject::TACLObject(TQuilData* AOwner) : FOwner(AOwner) {
  auto handler = [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
    ItemsChanged(AItem, AAction);
  };
  FUsersSubscription = FUsers.OnChanged().Subscribe(handler);
  FGroupsSubscription = FGroups.OnChanged().Subscribe(handler);
}

// The list handlers go before the members are destroyed; a removal event raised later would run
// ItemsChanged on an object already half gone.
TACLObject::~TACLObject() {
  // the entries go with the lists, unannounced
  FUsers.OnChanged().Clear();
  FGroups.OnChanged().Clear();
  FEntrySubscriptions.clear();
}

void TACLObject::ItemsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  // The cast is unchecked, so both lists may hold only TACLItem objects.
  auto* entry = static_cast<TACLItem*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    entry->SetOwner(this);
    FEntrySubscriptions[entry] =
        entry->GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    // The entry is still used below, so its removal must be announced before it is freed.
    FEntrySubscriptions.erase(entry);
    entry->SetOwner(nullptr);
    break;
  default:
    break;
  }
  // Inside an update, adding or removing many entries does not report each one from here.
  if (!IsUpdatePending())
    DoChanged(this);
}

void TACLObject::DoChanged(TObject* ASender) {
  inherited::DoChanged(ASender);
  if (FOwner)
    FOwner->SetAction(TElementAction::eaEdit);
}

TElementAction TACLObject::GetAction() const {
  return FOwner ? FOwner->GetAction() : inherited::GetAction();
}

const std::string& TACLObject::GetID() const {
  return FOwner ? FOwner->GetID() : inherited::GetID();
}

void TACLObject::ForEachEntry(void (TQuilData::*AOperation)()) {
  for (TACLItem* item : FUsers)
    (item->*AOperation)();
  for (TACLItem* item : FGroups)
    (item->*AOperation)();
}

void TACLObject::BeginUpdate() {
  inherited::BeginUpdate();
  ForEachEntry(&TQuilData::BeginUpdate);
}

void TACLObject::EndUpdate() {
  inherited::EndUpdate();
  ForEachEntry(&TQuilData::EndUpdate);
}

void TACLObject::ResetAction() {
  inherited::ResetAction();
  ForEachEntry(&TQuilData::ResetAction);
}

void TACLObject::AllowAllPrivileges(TACLItem& AItem) {
  // Granting one privilege never withdraws another in SetPrivileges, so the order of the loop does
  // not matter.
  for (TAccessPrivilege p : AllAccessPrivileges)
    AItem.SetPrivileges(p, TAccessLevel::alGranted);
}

void TACLObject::AddDefaultEntries() {
  TUpdateScope update(*this);
  auto AddDefault = [this](TACLItemList& AList, const char* AId, TAccessType AType) {
    // Each list is judged alone: with users present but no groups, only the group default is
    // added.
    if (!AList.Empty())
      return;
    auto entry = std::make_unique<TACLItem>(this);
    entry->SetID(AId);
    entry->SetAccessType(AType);
    AllowAllPrivileges(*entry);
    // AllowAllPrivileges has marked the entry edited; the mark is cleared before the entry joins
    // the list and its changes are watched.
    entry->ResetAction();
    AList.Add(std::move(entry));
  };
  AddDefault(FUsers, DefaultUserAccessId, TAccessType::atUser);
  AddDefault(FGroups, DefaultGroupAccessId, TAccessType::atGroup);
}

void TACLObject::AddCurrentUser(const std::string& ACurrentUserId, const std::string& ACurrentUserName) {
  // The comparison ignores case, and a user already listed keeps their present levels.
  if (IsUserInList(ACurrentUserId))
    return;
  auto entry = std::make_unique<TACLItem>(this);
  entry->SetID(ACurrentUserId);
  entry->SetName(ACurrentUserName);
  entry->SetAccessType(TAccessType::atUser);
  AllowAllPrivileges(*entry);
  FUsers.Add(std::move(entry));
}

bool TACLObject::IsUserInList(std::string_view AUserId) const {
  for (const TACLItem* item : FUsers)
    if (SameText(item->GetID(), AUserId))
      return true;
  return false;
}

std::unique_ptr<TStringList> TACLObject::GetAffectedAccessIds() const {
  auto result = std::make_unique<TStringList>();
  for (const TACLItem* item : FUsers)
    result->Add(item->GetID());
  for (const TACLItem* item : FGroups)
    result->Add(item->GetID());
  return result;
}

void TACLObject::Clear() {
  FUsers.Clear();
  FGroups.Clear();
}

void TACLObject::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TACLObject*>(&ASource);
  // Without the self check, CopyEntries would clear the very list it is about to read.
  if (!source || source == this)
    return;
  TUpdateScope update(*this);
  FCurrentUserPrivileges = source->FCurrentUserPrivileges;
  auto CopyEntries = [this](const TACLItemList& AFrom, TACLItemList& ATo) {
    ATo.Clear();
    for (const TACLItem* item : AFrom) {
      auto entry = std::make_unique<TACLItem>(this);
      // Each copy is a new object owned by this list, so later edits to it do not reach the
      // source.
      entry->Assign(*item);
      ATo.Add(std::move(entry));
    }
  };
  CopyEntries(source->FUsers, FUsers);
  CopyEntries(source->FGroups, FGroups);
}

} // namespace quil

namespace quil {

void TACLObject::Serialize(TSerializer& ASerializer) {
  // The mapper logs its own failure.
  (void)TSerializerObjectMapperWithoutOptimization::WriteToSerializer(*this, ASerializer);
}

// The method returns nothing about success, so a caller cannot branch on a failed read.
void TACLObject::Deserialize(TSerializer& ASerializer) {
  // The mapper logs its own failure.
  (void)TSerializerObjectMapperWithoutOptimization::ReadFromSerializer(*this, ASerializer);
}

QUIL_DEFINE_CLASSES(TACLObject);

} // namespace quil
