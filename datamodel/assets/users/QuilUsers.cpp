/*
 * Keeps users and groups, their rights and their directory group mappings in step with their edit
 * state. Constructors subscribe to the lists, and the list handlers subscribe to each added entry,
 * so a change to a list or to an entry in it marks the owner as edited. Assign copies plain fields
 * directly and merges the owned lists through shared updaters, while ResetAction passes down to
 * the entries. A user record also wipes its plain-text passwords on reset, before a copy and on
 * destruction.
 */
#include "datamodel/assets/users/QuilUsers.h"

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "core/text/UlvexStringUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

TCollectionUpdater<TRightAssignment>& RightsUpdater() {
  static const auto updater = std::make_shared<TCollectionUpdater<TRightAssignment>>(AllUpdateActions);
  return *updater;
}

// The mappings of one group all carry the group's ID: the directory group tells them apart.
TCollectionUpdater<TADGroupMapping>& GroupMappingUpdater() {
  static const auto updater = std::make_shared<TCollectionUpdater<TADGroupMapping>>(
      [](const TObject& ATarget, const TObject& ASource) {
        // Two mappings of group G to directory groups A and B share the ID G, so matching by ID
        // alone would take one for the other.
        const auto& target = static_cast<const TADGroupMapping&>(ATarget);
        const auto& source = static_cast<const TADGroupMapping&>(ASource);
        return SameText(target.GetID(), source.GetID()) &&
               SameText(target.GetADGroupObjectGuid(), source.GetADGroupObjectGuid());
      },
      AllUpdateActions);
  return *updater;
}

// Overwrites the text's whole buffer before emptying it, so that no copy of a password stays
// behind in memory that is handed out again.
void WipeText(std::string& AText) noexcept {
  // Growing to the full capacity needs no reallocation and brings the spare bytes, which may hold
  // the tail of a longer earlier text, within reach of the loop.
  AText.resize(AText.capacity());
  // Writes through a volatile pointer may not be optimised away, although the text is emptied
  // right afterwards.
  volatile char* data = AText.data();
  for (std::size_t i = 0; i < AText.size(); ++i)
    data[i] = '\0';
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
  // The subscriptions and handlers capture this, so they are dropped before the rights are
  // cleared; otherwise the clearing would call back into an object being destroyed.
  FRightsSubscription.Unsubscribe();
  FRightSubscriptions.clear();
  FVisibleActionIds.SetOnChange(nullptr);
  FMemberIds.SetOnChange(nullptr);
  FRights.Clear();
}

void TUserManagerItem::AggregationChanged() {
  // While an update is pending, as during the list copies in Assign, changes to the two string
  // lists are not taken for edits.
  if (!IsUpdatePending())
    SetAction(TElementAction::eaEdit);
}

void TUserManagerItem::RightListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    // Keyed by the entry's address, so the subscription must be erased when the entry leaves the
    // list, whether it is removed or extracted.
    FRightSubscriptions[AItem] = static_cast<TRightAssignment*>(AItem)->GetOnChanged().Subscribe(
        [this](TObject*) { SetAction(TElementAction::eaEdit); });
    SetAction(TElementAction::eaEdit);
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FRightSubscriptions.erase(AItem);
    SetAction(TElementAction::eaEdit);
    break;
  default:
    break;
  }
}

// Example: going from {surHelpDesk} to {} puts surHelpDesk into FRemovedRoles; setting
// {surHelpDesk} again subtracts it, leaving FRemovedRoles empty.
void TUserManagerItem::SetActiveRoles(TUserRoles AValue) {
  if (AValue == FActiveRoles)
    return;
  // the server revokes what was taken away; re-granting a role withdraws its revocation
  FRemovedRoles = (FRemovedRoles + (FActiveRoles - AValue)) - AValue;
  FActiveRoles = AValue;
  SetAction(TElementAction::eaEdit);
}

