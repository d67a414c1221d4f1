#include "datamodel/assets/licences/Licences.h"

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/assets/licenceproducts/LicenceProducts.h"
#include "datamodel/assets/licences/LicenceValues.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// ---------------- TLicenseLicenseLink ----------------

void TLicenseLicenseLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseLicenseLink*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TLicenseLicenseLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseLicenseLink*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

// ---------------- TLicense ----------------

TLicense::TLicense() {
  const auto LWatch = [this](TLinkCollectionBase& ALinks, bool AAggregate) {
    ALinks.SetOwner(this);
    const auto LChanged = [this, AAggregate](TObject*) {
      if (AAggregate) AggregateChanged();
      else QuilMarkEdited();
    };
    FSubscriptions.push_back(ALinks.GetOnChanged().Subscribe(LChanged));
    FSubscriptions.push_back(ALinks.GetOnLinkChanged().Subscribe(LChanged));
  };
  LWatch(FLinkedProductsCollection, true);
  LWatch(FLicenses, true);
  // not named among the aggregated objects, but a changed right must still be written
  LWatch(FNewVersionRightProducts, false);
  LWatch(FNewVersionRightDetectionPatterns, false);
  FSubscriptions.push_back(FCustomFieldValues.GetOnChanged().Subscribe([this](TObject*) { AggregateChanged(); }));
  FSubscriptions.push_back(FFinance.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
  FSubscriptions.push_back(FDocumentLinks.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject*, TCollectionChangedAction) { QuilMarkEdited(); }));
}

TLicense::~TLicense() { FSubscriptions.clear(); }

void TLicense::AggregateChanged() {
  QuilMarkEdited();
  UpdateDowngradeRight();
}

void TLicense::UpdateDowngradeRight() {
  if (IsUpdatePending()) return;
  bool LHasRight = false;
  for (TLinkItem* LLink : FLinkedProductsCollection.GetLinks())
    if (!LLink->IsDeleted() &&
        static_cast<TLicenseLicenseProductLink*>(LLink)->GetLinkKind() == TLicenseLinkKind::lkGrantedByDowngrade) {
      LHasRight = true;
      break;
    }
  FHasDowngradeRight = LHasRight;
}

double TLicense::GetAvailableLicenseCount() const noexcept {
  return FHasLimitedLicenseCount ? std::min(FValidLicenseCount, FLicenseCount) : FValidLicenseCount;
}

bool TLicense::GetIsExpired() const { return FHasExpirationDate && Now() >= FExpirationDate; }

double TLicense::GetLicenseOverhang() const noexcept {
  return FHasLimitedLicenseCount ? std::max(FValidLicenseCount - FLicenseCount, 0.0) : 0.0;
}

std::string TLicense::GetProductName() const {
  if (const TLicenseProductOverview* LProduct = FProduct.Get()) return LProduct->GetName();
  return FProductName;
}

void TLicense::SetProductName(const std::string& AValue) {
  if (AValue == FProductName) return;
  FProductName = AValue;
  QuilMarkEdited();
}

bool TLicense::HasDowngrade(const std::string& AProductId) const {
  for (TLinkItem* LLink : FLinkedProductsCollection.GetLinks())
    if (LLink->GetID() == AProductId) return true;
  return false;
}

void TLicense::SetExpirationDate(TDateTime AValue) {
  if (SameDate(AValue, FExpirationDate)) return;
  FExpirationDate = AValue <= 0 ? NoDateTime : AValue;
  FHasExpirationDate = FExpirationDate != NoDateTime;
  QuilMarkEdited();
}

void TLicense::SetNewVersionRightDate(TDateTime AValue) {
  if (SameDate(AValue, FNewVersionRightDate)) return;
  FNewVersionRightDate = AValue <= 0 ? NoDateTime : AValue;
  QuilMarkEdited();
}

void TLicense::SetContract(TContract* AValue) {
  if (FContract.Get() == AValue) return;
  FContract = AValue;
  QuilMarkEdited();
  FContractId = AValue ? AValue->GetID() : std::string();
  FContractName = AValue ? AValue->GetName() : std::string();
}

void TLicense::SetMaintenanceContract(TContract* AValue) {
  if (FMaintenanceContract.Get() == AValue) return;
  FMaintenanceContract = AValue;
  QuilMarkEdited();
  FMaintenanceContractId = AValue ? AValue->GetID() : std::string();
  FMaintenanceContractName = AValue ? AValue->GetName() : std::string();
}

void TLicense::SetProduct(TLicenseProductOverview* AValue) {
  if (FProduct.Get() == AValue) return;
  if (!AValue || AValue->GetID() != FProductId) RemoveExplicitProductFromLinks();
  FProduct = AValue;
  if (AValue) {
    FProductId = AValue->GetID();
    FProductName = AValue->GetName();
    AddExplicitProductToLinks();
  } else {
    FProductId.clear();
    FProductName.clear();
  }
  QuilMarkEdited();
  FOnPropertyChanged.Invoke(this, "Product");
}

