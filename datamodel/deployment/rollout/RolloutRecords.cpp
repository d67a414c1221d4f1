#include "datamodel/deployment/rollout/RolloutRecords.h"

#include <mutex>

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

using enum TElementAction;

namespace {

std::mutex GDefaultsLock;
std::string GDefaultLockInputPassword;

template <class T>
void UpdateInBracket(TQuilData& AOwner, const TObjectList<T>& ASource, TObjectList<T>& ATarget) {
  TUpdateScope LUpdate(AOwner);
  TCollectionUpdater<T>::UpdateSingleList(ASource, ATarget, AllUpdateActions);
}

} // namespace

std::string DefaultLockInputPassword() {
  std::lock_guard LGuard(GDefaultsLock);
  return GDefaultLockInputPassword;
}

void SetDefaultLockInputPassword(const std::string& AValue) {
  std::lock_guard LGuard(GDefaultsLock);
  GDefaultLockInputPassword = AValue;
}

// ---- TJobCollectionLink

void TJobCollectionLink::SetJobCollection(const TTemplate* AValue) {
  if (AValue) FJobCollection.Assign(*AValue);
}

void TJobCollectionLink::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TJobCollectionLink*>(&ASource);
  if (!LSource) return;
  FTemplateId = LSource->FTemplateId;
  FCollectionId = LSource->FCollectionId;
  FPriority = LSource->FPriority;
  FJobCollection.Assign(LSource->FJobCollection);
}

bool TJobCollectionLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TJobCollectionLink*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && FTemplateId == LOther->FTemplateId &&
         FCollectionId == LOther->FCollectionId && FPriority == LOther->FPriority &&
         FJobCollection.GetID() == LOther->FJobCollection.GetID();
}

// ---- TRolloutTemplate

TRolloutTemplate::TRolloutTemplate() {
  FLinksSubscription = FJobCollectionLinks.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { JobCollectionChanged(AItem, AAction); });
  FDriverPackageIds.SetOnChange([this](TStringList&) { SetAction(eaEdit); });
}

TRolloutTemplate::~TRolloutTemplate() {
  FLinksSubscription.Unsubscribe();
  FDriverPackageIds.SetOnChange({});
}

void TRolloutTemplate::SetOperatingSystem(const TOperatingSystem& AValue) {
  if (FOperatingSystem.Equals(AValue)) return;
  FOperatingSystem.Assign(AValue);
  SetOsId(FOperatingSystem.GetID());
  SetAction(eaEdit);
}

void TRolloutTemplate::SetAnswerFile(const TAnswerFile& AValue) {
  if (FAnswerFile.Equals(AValue)) return;
  FAnswerFile.Assign(AValue);
  SetAnswerFileId(FAnswerFile.GetID());
  SetAction(eaEdit);
}

void TRolloutTemplate::SetBootImage(const TBootImage& AValue) {
  if (FBootImage.Equals(AValue)) return;
  FBootImage.Assign(AValue);
  SetImageId(FBootImage.GetID());
  SetAction(eaEdit);
}

void TRolloutTemplate::SetProductKey(const TProductKey& AValue) {
  if (FProductKey.Equals(AValue)) return;
  FProductKey.Clear();
  FProductKey.Assign(AValue);
  SetProductKeyId(FProductKey.GetID());
  SetAction(eaEdit);
}

bool TRolloutTemplate::GetIsSynced() const { return FOperatingSystem.GetIsSynced() && FBootImage.GetIsSynced(); }

std::int32_t TRolloutTemplate::PositionOf(const TJobCollectionLink& ALink) const {
  std::int32_t LPosition = 0;
  for (std::size_t i = 0; i < FJobCollectionLinks.Count(); ++i) {
    if (FJobCollectionLinks[i] == &ALink) return LPosition;
    if (!FJobCollectionLinks[i]->IsDeleted()) ++LPosition;
  }
  return 0;
}

