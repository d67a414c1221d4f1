/*
 * Implements the info posts, the permission tree and the settings object that owns both. A post
 * works out its post date from its other dates and stamps its modification time through SetAction
 * unless an update is pending. Permissions pass changes upwards through subscriptions to their
 * children, while deactivation runs downwards through SetActive and DisableSubPermissions. The
 * settings object registers its lists and its query with the base class, so the query is swapped
 * through SetSelfServiceQuery, which keeps that registration in step.
 */
#include "datamodel/config/webinterface/WebInterface.h"

#include "core/common/UpdateScope.h"
#include "core/data/QuilExceptions.h"
#include "core/lists/CollectionUpdater.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/Clock.h"

namespace quil {

void THDInfoData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  UpdateLastModified();
}

void THDInfoData::UpdateLastModified() {
  // The field is written directly, as SetLastModified would call SetAction and come back here.
  // Within an update the time is left alone, so given values can be kept.
  if (!IsUpdatePending())
    FLastModified = Now();
}

void THDInfoData::UpdatePostDate() {
  // With the flag set and a start date of 45000.5, the post date is 45000.5; with the flag off it
  // is the modification time, whatever start date is stored.
  FPostDate = FHasStartDate ? FStartDate : FLastModified;
}

void THDInfoData::SetLastModified(TDateTime AValue) {
  if (AValue != FLastModified) {
    FLastModified = AValue;
    // Outside an update this call stamps the current time over the value just stored; a given time
    // is kept only inside an update scope.
    SetAction(TElementAction::eaEdit);
  }
  UpdatePostDate();
}

void THDInfoData::SetStartDate(TDateTime AValue) {
  if (AValue != FStartDate) {
    FStartDate = AValue;
    SetAction(TElementAction::eaEdit);
  }
  UpdatePostDate();
}

void THDInfoData::SetEndDate(TDateTime AValue) {
  if (AValue != FEndDate) {
    FEndDate = AValue;
    SetAction(TElementAction::eaEdit);
  }
  // The end date plays no part in the post date, but the edit may have moved the modification time
  // it falls back on.
  UpdatePostDate();
}

void THDInfoData::SetHasStartDate(bool AValue) {
  if (AValue != FHasStartDate) {
    FHasStartDate = AValue;
    SetAction(TElementAction::eaEdit);
  }
  UpdatePostDate();
}

void THDInfoData::Serialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), GetID());
}

void THDInfoData::Deserialize(TSerializer& ASerializer) {
  bool ok = false;
  {
    // Setters called while reading see a pending update and do not replace the loaded modification
    // time with the present one. The scope closes before the result is checked, so a failed read
    // does not leave the update open.
    TUpdateScope update(*this);
    ok = TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
  }
  if (!ok)
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetID());
}

void THDInfoData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool THDInfoData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDInfoData*>(&AObj);
  return other && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

TSelfServicePermission::TSelfServicePermission() {
  auto list = std::make_shared<TSelfServicePermissionList>(true);
  // A plain pointer for access; the shared pointer is moved into InitChildren below, so the
  // address has to be taken first.
  FSubPermissions = list.get();
  FSubPermissionsSubscription =
      list->OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        HandleSubPermissionsChange(AItem, AAction);
      });
  InitChildren(std::move(list));
  SetOwnsChildren(true);
}

TSelfServicePermission::~TSelfServicePermission() {
  FOnDisablePermission.reset();
  // Dropped before the base class releases the children, since a removal event arriving then would
  // use members already destroyed.
  FSubPermissionsSubscription.Unsubscribe();
  FSubSubscriptions.clear();
}

void TSelfServicePermission::HandleSubPermissionsChange(TObject* AItem, TCollectionChangedAction AAction) {
  auto* item = static_cast<TSelfServicePermission*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    // The parent data is set before subscribing, so a change this raises in the child is not
    // forwarded by the new handler.
    item->SetParentId(GetID());
    item->FParentPermission = this;
    // The original sender is passed on, so a change deep in the tree reaches listeners at the root
    // naming the permission that changed.
    FSubSubscriptions.emplace_back(item, item->OnChanged().Subscribe([this](TObject* ASender) { DoChanged(ASender); }));
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    // This writes to the item, so the list has to raise the event while the item still exists.
    // ParentId keeps its old value.
    item->FParentPermission = nullptr;
    std::erase_if(FSubSubscriptions, [&](const auto& s) { return s.first == item; });
    break;
  default:
    break;
  }
}

