#include "core/security/AclObject.h"

#include "core/common/UpdateScope.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TACLObject::TACLObject(TQuilData* AOwner) : FOwner(AOwner) {
  auto LHandler = [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
    ItemsChanged(AItem, AAction);
  };
  FUsersSubscription = FUsers.OnChanged().Subscribe(LHandler);
  FGroupsSubscription = FGroups.OnChanged().Subscribe(LHandler);
}

TACLObject::~TACLObject() {
  // the entries go with the lists, unannounced
  FUsers.OnChanged().Clear();
  FGroups.OnChanged().Clear();
  FEntrySubscriptions.clear();
}

void TACLObject::ItemsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto* LEntry = static_cast<TACLItem*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    LEntry->SetOwner(this);
    FEntrySubscriptions[LEntry] = LEntry->GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FEntrySubscriptions.erase(LEntry);
    LEntry->SetOwner(nullptr);
    break;
  default:
    break;
  }
  if (!IsUpdatePending()) DoChanged(this);
}

void TACLObject::DoChanged(TObject* ASender) {
  inherited::DoChanged(ASender);
  if (FOwner) FOwner->SetAction(TElementAction::eaEdit);
}

TElementAction TACLObject::GetAction() const { return FOwner ? FOwner->GetAction() : inherited::GetAction(); }

const std::string& TACLObject::GetID() const { return FOwner ? FOwner->GetID() : inherited::GetID(); }

void TACLObject::ForEachEntry(void (TQuilData::*AOperation)()) {
  for (TACLItem* LItem : FUsers) (LItem->*AOperation)();
  for (TACLItem* LItem : FGroups) (LItem->*AOperation)();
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
  for (TAccessPrivilege p : AllAccessPrivileges) AItem.SetPrivileges(p, TAccessLevel::alGranted);
}

void TACLObject::AddDefaultEntries() {
  TUpdateScope LUpdate(*this);
  auto AddDefault = [this](TACLItemList& AList, const char* AId, TAccessType AType) {
    if (!AList.Empty()) return;
    auto LEntry = std::make_unique<TACLItem>(this);
    LEntry->SetID(AId);
    LEntry->SetAccessType(AType);
    AllowAllPrivileges(*LEntry);
    LEntry->ResetAction();
    AList.Add(std::move(LEntry));
  };
  AddDefault(FUsers, DefaultUserAccessId, TAccessType::atUser);
  AddDefault(FGroups, DefaultGroupAccessId, TAccessType::atGroup);
}

void TACLObject::AddCurrentUser(const std::string& ACurrentUserId, const std::string& ACurrentUserName) {
  if (IsUserInList(ACurrentUserId)) return;
  auto LEntry = std::make_unique<TACLItem>(this);
  LEntry->SetID(ACurrentUserId);
  LEntry->SetName(ACurrentUserName);
  LEntry->SetAccessType(TAccessType::atUser);
  AllowAllPrivileges(*LEntry);
  FUsers.Add(std::move(LEntry));
}

bool TACLObject::IsUserInList(std::string_view AUserId) const {
  for (const TACLItem* LItem : FUsers)
    if (SameText(LItem->GetID(), AUserId)) return true;
  return false;
}

std::unique_ptr<TStringList> TACLObject::GetAffectedAccessIds() const {
  auto LResult = std::make_unique<TStringList>();
  for (const TACLItem* LItem : FUsers) LResult->Add(LItem->GetID());
  for (const TACLItem* LItem : FGroups) LResult->Add(LItem->GetID());
  return LResult;
}

void TACLObject::Clear() {
  FUsers.Clear();
  FGroups.Clear();
}

void TACLObject::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TACLObject*>(&ASource);
  if (!LSource || LSource == this) return;
  TUpdateScope LUpdate(*this);
  FCurrentUserPrivileges = LSource->FCurrentUserPrivileges;
  auto CopyEntries = [this](const TACLItemList& AFrom, TACLItemList& ATo) {
    ATo.Clear();
    for (const TACLItem* LItem : AFrom) {
      auto LEntry = std::make_unique<TACLItem>(this);
      LEntry->Assign(*LItem);
      ATo.Add(std::move(LEntry));
    }
  };
  CopyEntries(LSource->FUsers, FUsers);
  CopyEntries(LSource->FGroups, FGroups);
}

} // namespace quil

namespace quil {

void TACLObject::Serialize(TSerializer& ASerializer) {
  TSerializerObjectMapperWithoutOptimization::WriteToSerializer(*this, ASerializer);
}

void TACLObject::Deserialize(TSerializer& ASerializer) {
  TSerializerObjectMapperWithoutOptimization::ReadFromSerializer(*this, ASerializer);
}

QUIL_DEFINE_CLASSES(TACLObject);

} // namespace quil
