#include "datamodel/assets/compliance/Compliance.h"

#include <limits>

#include "core/common/HashGuid.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/assets/licences/LicenceValues.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TLicenseConsumerSkipReason SkipReasonOf(TCoefficientFormulaErrorKind AKind) noexcept {
  switch (AKind) {
    case TCoefficientFormulaErrorKind::fekEmptyVariable: return TLicenseConsumerSkipReason::srCoefficientEmptyVariables;
    case TCoefficientFormulaErrorKind::fekCalculation: return TLicenseConsumerSkipReason::srCoefficientCalculationError;
    default: return TLicenseConsumerSkipReason::srCoefficientSyntaxError;
  }
}

// ---------------- consumers ----------------

const std::string& TLicenseConsumer::GetID() const {
  if (!FID.empty()) return FID;
  if (FComputedId.empty())
    FComputedId = GetHashGUID(FReferenceId + FPhysicalReferenceId + FProductId + FDirectProductId + GetParentId() +
                              std::to_string(FInstanceNumber));
  return FComputedId;
}

void TLicenseConsumer::ClearId() noexcept {
  FID.clear();
  FComputedId.clear();
  FHashCode = 0;
}

void TLicenseConsumer::SetParentId(const std::string& AValue) {
  if (AValue == FParentId) return;
  FParentId = AValue;
  ClearId();
  SetAction(TElementAction::eaMove);
}

#define QUIL_CONSUMER_KEY_SETTER(TYPE, NAME)                                                       \
  void TLicenseConsumer::Set##NAME(TYPE AValue) {                                                  \
    F##NAME = AValue;                                                                              \
    ClearId();                                                                                     \
    QuilMarkEdited();                                                                              \
  }
QUIL_CONSUMER_KEY_SETTER(const std::string&, ProductId)
QUIL_CONSUMER_KEY_SETTER(const std::string&, ReferenceId)
QUIL_CONSUMER_KEY_SETTER(const std::string&, PhysicalReferenceId)
QUIL_CONSUMER_KEY_SETTER(const std::string&, DirectProductId)
QUIL_CONSUMER_KEY_SETTER(std::int32_t, InstanceNumber)
#undef QUIL_CONSUMER_KEY_SETTER

void TLicenseConsumer::SetEffectiveUsage(double AValue) {
  if (LicenceSameValue(AValue, FEffectiveUsage)) return;
  FEffectiveUsage = AValue;
  QuilMarkEdited();
}

bool TLicenseConsumer::GetIsLicensed() const noexcept {
  return (FState == TLicenseConsumerState::csValidLicensed || FState == TLicenseConsumerState::csLicensedConcurrentUse) &&
         !FUsedLicenseId.empty();
}

void TLicenseConsumer::RemoveLicense() {
  FUsedLicenseId.clear();
  FIsDowngrade = false;
  FIsUpgrade = false;
}

void TLicenseConsumer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseConsumer*>(&ASource); LSource && LSource != this) {
    AssignDeclaredFields(*LSource);
    FComputedId = LSource->FComputedId;
  }
}

bool TLicenseConsumer::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseConsumer*>(&AObj);
  return LOther && FIsUpgrade == LOther->FIsUpgrade && FIsDowngrade == LOther->FIsDowngrade &&
         FState == LOther->FState && FSkipReason == LOther->FSkipReason &&
         LicenceSameValue(FEffectiveUsage, LOther->FEffectiveUsage) && FUsedLicenseId == LOther->FUsedLicenseId &&
         FProductId == LOther->FProductId && FReferenceId == LOther->FReferenceId;
}

void TClientLicenseConsumer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TClientLicenseConsumer*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TClientLicenseConsumer::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TClientLicenseConsumer*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FPrimaryUser == LOther->FPrimaryUser;
}

// ---------------- compliance licences ----------------

void TComplianceLicense::UpdateId() { SetID(GetHashGUID(FLicenseId + "_" + FProductId)); }

void TComplianceLicense::SetLicenseId(const std::string& AValue) {
  if (AValue == FLicenseId) return;
  FLicenseId = AValue;
  QuilMarkEdited();
  UpdateId();
}

void TComplianceLicense::SetProductId(const std::string& AValue) {
  if (AValue == FProductId) return;
  FProductId = AValue;
  QuilMarkEdited();
  UpdateId();
}

namespace {
// An infinite count is kept as 0 with its flag set.
void StoreCount(double AValue, double& ACount, bool& AInfinite) noexcept {
  if (std::isinf(AValue)) {
    ACount = 0;
    AInfinite = true;
  } else {
    ACount = AValue;
    AInfinite = false;
  }
}
} // namespace

