#include "datamodel/config/webinterface/WebInterface.h"

#include "core/data/QuilExceptions.h"
#include "core/common/UpdateScope.h"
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
  if (!IsUpdatePending()) FLastModified = Now();
}

void THDInfoData::UpdatePostDate() { FPostDate = FHasStartDate ? FStartDate : FLastModified; }

void THDInfoData::SetLastModified(TDateTime AValue) {
  if (AValue != FLastModified) {
    FLastModified = AValue;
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
  bool LOk = false;
  {
    TUpdateScope LUpdate(*this);
    LOk = TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
  }
  if (!LOk) throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetID());
}

void THDInfoData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool THDInfoData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDInfoData*>(&AObj);
  return LOther && GetName() == LOther->GetName() && DeclaredFieldsEqual(*LOther);
}

TSelfServicePermission::TSelfServicePermission() {
  auto LList = std::make_shared<TSelfServicePermissionList>(true);
  FSubPermissions = LList.get();
  FSubPermissionsSubscription = LList->OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        HandleSubPermissionsChange(AItem, AAction);
      });
  InitChildren(std::move(LList));
  SetOwnsChildren(true);
}

TSelfServicePermission::~TSelfServicePermission() {
  FOnDisablePermission.reset();
  FSubPermissionsSubscription.Unsubscribe();
  FSubSubscriptions.clear();
}

void TSelfServicePermission::HandleSubPermissionsChange(TObject* AItem, TCollectionChangedAction AAction) {
  auto* LItem = static_cast<TSelfServicePermission*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    LItem->SetParentId(GetID());
    LItem->FParentPermission = this;
    FSubSubscriptions.emplace_back(LItem, LItem->OnChanged().Subscribe([this](TObject* ASender) { DoChanged(ASender); }));
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    LItem->FParentPermission = nullptr;
    std::erase_if(FSubSubscriptions, [&](const auto& s) { return s.first == LItem; });
    break;
  default: break;
  }
}

void TSelfServicePermission::SetActive(bool AValue) {
  if (AValue == FIsActive) return;
  if (AValue && FParentPermission && !FParentPermission->FIsActive) return;
  FIsActive = AValue;
  SetAction(TElementAction::eaEdit);
  if (!FIsActive) DisableSubPermissions();
}

void TSelfServicePermission::DisableSubPermissions() {
  for (auto* LSub : *FSubPermissions) LSub->SetActive(false);
  if (FOnDisablePermission) FOnDisablePermission->Invoke(this);
}

TNotifyEvent& TSelfServicePermission::GetOnDisablePermission() {
  if (!FOnDisablePermission) FOnDisablePermission = std::make_unique<TNotifyEvent>();
  return *FOnDisablePermission;
}

void TSelfServicePermission::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void TSelfServicePermission::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FIsActive = LSource->FIsActive;
  TCollectionUpdater<TSelfServicePermission>::UpdateSingleList(*LSource->FSubPermissions, *FSubPermissions,
                                                               AllUpdateActions);
}

bool TSelfServicePermission::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TSelfServicePermission*>(&AObj);
  return LOther && GetName() == LOther->GetName() && FIsActive == LOther->FIsActive &&
         ListsStateEqual(*FSubPermissions, *LOther->FSubPermissions);
}

TWebInterfaceConfig::TWebInterfaceConfig() {
  RegisterConfigList(FHdInfoList);
  RegisterConfigList(FSelfServicePermissions);
  auto LQuery = std::make_unique<TQueryData>();
  LQuery->SetID(CSelfServiceQueryId);
  LQuery->SetQueryBase(TQueryBase::qbHelpDesk);
  LQuery->GetACL().AddDefaultEntries();
  SetSelfServiceQuery(std::move(LQuery));
  FSelfServiceFields.Add(CDefaultSelfServiceField);
}

TWebInterfaceConfig::~TWebInterfaceConfig() {
  if (FSelfServiceQuery) UnregisterChildConfig(*FSelfServiceQuery);
}

void TWebInterfaceConfig::SetSelfServiceQuery(std::unique_ptr<TQueryData> AQuery) {
  if (FSelfServiceQuery) UnregisterChildConfig(*FSelfServiceQuery);
  FSelfServiceQuery = std::move(AQuery);
  if (FSelfServiceQuery) RegisterChildConfig(*FSelfServiceQuery);
}