void TSelfServicePermission::SetActive(bool AValue) {
  if (AValue == FIsActive)
    return;
  // Refused silently: the flag stays false and nothing is marked. Activation therefore goes from
  // the top down, and activating a parent does not bring its children back.
  if (AValue && FParentPermission && !FParentPermission->FIsActive)
    return;
  FIsActive = AValue;
  SetAction(TElementAction::eaEdit);
  if (!FIsActive)
    DisableSubPermissions();
}

void TSelfServicePermission::DisableSubPermissions() {
  // With A over B over C, all active, deactivating A fires the events of C, then B, then A. A
  // child already inactive returns at once from SetActive and fires nothing.
  for (auto* sub : *FSubPermissions)
    sub->SetActive(false);
  if (FOnDisablePermission)
    FOnDisablePermission->Invoke(this);
}

TNotifyEvent& TSelfServicePermission::GetOnDisablePermission() {
  // Created on first request; a permission nobody asked about has none, which
  // DisableSubPermissions checks for.
  if (!FOnDisablePermission)
    FOnDisablePermission = std::make_unique<TNotifyEvent>();
  return *FOnDisablePermission;
}

void TSelfServicePermission::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

void TSelfServicePermission::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Set directly: SetActive could refuse an active flag under an inactive parent, or switch off
  // children that are about to be updated from the source.
  FIsActive = source->FIsActive;
  TCollectionUpdater<TSelfServicePermission>::UpdateSingleList(*source->FSubPermissions, *FSubPermissions,
                                                               AllUpdateActions);
}

bool TSelfServicePermission::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TSelfServicePermission*>(&AObj);
  return other && GetName() == other->GetName() && FIsActive == other->FIsActive &&
         ListsStateEqual(*FSubPermissions, *other->FSubPermissions);
}

TWebInterfaceConfig::TWebInterfaceConfig() {
  RegisterConfigList(FHdInfoList);
  RegisterConfigList(FSelfServicePermissions);
  auto query = std::make_unique<TQueryData>();
  query->SetID(CSelfServiceQueryId);
  query->SetQueryBase(TQueryBase::qbHelpDesk);
  query->GetACL().AddDefaultEntries();
  SetSelfServiceQuery(std::move(query));
  FSelfServiceFields.Add(CDefaultSelfServiceField);
}

TWebInterfaceConfig::~TWebInterfaceConfig() {
  // The query member is destroyed before the base class is, so it has to be taken off the base's
  // books here.
  if (FSelfServiceQuery)
    UnregisterChildConfig(*FSelfServiceQuery);
}

void TWebInterfaceConfig::SetSelfServiceQuery(std::unique_ptr<TQueryData> AQuery) {
  // The old query must be unregistered while it still exists, because the assignment destroys it.
  // Null is accepted and leaves no query registered.
  if (FSelfServiceQuery)
    UnregisterChildConfig(*FSelfServiceQuery);
  FSelfServiceQuery = std::move(AQuery);
  if (FSelfServiceQuery)
    RegisterChildConfig(*FSelfServiceQuery);
}

void TWebInterfaceConfig::SetMaxAttachmentSize(std::int32_t AValue) {
  SetCheckedCount(*this, FMaxAttachmentSize, AValue, "MaxAttachmentSize", 0);
}