void TComplianceLicense::SetLicenseCount(double AValue) {
  if (AValue == FLicenseCount) return;
  StoreCount(AValue, FLicenseCount, FHasInfiniteLicenseCount);
  UpdateBalance();
  QuilMarkEdited();
}

void TComplianceLicense::SetValidLicenseCount(double AValue) {
  if (AValue == FValidLicenseCount) return;
  StoreCount(AValue, FValidLicenseCount, FHasInfiniteValidLicenseCount);
  UpdateBalance();
  QuilMarkEdited();
}

void TComplianceLicense::SetHasInfiniteLicenseCount(bool AValue) {
  FHasInfiniteLicenseCount = AValue;
  if (AValue) FLicenseCount = 0;
}

void TComplianceLicense::SetHasInfiniteValidLicenseCount(bool AValue) {
  FHasInfiniteValidLicenseCount = AValue;
  if (AValue) FValidLicenseCount = 0;
}

void TComplianceLicense::SetDowngrades(double AValue) {
  if (AValue == FDowngrades) return;
  FDowngrades = AValue;
  UpdateBalance();
  QuilMarkEdited();
}

void TComplianceLicense::SetEffectiveUsage(double AValue) {
  if (AValue == FEffectiveUsage) return;
  FEffectiveUsage = AValue;
  UpdateBalance();
  QuilMarkEdited();
}

void TComplianceLicense::UpdateBalance() noexcept {
  if (FHasInfiniteLicenseCount || FHasInfiniteValidLicenseCount) {
    FEffectiveAvailableLicenses = 0;
    FBalance = 0;
  } else {
    FEffectiveAvailableLicenses = FValidLicenseCount + FDowngrades;
    FBalance = FEffectiveAvailableLicenses - FEffectiveUsage;
  }
}

void TComplianceLicense::AssignLicense(const TLicense& ALicense) {
  SetName(ALicense.GetName());
  SetLicenseId(ALicense.GetID());
  SetProductId(ALicense.GetProductId());
  SetLicenseCount(ALicense.GetHasLimitedLicenseCount() ? ALicense.GetLicenseCount()
                                                       : std::numeric_limits<double>::infinity());
  SetValidLicenseCount(ALicense.GetAvailableLicenseCount());
  SetPotentialReservedByUpgrades(ALicense.GetPotentialReservedByUpgrades());
}

void TComplianceLicense::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TComplianceLicense*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TComplianceLicense::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TComplianceLicense*>(&AObj);
  return LOther && FState == LOther->FState && FLicenseOrigin == LOther->FLicenseOrigin &&
         LicenceSameValue(FBalance, LOther->FBalance) && LicenceSameValue(FLicenseCount, LOther->FLicenseCount) &&
         LicenceSameValue(FValidLicenseCount, LOther->FValidLicenseCount) &&
         LicenceSameValue(FEffectiveAvailableLicenses, LOther->FEffectiveAvailableLicenses) &&
         LicenceSameValue(FDowngrades, LOther->FDowngrades) &&
         LicenceSameValue(FEffectiveUsage, LOther->FEffectiveUsage) &&
         LicenceSameValue(FPotentialReservedByUpgrades, LOther->FPotentialReservedByUpgrades) &&
         FProductId == LOther->FProductId;
}

// ---------------- downgrades ----------------

void TDowngrades::SetProductId(const std::string& AValue) {
  if (AValue == FProductId) return;
  FProductId = AValue;
  SetID(NewGuidString());
  QuilMarkEdited();
}

void TDowngrades::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TDowngrades*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TDowngrades::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDowngrades*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

// ---------------- compliance products ----------------

TComplianceProduct::TComplianceProduct() {
  const auto LMark = [this](TObjectListBase&, TObject*, TCollectionChangedAction) { QuilMarkEdited(); };
  for (TLicenseConsumerList* LList : {&FNewConsumers, &FPrivilegedConsumers, &FPrivilegedLicensedConsumers})
    FSubscriptions.push_back(LList->OnChanged().Subscribe(LMark));
  FInactiveConsumerIds.SetOnChange([this](TStringList&) { QuilMarkEdited(); });
}

TComplianceProduct::~TComplianceProduct() {
  FInactiveConsumerIds.SetOnChange(nullptr);
  FSubscriptions.clear();
}