TRightAssignment& TUserManagerItem::CreateAndAddRightAssignment(const TRightItem& ARightItem) {
  auto assignment = std::make_unique<TRightAssignment>();
  // The source is no TRightAssignment, so only the common part is copied and the status stays
  // rsNone. Owner, ID and group flag are filled in below, before the entry joins the list and its
  // changes are observed.
  assignment->Assign(ARightItem);
  assignment->SetAction(TElementAction::eaAdd);
  assignment->SetOwnerId(GetID());
  assignment->SetID(ARightItem.GetID());
  assignment->SetIsGroup(IsGroup());
  // The list takes ownership, and RightListChanged then subscribes to the entry and marks this
  // item as edited.
  return FRights.Add(std::move(assignment));
}

void TUserManagerItem::ResetAction() {
  inherited::ResetAction();
  for (TRightAssignment* right : FRights)
    right->ResetAction();
}

void TUserManagerItem::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TUserManagerItem*>(&ASource);
  if (!source)
    return;
  // Direct field copies bypass SetActiveRoles, which would work out removed roles from the old and
  // new sets instead of taking over those of the source.
  FDescription = source->FDescription;
  FActiveRoles = source->FActiveRoles;
  FRemovedRoles = source->FRemovedRoles;
  {
    const TUpdateScope update(*this);
    FVisibleActionIds.Assign(source->FVisibleActionIds);
    FMemberIds.Assign(source->FMemberIds);
  }
  RightsUpdater().UpdateList(source->FRights, FRights);
}

bool TUserManagerItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TUserManagerItem*>(&AObj);
  // Only roles, name and description count here; differing rights, members or visible actions do
  // not make two items unequal.
  return other && FActiveRoles == other->FActiveRoles && GetName() == other->GetName() &&
         GetDescription() == other->GetDescription();
}

// ---------------- TADGroupMapping ----------------

void TADGroupMapping::SetADGroupObjectGuid(const std::string& AValue) {
  if (AValue == FADGroupObjectGuid)
    return;
  // The comparison above is case-sensitive, so a GUID that differs only in case is stored and
  // counts as an edit.
  FADGroupObjectGuid = AValue;
  FHashCode = 0;
  SetAction(TElementAction::eaEdit);
}

std::int32_t TADGroupMapping::GetHashCode() const {
  // Computed on first use, with zero meaning not yet computed. Upper-casing gives mappings that
  // GroupMappingUpdater matches ignoring case the same hash, and the separator keeps AB and C
  // apart from A and BC.
  if (FHashCode == 0)
    FHashCode = CalculateHash(UpperCase(GetID()) + "|" + UpperCase(FADGroupObjectGuid));
  return FHashCode;
}

void TADGroupMapping::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TADGroupMapping*>(&ASource); source && source != this) {
    AssignDeclaredFields(*source);
    // The fields were copied without the setter, so the cached hash has to be dropped here.
    FHashCode = 0;
  }
}

bool TADGroupMapping::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TADGroupMapping*>(&AObj);
  return other && SameText(GetID(), other->GetID()) && DeclaredFieldsEqual(*other);
}

// ---------------- TQuilGroup ----------------

TQuilGroup::TQuilGroup() {
  FMappingsSubscription = FMappedActiveDirectoryGroups.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        ADGroupListChanged(AItem, AAction);
      });
}

TQuilGroup::~TQuilGroup() {
  // The list is destroyed only after this body, so the handler is detached first and cannot be
  // called on a partly destroyed group.
  FMappingsSubscription.Unsubscribe();
  FMappingSubscriptions.clear();
}

bool TQuilGroup::GetIsFullAccess() const {
  return SameText(GetID(), FullAccessGroupId);
}

void TQuilGroup::ADGroupListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    SetAction(TElementAction::eaEdit);
    FMappingSubscriptions[AItem] = static_cast<TADGroupMapping*>(AItem)->GetOnChanged().Subscribe([this](TObject*) {
      SetAction(TElementAction::eaEdit);
      // A changed mapping may now count as deleted, or no longer so, which can flip the flag.
      UpdateHasMappedGroupFlag();
    });
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    SetAction(TElementAction::eaEdit);
    FMappingSubscriptions.erase(AItem);
    break;
  default:
    return;
  }
  UpdateHasMappedGroupFlag();
}

