#include "datamodel/assets/users/QuilUsers.h"

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "core/text/UlvexStringUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

TCollectionUpdater<TRightAssignment>& RightsUpdater() {
  static const auto LUpdater = std::make_shared<TCollectionUpdater<TRightAssignment>>(AllUpdateActions);
  return *LUpdater;
}

// The mappings of one group all carry the group's ID: the directory group tells them apart.
TCollectionUpdater<TADGroupMapping>& GroupMappingUpdater() {
  static const auto LUpdater = std::make_shared<TCollectionUpdater<TADGroupMapping>>(
      [](const TObject& ATarget, const TObject& ASource) {
        const auto& LTarget = static_cast<const TADGroupMapping&>(ATarget);
        const auto& LSource = static_cast<const TADGroupMapping&>(ASource);
        return SameText(LTarget.GetID(), LSource.GetID()) &&
               SameText(LTarget.GetADGroupObjectGuid(), LSource.GetADGroupObjectGuid());
      },
      AllUpdateActions);
  return *LUpdater;
}

// Overwrites the text's whole buffer before emptying it, so that no copy of a password stays
// behind in memory that is handed out again.
void WipeText(std::string& AText) noexcept {
  AText.resize(AText.capacity());
  volatile char* LData = AText.data();
  for (std::size_t i = 0; i < AText.size(); ++i) LData[i] = '\0';
  AText.clear();
}

} // namespace

// ---------------- TUserManagerItem ----------------

TUserManagerItem::TUserManagerItem() {
  FVisibleActionIds.SetOnChange([this](TStringList&) { AggregationChanged(); });
  FMemberIds.SetOnChange([this](TStringList&) { AggregationChanged(); });
  FRightsSubscription = FRights.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { RightListChanged(AItem, AAction); });
}

TUserManagerItem::~TUserManagerItem() {
  FRightsSubscription.Unsubscribe();
  FRightSubscriptions.clear();
  FVisibleActionIds.SetOnChange(nullptr);
  FMemberIds.SetOnChange(nullptr);
  FRights.Clear();
}

void TUserManagerItem::AggregationChanged() {
  if (!IsUpdatePending()) SetAction(TElementAction::eaEdit);
}

void TUserManagerItem::RightListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    FRightSubscriptions[AItem] = static_cast<TRightAssignment*>(AItem)->GetOnChanged().Subscribe(
        [this](TObject*) { SetAction(TElementAction::eaEdit); });
    SetAction(TElementAction::eaEdit);
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FRightSubscriptions.erase(AItem);
    SetAction(TElementAction::eaEdit);
    break;
  default: break;
  }
}

void TUserManagerItem::SetActiveRoles(TUserRoles AValue) {
  if (AValue == FActiveRoles) return;
  // the server revokes what was taken away; re-granting a role withdraws its revocation
  FRemovedRoles = (FRemovedRoles + (FActiveRoles - AValue)) - AValue;
  FActiveRoles = AValue;
  SetAction(TElementAction::eaEdit);
}

TRightAssignment& TUserManagerItem::CreateAndAddRightAssignment(const TRightItem& ARightItem) {
  auto LAssignment = std::make_unique<TRightAssignment>();
  LAssignment->Assign(ARightItem);
  LAssignment->SetAction(TElementAction::eaAdd);
  LAssignment->SetOwnerId(GetID());
  LAssignment->SetID(ARightItem.GetID());
  LAssignment->SetIsGroup(IsGroup());
  return FRights.Add(std::move(LAssignment));
}

void TUserManagerItem::ResetAction() {
  inherited::ResetAction();
  for (TRightAssignment* LRight : FRights) LRight->ResetAction();
}

void TUserManagerItem::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TUserManagerItem*>(&ASource);
  if (!LSource) return;
  FDescription = LSource->FDescription;
  FActiveRoles = LSource->FActiveRoles;
  FRemovedRoles = LSource->FRemovedRoles;
  {
    const TUpdateScope LUpdate(*this);
    FVisibleActionIds.Assign(LSource->FVisibleActionIds);
    FMemberIds.Assign(LSource->FMemberIds);
  }
  RightsUpdater().UpdateList(LSource->FRights, FRights);
}

bool TUserManagerItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TUserManagerItem*>(&AObj);
  return LOther && FActiveRoles == LOther->FActiveRoles && GetName() == LOther->GetName() &&
         GetDescription() == LOther->GetDescription();
}

// ---------------- TADGroupMapping ----------------

void TADGroupMapping::SetADGroupObjectGuid(const std::string& AValue) {
  if (AValue == FADGroupObjectGuid) return;
  FADGroupObjectGuid = AValue;
  FHashCode = 0;
  SetAction(TElementAction::eaEdit);
}