void TComplianceProduct::SetValidLicenseCount(double AValue) {
  if (AValue == FValidLicenseCount) return;
  StoreCount(AValue, FValidLicenseCount, FHasInfiniteValidLicenseCount);
  UpdateBalance();
  QuilMarkEdited();
}

void TComplianceProduct::SetHasInfiniteValidLicenseCount(bool AValue) {
  FHasInfiniteValidLicenseCount = AValue;
  if (AValue) FValidLicenseCount = 0;
}

#define QUIL_BALANCED_SETTER(NAME)                                                                 \
  void TComplianceProduct::Set##NAME(double AValue) {                                             \
    if (AValue == F##NAME) return;                                                                 \
    F##NAME = AValue;                                                                              \
    UpdateBalance();                                                                               \
    QuilMarkEdited();                                                                              \
  }
QUIL_BALANCED_SETTER(Downgrades)
QUIL_BALANCED_SETTER(EffectiveUsage)
QUIL_BALANCED_SETTER(EffectiveAvailableLicenses)
#undef QUIL_BALANCED_SETTER

void TComplianceProduct::UpdateBalance() noexcept {
  if (FHasInfiniteValidLicenseCount) {
    FEffectiveAvailableLicenses = 0;
    FBalance = 0;
  } else {
    FEffectiveAvailableLicenses = FValidLicenseCount + FDowngrades;
    FBalance = FEffectiveAvailableLicenses - FEffectiveUsage;
  }
}

void TComplianceProduct::AssignLicenseProductAndTakeOwnership(std::unique_ptr<TLicenseProduct> AProduct) {
  Clear();
  FLicenseProduct = std::move(AProduct);
  TLicenseProduct* LProduct = FLicenseProduct.get();
  if (!LProduct) return;
  FID = LProduct->GetID();
  FName = LProduct->GetName();
  FHashCode = 0;
  for (TLinkItem* LItem : LProduct->GetLicenseCollection().GetLinks()) {
    if (LItem->IsDeleted()) continue;
    auto* LLink = static_cast<TLicenseProductLicenseLink*>(LItem);
    auto LLicense = std::make_unique<TLicense>();
    LLicense->SetID(LLink->GetID());
    LLicense->SetProductId(LLink->GetParentId());
    LLicense->SetLicenseCount(LLink->GetLicenseCount());
    LLicense->SetHasNewVersionRight(LLink->GetHasNewVersionRight());
    LLicense->SetNewVersionRightDate(LLink->GetNewVersionRightDate());
    LLicense->SetCanUseNewVersionRight(LLink->GetCanUseNewVersionRight());
    LLicense->ResetAction();
    (LLink->GetLinkKind() == TLicenseLinkKind::lkLinkedExplicitly ? FDirectLicenses : FIndirectLicenses)
        .Add(std::move(LLicense));
  }
}

void TComplianceProduct::Clear() {
  FNewConsumers.Clear();
  FInactiveConsumerIds.Clear();
  FPrivilegedConsumers.Clear();
  FPrivilegedLicensedConsumers.Clear();
  FDirectLicenses.Clear();
  FIndirectLicenses.Clear();
  GetComplianceLicenses().Clear();
}

void TComplianceProduct::ResetAction() {
  inherited::ResetAction();
  for (TLicenseConsumerList* LList : {&FNewConsumers, &FPrivilegedConsumers, &FPrivilegedLicensedConsumers})
    for (TLicenseConsumer* LConsumer : *LList) LConsumer->ResetAction();
  for (TComplianceLicense* LLicense : GetComplianceLicenses()) LLicense->ResetAction();
}

void TComplianceProduct::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TComplianceProduct*>(&ASource);
  if (!LSource) return;
  AssignDeclaredFields(*LSource);
  TCollectionUpdater<TComplianceLicense>::UpdateSingleList(LSource->GetComplianceLicenses(), GetComplianceLicenses(),
                                                           AllUpdateActions);
}

bool TComplianceProduct::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TComplianceProduct*>(&AObj);
  if (!LOther || !SameText(GetID(), LOther->GetID()) || FState != LOther->FState ||
      FHasInfiniteValidLicenseCount != LOther->FHasInfiniteValidLicenseCount ||
      !LicenceSameValue(FValidLicenseCount, LOther->FValidLicenseCount) ||
      !LicenceSameValue(FDowngrades, LOther->FDowngrades) ||
      !LicenceSameValue(FEffectiveUsage, LOther->FEffectiveUsage) ||
      !LicenceSameValue(FEffectiveAvailableLicenses, LOther->FEffectiveAvailableLicenses) ||
      !LicenceSameValue(FBalance, LOther->FBalance))
    return false;
  const auto& LMine = GetComplianceLicenses();
  const auto& LTheirs = LOther->GetComplianceLicenses();
  if (LMine.Count() != LTheirs.Count()) return false;
  for (std::size_t i = 0; i < LMine.Count(); ++i)
    if (!LMine[i]->IsStateEqualTo(*LTheirs[i])) return false;
  return true;
}