void TQuilGroup::UpdateHasMappedGroupFlag() {
  // Assign merges the mappings under an update scope and copies the flag itself afterwards, so
  // nothing is recomputed meanwhile.
  if (IsUpdatePending())
    return;
  bool any = false;
  // Deleted mappings stay in the list but do not count: with one of two deleted the flag is true,
  // with both deleted it is false.
  for (TADGroupMapping* mapping : FMappedActiveDirectoryGroups)
    if (!mapping->IsDeleted())
      any = true;
  FHasMappedActiveDirectoryGroups = any;
}

TADGroupMapping* TQuilGroup::CreateAndAddGroupMapping(const TADIdentifier& AIdentifier) {
  for (TADGroupMapping* mapping : FMappedActiveDirectoryGroups)
    if (SameText(mapping->GetADGroupObjectGuid(), AIdentifier.ObjectGuid) &&
        SameText(mapping->GetDomainName(), AIdentifier.Domain))
      return nullptr;
  auto mapping = std::make_unique<TADGroupMapping>();
  mapping->SetAction(TElementAction::eaAdd);
  // The mapping carries the group's ID, not one of its own; together with the directory group GUID
  // it forms the key.
  mapping->SetID(GetID());
  mapping->SetADGroupObjectGuid(AIdentifier.ObjectGuid);
  mapping->SetDomainName(AIdentifier.Domain);
  // The list owns the mapping; the returned pointer is only borrowed.
  return &FMappedActiveDirectoryGroups.Add(std::move(mapping));
}

TADIdentifierArray TQuilGroup::GetAdGroupIdentifiers() const {
  TADIdentifierArray result;
  result.reserve(FMappedActiveDirectoryGroups.Count());
  for (const TADGroupMapping* mapping : FMappedActiveDirectoryGroups)
    result.push_back({mapping->GetADGroupObjectGuid(), mapping->GetDomainName()});
  return result;
}

void TQuilGroup::ResetAction() {
  inherited::ResetAction();
  for (TADGroupMapping* mapping : FMappedActiveDirectoryGroups)
    mapping->ResetAction();
}

void TQuilGroup::Assign(const TObject& ASource) {
  // Returning early keeps the updater from merging a list into itself.
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TQuilGroup*>(&ASource);
  if (!source)
    return;
  {
    const TUpdateScope update(*this);
    GroupMappingUpdater().UpdateList(source->FMappedActiveDirectoryGroups, FMappedActiveDirectoryGroups);
  }
  FHasMappedActiveDirectoryGroups = source->FHasMappedActiveDirectoryGroups;
}

// ---------------- TQuilUserOverview ----------------

void TQuilUserOverview::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TQuilUserOverview*>(&ASource))
    AssignDeclaredFields(*source);
}

// ---------------- TQuilUser ----------------

TQuilUser::~TQuilUser() {
  ClearPlaintextPasswords();
}

bool TQuilUser::GetIsAdmin() const {
  return SameText(GetID(), AdministratorUserId);
}

void TQuilUser::ClearPlaintextPasswords() noexcept {
  // Called from the destructor, ResetAction and Assign; wiping an already empty password does no
  // harm.
  WipeText(FPlaintextConsolePassword);
  WipeText(FPlaintextWebPassword);
}

void TQuilUser::ResetAction() {
  inherited::ResetAction();
  ClearPlaintextPasswords();
}

void TQuilUser::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TQuilUser*>(&ASource)) {
    // Wiped before the copy, since assigning a longer text may release the old buffer with the
    // previous password still in it.
    ClearPlaintextPasswords();
    AssignDeclaredFields(*source);
  }
}

QUIL_DEFINE_CLASSES(TUserManagerItem, TADGroupMapping, TQuilGroup, TQuilUserOverview, TQuilUser,
                    TActiveDirectoryQuilUser);

} // namespace quil