void TRolloutTemplate::UpdateJobCollectionLinkPriorities() {
  if (IsUpdatePending()) return;
  for (std::size_t i = 0; i < FJobCollectionLinks.Count(); ++i)
    FJobCollectionLinks[i]->SetPriority(PositionOf(*FJobCollectionLinks[i]));
}

void TRolloutTemplate::JobCollectionChanged(TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction == TCollectionChangedAction::caAdded) {
    auto LLink = dynamic_cast<TJobCollectionLink*>(AItem);
    if (LLink && !IsUpdatePending()) {
      LLink->SetAction(eaAdd);
      LLink->SetPriority(PositionOf(*LLink));
    }
    SetAction(eaEdit);
  } else if (AAction == TCollectionChangedAction::caMoved) {
    UpdateJobCollectionLinkPriorities();
    SetAction(eaEdit);
  }
}

void TRolloutTemplate::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FJobCollectionLinks);
}

bool TRolloutTemplate::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TRolloutTemplate*>(&AObj);
  return LOther && SameClass(*this, *LOther) && SameText(GetID(), LOther->GetID());
}

void TRolloutTemplate::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TRolloutTemplate*>(&ASource);
  if (!LSource) return;
  FDescription = LSource->FDescription;
  FIsInteractive = LSource->FIsInteractive;
  FOsId = LSource->FOsId;
  FAnswerFileId = LSource->FAnswerFileId;
  FImageId = LSource->FImageId;
  FProductKeyId = LSource->FProductKeyId;
  FLanguage = LSource->FLanguage;
  FOsEdition = LSource->FOsEdition;
  FLockInput = LSource->FLockInput;
  FLockInputPassword = LSource->FLockInputPassword;
  FLockInputHidden = LSource->FLockInputHidden;
  FWimEntryEdition = LSource->FWimEntryEdition;
  FWimEntryIndex = LSource->FWimEntryIndex;
  FOperatingSystem.Assign(LSource->FOperatingSystem);
  FAnswerFile.Assign(LSource->FAnswerFile);
  FBootImage.Assign(LSource->FBootImage);
  FProductKey.Assign(LSource->FProductKey);
  TUpdateScope LUpdate(*this);
  FDriverPackageIds.Assign(LSource->FDriverPackageIds);
  TCollectionUpdater<TJobCollectionLink>::UpdateSingleList(LSource->FJobCollectionLinks, FJobCollectionLinks,
                                                           AllUpdateActions);
}

bool TRolloutTemplate::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TRolloutTemplate*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         GetParentId() == LOther->GetParentId() && FDescription == LOther->FDescription &&
         FIsInteractive == LOther->FIsInteractive && FOsId == LOther->FOsId && FAnswerFileId == LOther->FAnswerFileId &&
         FImageId == LOther->FImageId && FProductKeyId == LOther->FProductKeyId && FLanguage == LOther->FLanguage &&
         FOsEdition == LOther->FOsEdition && FWimEntryEdition == LOther->FWimEntryEdition &&
         FWimEntryIndex == LOther->FWimEntryIndex && FLockInput == LOther->FLockInput &&
         FLockInputPassword == LOther->FLockInputPassword && FLockInputHidden == LOther->FLockInputHidden &&
         FDriverPackageIds.Equals(LOther->FDriverPackageIds) &&
         ListsStateEqual(FJobCollectionLinks, LOther->FJobCollectionLinks);
}

// ---- TDriver

TDriver::TDriver() {
  for (TStringList* LList : {&FOSVersions, &FOSArchitectures, &FOSArchitectureNames}) {
    LList->SetSorted(true);
    LList->SetDuplicates(TDuplicates::dupIgnore);
  }
  FOSNames.SetStrictDelimiter(true);
  FOSArchitectureNames.SetStrictDelimiter(true);
  for (TStringList* LList : {&FOSVersions, &FOSArchitectures, &FFiles, &FOSNames, &FOSArchitectureNames})
    LList->SetOnChange([this](TStringList&) {
      if (!FAssigning) SetAction(eaEdit);
    });
}