namespace {
template <class T>
bool ListsStateEqual(const TObjectList<T>& A, const TObjectList<T>& B) {
  if (A.Count() != B.Count()) return false;
  for (std::size_t i = 0; i < A.Count(); ++i)
    if (!A[i]->IsStateEqualTo(*B[i])) return false;
  return true;
}
} // namespace

void TComplianceProductDetails::Clear() {
  inherited::Clear();
  FProductDowngrades.Clear();
  FClients.Clear();
  FContacts.Clear();
  FAssets.Clear();
}

void TComplianceProductDetails::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TComplianceProductDetails*>(&ASource);
  if (!LSource) return;
  TCollectionUpdater<TDowngrades>::UpdateSingleList(LSource->FProductDowngrades, FProductDowngrades, AllUpdateActions);
  TCollectionUpdater<TClientLicenseConsumer>::UpdateSingleList(LSource->FClients, FClients, AllUpdateActions);
  TCollectionUpdater<TContactLicenseConsumer>::UpdateSingleList(LSource->FContacts, FContacts, AllUpdateActions);
  TCollectionUpdater<TAssetLicenseConsumer>::UpdateSingleList(LSource->FAssets, FAssets, AllUpdateActions);
}

bool TComplianceProductDetails::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TComplianceProductDetails*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && GetName() == LOther->GetName() &&
         ListsStateEqual(FProductDowngrades, LOther->FProductDowngrades) && ListsStateEqual(FClients, LOther->FClients) &&
         ListsStateEqual(FContacts, LOther->FContacts) && ListsStateEqual(FAssets, LOther->FAssets);
}

// ---------------- client virtualization ----------------

void TVirtualizationClientLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TVirtualizationClientLink*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TVirtualizationClientLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TVirtualizationClientLink*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

TClientVirtualizationConfig::TClientVirtualizationConfig() {
  for (TLinkCollection* LLinks : {&FVirtualMachineLinks, &FHostLinks}) {
    LLinks->SetOwner(this);
    FSubscriptions.push_back(LLinks->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
    FSubscriptions.push_back(LLinks->GetOnLinkChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
  }
}

TClientVirtualizationConfig::~TClientVirtualizationConfig() { FSubscriptions.clear(); }

void TClientVirtualizationConfig::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FVirtualMachineLinks.SetID(AValue);
}

void TClientVirtualizationConfig::ResetAction() {
  inherited::ResetAction();
  FVirtualMachineLinks.ResetAction();
  FHostLinks.ResetAction();
}

void TClientVirtualizationConfig::Assign(const TObject& ASource) {
  // emptying the host links first would lose them when the source is this record
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TClientVirtualizationConfig*>(&ASource);
  if (!LSource) return;
  FVirtualizationType = LSource->FVirtualizationType;
  FVirtualMachineLinks.Assign(LSource->FVirtualMachineLinks);
  auto& LLinks = FHostLinks.GetLinks();
  LLinks.Clear();
  for (const TLinkItem* LLink : LSource->FHostLinks.GetLinks())
    LLinks.Add(std::unique_ptr<TLinkItem>(static_cast<TLinkItem*>(LLink->Clone().release())));
}

bool TClientVirtualizationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TClientVirtualizationConfig*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID()) && GetName() == LOther->GetName() &&
         FVirtualizationType == LOther->FVirtualizationType &&
         FVirtualMachineLinks.IsStateEqualTo(LOther->FVirtualMachineLinks) &&
         FHostLinks.IsStateEqualTo(LOther->FHostLinks);
}

QUIL_DEFINE_CLASSES(
    TLicenseConsumer, TClientLicenseConsumer, TAssetLicenseConsumer, TContactLicenseConsumer,
    TComplianceLicense, TDowngrades, TComplianceProduct, TComplianceProductDetails,
    TVirtualizationClientLink, TVirtualizationHostLink, TVirtualizationVirtualMachineLink,
    TClientVirtualizationConfig, TClientLicense, TAssetLicense, TContactLicense);

} // namespace quil