// The query object is kept and only its content is overwritten, so its registration stays valid;
// when either side has none, this side's query is left as it is.
void TWebInterfaceConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FIsWebInterfaceActive = source->FIsWebInterfaceActive;
  FDownloadEmbeddedImages = source->FDownloadEmbeddedImages;
  FMaxAttachmentSize = source->FMaxAttachmentSize;
  FAuthentication = source->FAuthentication;
  FIsAutoLoginAllowed = source->FIsAutoLoginAllowed;
  FSelfServiceFields.Assign(source->FSelfServiceFields);
  FSelfServiceMandatoryFields.Assign(source->FSelfServiceMandatoryFields);
  TCollectionUpdater<THDInfoData>::UpdateSingleList(source->FHdInfoList, FHdInfoList, AllUpdateActions);
  TCollectionUpdater<TSelfServicePermission>::UpdateSingleList(source->FSelfServicePermissions, FSelfServicePermissions,
                                                               AllUpdateActions);
  // A copy prepared for the database has no query to take.
  if (FSelfServiceQuery && source->FSelfServiceQuery)
    FSelfServiceQuery->Assign(*source->FSelfServiceQuery);
  FNewCommentIsVisibleToSelfService = source->FNewCommentIsVisibleToSelfService;
}

bool TWebInterfaceConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TWebInterfaceConfig*>(&AObj);
  if (!other)
    return false;
  // Two queries are compared by state and two missing ones count as equal; if just one is missing,
  // the settings differ.
  const bool queriesEqual = FSelfServiceQuery && other->FSelfServiceQuery
                                ? FSelfServiceQuery->IsStateEqualTo(*other->FSelfServiceQuery)
                                : !FSelfServiceQuery && !other->FSelfServiceQuery;
  return FIsWebInterfaceActive == other->FIsWebInterfaceActive &&
         FDownloadEmbeddedImages == other->FDownloadEmbeddedImages && FMaxAttachmentSize == other->FMaxAttachmentSize &&
         FAuthentication == other->FAuthentication && FIsAutoLoginAllowed == other->FIsAutoLoginAllowed &&
         FSelfServiceFields.GetText() == other->FSelfServiceFields.GetText() &&
         FSelfServiceMandatoryFields.GetText() == other->FSelfServiceMandatoryFields.GetText() &&
         ListsStateEqual(FHdInfoList, other->FHdInfoList) &&
         ListsStateEqual(FSelfServicePermissions, other->FSelfServicePermissions) && queriesEqual &&
         FNewCommentIsVisibleToSelfService == other->FNewCommentIsVisibleToSelfService;
}

void TWebInterfaceConfig::PrepareForDatabaseStorage() {
  inherited::PrepareForDatabaseStorage();
  // Going through the setter also unregisters the query.
  SetSelfServiceQuery(nullptr);
}

std::vector<TSelfServicePermission*>
TWebInterfaceConfig::GetActivePermissionsFromList(const TSelfServicePermissionList& AList) {
  std::vector<TSelfServicePermission*> result;
  for (auto* permission : AList)
    if (permission->GetIsActive())
      result.push_back(permission);
  return result;
}

std::vector<TSelfServicePermission*> TWebInterfaceConfig::GetActiveSelfServicePermissions() const {
  auto result = GetActivePermissionsFromList(FSelfServicePermissions);
  // A copy is walked because inserting into result may reallocate it and invalidate its iterators.
  const auto topLevel = result;
  for (auto* permission : topLevel) {
    // With A (a1 active, a2 inactive) and C (c1 active) both active and B inactive, the result is
    // A, C, a1, c1. Nothing below the second level is visited.
    auto subs = GetActivePermissionsFromList(permission->GetSubPermissions());
    result.insert(result.end(), subs.begin(), subs.end());
  }
  return result;
}

std::vector<TSelfServicePermission*> TWebInterfaceConfig::GetAllSelfServicePermissions() const {
  std::vector<TSelfServicePermission*> result;
  for (auto* permission : FSelfServicePermissions)
    result.push_back(permission);
  // A second pass keeps the top level ahead of the sub-permissions, active or not: A with a1 and B
  // with b1 give A, B, a1, b1.
  for (auto* permission : FSelfServicePermissions)
    for (auto* sub : permission->GetSubPermissions())
      result.push_back(sub);
  return result;
}

QUIL_DEFINE_CLASSES(THDInfoData, TSelfServicePermission, TWebInterfaceConfig);

} // namespace quil