void TLicense::AddExplicitProductToLinks() {
  TLicenseProductOverview* LProduct = FProduct.Get();
  bool LExisted = false;
  TLicenseLicenseProductLink* LLink = FLinkedProductsCollection.AddTargetItemId(LProduct->GetID());
  if (!LLink) {
    LLink = FLinkedProductsCollection.FindLink(LProduct->GetID());
    LExisted = true;
  }
  LLink->SetLinkKind(TLicenseLinkKind::lkLinkedExplicitly);

  auto* LFullProduct = dynamic_cast<TLicenseProduct*>(LProduct);
  if (!LFullProduct) return;
  auto& LProductLinks = LFullProduct->GetLicenseCollection();
  TLicenseProductLicenseLink* LProductLink = LProductLinks.AddTargetItemId(GetID());
  if (!LProductLink) LProductLink = LProductLinks.FindLink(GetID());
  LProductLink->SetTargetItem(this);
  LProductLink->SetLinkKind(TLicenseLinkKind::lkLinkedExplicitly);
  if (LExisted) LProductLink->ForceAction(TElementAction::eaEdit);
}

void TLicense::RemoveExplicitProductFromLinks() {
  // a link deleted before is no longer the explicit one
  for (TLinkItem* LLink : FLinkedProductsCollection.GetLinks())
    if (!LLink->IsDeleted() &&
        static_cast<TLicenseLicenseProductLink*>(LLink)->GetLinkKind() == TLicenseLinkKind::lkLinkedExplicitly) {
      FLinkedProductsCollection.RemoveTargetItemId(LLink->GetID());
      return;
    }
}

void TLicense::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (AValue != TElementAction::eaEdit) FFinance.SetAction(TElementAction::eaEdit);
}

void TLicense::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FLinkedProductsCollection.SetID(AValue);
  FLicenses.SetID(AValue);
  FCustomFieldValues.SetID(AValue);
  FNewVersionRightProducts.SetID(AValue);
  FNewVersionRightDetectionPatterns.SetID(AValue);
  FFinance.SetID(AValue);
}

void TLicense::BeginUpdate() {
  inherited::BeginUpdate();
  FLinkedProductsCollection.BeginUpdate();
  FLicenses.BeginUpdate();
  FCustomFieldValues.BeginUpdate();
  FNewVersionRightProducts.BeginUpdate();
  FNewVersionRightDetectionPatterns.BeginUpdate();
  FFinance.BeginUpdate();
}

void TLicense::EndUpdate() {
  FFinance.EndUpdate();
  FNewVersionRightDetectionPatterns.EndUpdate();
  FNewVersionRightProducts.EndUpdate();
  FCustomFieldValues.EndUpdate();
  FLicenses.EndUpdate();
  FLinkedProductsCollection.EndUpdate();
  inherited::EndUpdate();
  UpdateDowngradeRight();
}

void TLicense::ResetAction() {
  inherited::ResetAction();
  FLinkedProductsCollection.ResetAction();
  FLicenses.ResetAction();
  FCustomFieldValues.ResetAction();
  FNewVersionRightProducts.ResetAction();
  FNewVersionRightDetectionPatterns.ResetAction();
  FFinance.ResetAction();
}

void TLicense::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TLicense*>(&ASource);
  if (!LSource) return;
  const double LValid = FValidLicenseCount;
  const double LUsed = FUsedLicenseCount;
  AssignDeclaredFields(*LSource);
  FValidLicenseCount = LValid;
  FUsedLicenseCount = LUsed;
  FProductName = LSource->GetProductName();
  FContract = LSource->FContract;
  FMaintenanceContract = LSource->FMaintenanceContract;
  FProduct = LSource->FProduct;
  FNewVersionRightProducts.Assign(LSource->FNewVersionRightProducts);
  FNewVersionRightDetectionPatterns.Assign(LSource->FNewVersionRightDetectionPatterns);
  FLinkedProductsCollection.Assign(LSource->FLinkedProductsCollection);
  FLicenses.Assign(LSource->FLicenses);
  FCustomFieldValues.Assign(LSource->FCustomFieldValues);
  FFinance.Assign(LSource->FFinance);
  TCollectionUpdater<TDocumentLink>::UpdateSingleList(LSource->FDocumentLinks, FDocumentLinks, AllUpdateActions);
  UpdateDowngradeRight();
}

bool TLicense::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicense*>(&AObj);
  if (!LOther || IsDeleted() || !SameText(GetID(), LOther->GetID()) || GetName() != LOther->GetName() ||
      GetProductName() != LOther->GetProductName() ||
      !DeclaredFieldsEqualExcept(StaticClassInfo(), *this, *LOther, {"ValidLicenseCount", "UsedLicenseCount"}) ||
      FDocumentLinks.Count() != LOther->FDocumentLinks.Count())
    return false;
  for (std::size_t i = 0; i < FDocumentLinks.Count(); ++i)
    if (!FDocumentLinks[i]->IsStateEqualTo(*LOther->FDocumentLinks[i])) return false;
  return FLinkedProductsCollection.IsStateEqualTo(LOther->FLinkedProductsCollection) &&
         FLicenses.IsStateEqualTo(LOther->FLicenses) &&
         FNewVersionRightProducts.IsStateEqualTo(LOther->FNewVersionRightProducts) &&
         FNewVersionRightDetectionPatterns.IsStateEqualTo(LOther->FNewVersionRightDetectionPatterns) &&
         FCustomFieldValues.IsStateEqualTo(LOther->FCustomFieldValues) && FFinance.IsStateEqualTo(LOther->FFinance);
}

// ---------------- TLicenseCoefficient ----------------

void TLicenseCoefficient::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseCoefficient*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TLicenseCoefficient::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseCoefficient*>(&AObj);
  return LOther && !IsDeleted() && SameText(GetID(), LOther->GetID()) && GetName() == LOther->GetName() &&
         GetParentId() == LOther->GetParentId() && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(TLicenseLicenseLink, TLicenseLinkCollection, TLicense, TLicenseCoefficient);

} // namespace quil