void TWebInterfaceConfig::SetMaxAttachmentSize(std::int32_t AValue) {
  SetCheckedCount(*this, FMaxAttachmentSize, AValue, "MaxAttachmentSize", 0);
}

void TWebInterfaceConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FIsWebInterfaceActive = LSource->FIsWebInterfaceActive;
  FDownloadEmbeddedImages = LSource->FDownloadEmbeddedImages;
  FMaxAttachmentSize = LSource->FMaxAttachmentSize;
  FAuthentication = LSource->FAuthentication;
  FIsAutoLoginAllowed = LSource->FIsAutoLoginAllowed;
  FSelfServiceFields.Assign(LSource->FSelfServiceFields);
  FSelfServiceMandatoryFields.Assign(LSource->FSelfServiceMandatoryFields);
  TCollectionUpdater<THDInfoData>::UpdateSingleList(LSource->FHdInfoList, FHdInfoList, AllUpdateActions);
  TCollectionUpdater<TSelfServicePermission>::UpdateSingleList(LSource->FSelfServicePermissions,
                                                               FSelfServicePermissions, AllUpdateActions);
  // A copy prepared for the database has no query to take.
  if (FSelfServiceQuery && LSource->FSelfServiceQuery) FSelfServiceQuery->Assign(*LSource->FSelfServiceQuery);
  FNewCommentIsVisibleToSelfService = LSource->FNewCommentIsVisibleToSelfService;
}

bool TWebInterfaceConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TWebInterfaceConfig*>(&AObj);
  if (!LOther) return false;
  const bool LQueriesEqual = FSelfServiceQuery && LOther->FSelfServiceQuery
                                 ? FSelfServiceQuery->IsStateEqualTo(*LOther->FSelfServiceQuery)
                                 : !FSelfServiceQuery && !LOther->FSelfServiceQuery;
  return FIsWebInterfaceActive == LOther->FIsWebInterfaceActive &&
         FDownloadEmbeddedImages == LOther->FDownloadEmbeddedImages &&
         FMaxAttachmentSize == LOther->FMaxAttachmentSize && FAuthentication == LOther->FAuthentication &&
         FIsAutoLoginAllowed == LOther->FIsAutoLoginAllowed &&
         FSelfServiceFields.GetText() == LOther->FSelfServiceFields.GetText() &&
         FSelfServiceMandatoryFields.GetText() == LOther->FSelfServiceMandatoryFields.GetText() &&
         ListsStateEqual(FHdInfoList, LOther->FHdInfoList) &&
         ListsStateEqual(FSelfServicePermissions, LOther->FSelfServicePermissions) && LQueriesEqual &&
         FNewCommentIsVisibleToSelfService == LOther->FNewCommentIsVisibleToSelfService;
}

void TWebInterfaceConfig::PrepareForDatabaseStorage() {
  inherited::PrepareForDatabaseStorage();
  SetSelfServiceQuery(nullptr);
}

std::vector<TSelfServicePermission*> TWebInterfaceConfig::GetActivePermissionsFromList(
    const TSelfServicePermissionList& AList) {
  std::vector<TSelfServicePermission*> LResult;
  for (auto* LPermission : AList)
    if (LPermission->GetIsActive()) LResult.push_back(LPermission);
  return LResult;
}

std::vector<TSelfServicePermission*> TWebInterfaceConfig::GetActiveSelfServicePermissions() const {
  auto LResult = GetActivePermissionsFromList(FSelfServicePermissions);
  const auto LTopLevel = LResult;
  for (auto* LPermission : LTopLevel) {
    auto LSubs = GetActivePermissionsFromList(LPermission->GetSubPermissions());
    LResult.insert(LResult.end(), LSubs.begin(), LSubs.end());
  }
  return LResult;
}

std::vector<TSelfServicePermission*> TWebInterfaceConfig::GetAllSelfServicePermissions() const {
  std::vector<TSelfServicePermission*> LResult;
  for (auto* LPermission : FSelfServicePermissions) LResult.push_back(LPermission);
  for (auto* LPermission : FSelfServicePermissions)
    for (auto* LSub : LPermission->GetSubPermissions()) LResult.push_back(LSub);
  return LResult;
}

QUIL_DEFINE_CLASSES(THDInfoData, TSelfServicePermission, TWebInterfaceConfig);

} // namespace quil