std::int32_t TADGroupMapping::GetHashCode() const {
  if (FHashCode == 0) FHashCode = CalculateHash(UpperCase(GetID()) + "|" + UpperCase(FADGroupObjectGuid));
  return FHashCode;
}

void TADGroupMapping::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TADGroupMapping*>(&ASource); LSource && LSource != this) {
    AssignDeclaredFields(*LSource);
    FHashCode = 0;
  }
}

bool TADGroupMapping::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TADGroupMapping*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID()) && DeclaredFieldsEqual(*LOther);
}

// ---------------- TQuilGroup ----------------

TQuilGroup::TQuilGroup() {
  FMappingsSubscription = FMappedActiveDirectoryGroups.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { ADGroupListChanged(AItem, AAction); });
}

TQuilGroup::~TQuilGroup() {
  FMappingsSubscription.Unsubscribe();
  FMappingSubscriptions.clear();
}

bool TQuilGroup::GetIsFullAccess() const { return SameText(GetID(), FullAccessGroupId); }

void TQuilGroup::ADGroupListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    SetAction(TElementAction::eaEdit);
    FMappingSubscriptions[AItem] = static_cast<TADGroupMapping*>(AItem)->GetOnChanged().Subscribe([this](TObject*) {
      SetAction(TElementAction::eaEdit);
      UpdateHasMappedGroupFlag();
    });
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    SetAction(TElementAction::eaEdit);
    FMappingSubscriptions.erase(AItem);
    break;
  default: return;
  }
  UpdateHasMappedGroupFlag();
}

void TQuilGroup::UpdateHasMappedGroupFlag() {
  if (IsUpdatePending()) return;
  bool LAny = false;
  for (TADGroupMapping* LMapping : FMappedActiveDirectoryGroups)
    if (!LMapping->IsDeleted()) LAny = true;
  FHasMappedActiveDirectoryGroups = LAny;
}

TADGroupMapping* TQuilGroup::CreateAndAddGroupMapping(const TADIdentifier& AIdentifier) {
  for (TADGroupMapping* LMapping : FMappedActiveDirectoryGroups)
    if (SameText(LMapping->GetADGroupObjectGuid(), AIdentifier.ObjectGuid) &&
        SameText(LMapping->GetDomainName(), AIdentifier.Domain))
      return nullptr;
  auto LMapping = std::make_unique<TADGroupMapping>();
  LMapping->SetAction(TElementAction::eaAdd);
  LMapping->SetID(GetID());
  LMapping->SetADGroupObjectGuid(AIdentifier.ObjectGuid);
  LMapping->SetDomainName(AIdentifier.Domain);
  return &FMappedActiveDirectoryGroups.Add(std::move(LMapping));
}

TADIdentifierArray TQuilGroup::GetAdGroupIdentifiers() const {
  TADIdentifierArray LResult;
  LResult.reserve(FMappedActiveDirectoryGroups.Count());
  for (const TADGroupMapping* LMapping : FMappedActiveDirectoryGroups)
    LResult.push_back({LMapping->GetADGroupObjectGuid(), LMapping->GetDomainName()});
  return LResult;
}

void TQuilGroup::ResetAction() {
  inherited::ResetAction();
  for (TADGroupMapping* LMapping : FMappedActiveDirectoryGroups) LMapping->ResetAction();
}

void TQuilGroup::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TQuilGroup*>(&ASource);
  if (!LSource) return;
  {
    const TUpdateScope LUpdate(*this);
    GroupMappingUpdater().UpdateList(LSource->FMappedActiveDirectoryGroups, FMappedActiveDirectoryGroups);
  }
  FHasMappedActiveDirectoryGroups = LSource->FHasMappedActiveDirectoryGroups;
}

// ---------------- TQuilUserOverview ----------------

void TQuilUserOverview::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TQuilUserOverview*>(&ASource)) AssignDeclaredFields(*LSource);
}

// ---------------- TQuilUser ----------------

TQuilUser::~TQuilUser() { ClearPlaintextPasswords(); }

bool TQuilUser::GetIsAdmin() const { return SameText(GetID(), AdministratorUserId); }

void TQuilUser::ClearPlaintextPasswords() noexcept {
  WipeText(FPlaintextConsolePassword);
  WipeText(FPlaintextWebPassword);
}

void TQuilUser::ResetAction() {
  inherited::ResetAction();
  ClearPlaintextPasswords();
}

void TQuilUser::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TQuilUser*>(&ASource)) {
    ClearPlaintextPasswords();
    AssignDeclaredFields(*LSource);
  }
}

QUIL_DEFINE_CLASSES(
    TUserManagerItem, TADGroupMapping, TQuilGroup, TQuilUserOverview, TQuilUser,
    TActiveDirectoryQuilUser);

} // namespace quil