bool TDriver::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDriver*>(&AObj);
  return LOther && SameText(FInfContentHash, LOther->FInfContentHash) &&
         FSupportedArchitectures == LOther->FSupportedArchitectures;
}

void TDriver::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TDriver*>(&ASource);
  if (!LSource) return;
  FAssigning = true;
  try {
    FOSNames.Assign(LSource->FOSNames);
    FOSArchitectureNames.Assign(LSource->FOSArchitectureNames);
    FSupportedArchitectures = LSource->FSupportedArchitectures;
    FFiles.Assign(LSource->FFiles);
    FRootPath = LSource->FRootPath;
    FInfContent = LSource->FInfContent;
    FOSVersions.Assign(LSource->FOSVersions);
    FOSArchitectures.Assign(LSource->FOSArchitectures);
    FVersion = LSource->FVersion;
    FProvider = LSource->FProvider;
    FDriverClass = LSource->FDriverClass;
    FDriverClassGUID = LSource->FDriverClassGUID;
    FInfContentHash = LSource->FInfContentHash;
    FDescription = LSource->FDescription;
  } catch (...) {
    FAssigning = false;
    throw;
  }
  FAssigning = false;
}

// ---- driver packages

void TDriverPackageLinkDetail::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TDriverPackageLinkDetail*>(&ASource);
  if (!LSource) return;
  FDescription = LSource->FDescription;
  FProvider = LSource->FProvider;
  FVersion = LSource->FVersion;
  FOSVersions.Assign(LSource->FOSVersions);
  FOSArchitectures.Assign(LSource->FOSArchitectures);
  FDriverClassGUID = LSource->FDriverClassGUID;
  FDriverClass = LSource->FDriverClass;
}

bool TDriverPackageLinkDetail::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDriverPackageLinkDetail*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         FDescription == LOther->FDescription && FVersion == LOther->FVersion && FProvider == LOther->FProvider &&
         FOSVersions.Equals(LOther->FOSVersions) && FOSArchitectures.Equals(LOther->FOSArchitectures) &&
         FDriverClassGUID == LOther->FDriverClassGUID && FDriverClass == LOther->FDriverClass;
}

void TDriverPackageLink::SetDriverID(const std::string& AValue) {
  if (AValue != FDriverID) {
    FDriverID = AValue;
    SetAction(eaEdit);
  }
  FDetails.SetID(AValue);
}

void TDriverPackageLink::SetName(const std::string& AValue) {
  inherited::SetName(AValue);
  FDetails.SetName(AValue);
}

TOSArchitectures TDriverPackageLink::GetOSArchitectures() const {
  if (FArchitectures.Empty()) {
    const TStringList& LNames = FDetails.GetOSArchitectures();
    for (int i = 0; i < LNames.Count(); ++i) {
      const TOSArchitecture LArchitecture = StringToOsArchitecture(LNames[i]);
      if (LArchitecture != TOSArchitecture::oaUnknown) FArchitectures.Include(LArchitecture);
    }
  }
  return FArchitectures;
}

void TDriverPackageLink::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TDriverPackageLink*>(&ASource);
  if (!LSource) return;
  SetPackageID(LSource->GetPackageID());
  FDriverID = LSource->FDriverID;
  FDetails.Assign(LSource->FDetails);
  FArchitectures = {};
}

bool TDriverPackageLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDriverPackageLink*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && GetPackageID() == LOther->GetPackageID() &&
         FDriverID == LOther->FDriverID && FDetails.IsStateEqualTo(LOther->FDetails);
}

void TDriverPackage::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TDriverPackage*>(&ASource);
  if (!LSource) return;
  FDescription = LSource->FDescription;
  TCollectionUpdater<TDriverPackageLink>::UpdateSingleList(LSource->FDrivers, FDrivers, AllUpdateActions);
}

bool TDriverPackage::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDriverPackage*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         GetParentId() == LOther->GetParentId() && FDescription == LOther->FDescription &&
         ListsStateEqual(FDrivers, LOther->FDrivers);
}

// ---- per-client records

void TRolloutStatus::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TRolloutStatus*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TRolloutStatus::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TRolloutStatus*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

void TClientDetailsData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  if (auto LSource = dynamic_cast<const TClientDetailsData*>(&ASource)) {
    FProductKey.Assign(LSource->FProductKey);
    FRolloutStatus.Assign(LSource->FRolloutStatus);
    FRolloutTemplate.Assign(LSource->FRolloutTemplate);
    FOsIdentifiers.Clear();
    for (std::size_t i = 0; i < LSource->FOsIdentifiers.Count(); ++i) {
      auto LCopy = std::make_unique<TOsIdentifier>();
      LCopy->Assign(*LSource->FOsIdentifiers[i]);
      FOsIdentifiers.Add(std::move(LCopy));
    }
    FMacAdress.Assign(LSource->FMacAdress);
  }
  inherited::Assign(ASource);
}

bool TClientDetailsData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TClientDetailsData*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && FProductKey.IsStateEqualTo(LOther->FProductKey) &&
         FRolloutStatus.IsStateEqualTo(LOther->FRolloutStatus) &&
         FRolloutTemplate.IsStateEqualTo(LOther->FRolloutTemplate) &&
         ListsStateEqual(FOsIdentifiers, LOther->FOsIdentifiers) && FMacAdress.Equals(LOther->FMacAdress);
}

void TClientRolloutConfig::SetProductKey(TProductKey* AValue) {
  if (AValue != FProductKey.Get()) FProductKey = AValue;
  SetProductKeyId(AValue ? AValue->GetID() : std::string());
}

void TClientRolloutConfig::SetRolloutTemplate(TRolloutTemplate* AValue) {
  if (AValue != FRolloutTemplate.Get()) FRolloutTemplate = AValue;
  SetRolloutTemplateId(AValue ? AValue->GetID() : std::string());
}

bool TClientRolloutConfig::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TClientRolloutConfig*>(&AObj);
  return LOther && SameClass(*this, *LOther) && FClientId == LOther->FClientId;
}

std::int32_t TClientRolloutConfig::GetHashCode() const {
  return static_cast<std::int32_t>(std::hash<std::string>{}(FClientId));
}

void TClientRolloutConfig::Assign(const TClientRolloutConfig& ASource) {
  if (&ASource == this) return;
  AssignDeclaredFields(ASource);
  FProductKey = ASource.FProductKey;
  FRolloutTemplate = ASource.FRolloutTemplate;
}

// ---- rollout job

void TRolloutJobAction::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TRolloutJobAction*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TRolloutJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TRolloutJobAction*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

bool TRolloutJobLogItem::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TRolloutJobLogItem*>(&AObj);
  return LOther && SameClass(*this, *LOther) && SameText(GetID(), LOther->GetID());
}

void TRolloutJobLogItem::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TRolloutJobLogItem*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TRolloutJobLogItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TRolloutJobLogItem*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

void TRolloutJobLogDetails::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TRolloutJobLogDetails*>(&ASource);
  if (!LSource) return;
  FClientId = LSource->FClientId;
  FComputerName = LSource->FComputerName;
  FJobName = LSource->FJobName;
  TCollectionUpdater<TRolloutJobLogItem>::UpdateSingleList(LSource->FLogEntries, FLogEntries, AllUpdateActions);
}

bool TRolloutJobLogDetails::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TRolloutJobLogDetails*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && FClientId == LOther->FClientId &&
         FComputerName == LOther->FComputerName && FJobName == LOther->FJobName &&
         ListsStateEqual(FLogEntries, LOther->FLogEntries);
}

QUIL_DEFINE_CLASSES(
    TJobCollectionLink, TRolloutTemplate, TDriver, TDriverPackageLinkDetail, TDriverPackageLink,
    TDriverPackage, TRolloutStatus, TClientDetailsData, TClientRolloutConfig, TRolloutJobAction,
    TRolloutTemplateJobAction, TRolloutJobLogItem, TRolloutJobLogDetails);

} // namespace quil
