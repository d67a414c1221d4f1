#include "datamodel/assets/licencemetrics/LicenceMetrics.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

// ---------------- consumer links ----------------

void TMetricConsumerSpecificationLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TMetricConsumerSpecificationLink*>(&ASource); LSource && LSource != this)
    FVersion = LSource->FVersion;
}

bool TMetricConsumerSpecificationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TMetricConsumerSpecificationLink*>(&AObj);
  return LOther && &LOther->ClassInfo() == &ClassInfo() && inherited::IsStateEqualTo(AObj) &&
         GetName() == LOther->GetName() && FVersion == LOther->FVersion;
}

void TDetectionPatternMetricConsumerSpecificationLink::SetSoftwareReleaseDateStr(const std::string& AValue) {
  if (AValue == FSoftwareReleaseDateStr) return;
  FSoftwareReleaseDateStr = AValue;
  FSoftwareReleaseDate = LicenceDateOf(AValue);
  QuilMarkEdited();
}

void TDetectionPatternMetricConsumerSpecificationLink::AssignSoftwareRelease(const TDetectionPattern* APattern) {
  if (!APattern) {
    Clear();
    return;
  }
  BeginUpdate();
  SetSoftwareReleaseId(APattern->GetID());
  SetSoftwareReleaseKind(APattern->GetReleaseKind());
  SetSoftwareReleaseName(APattern->GetName());
  SetName(APattern->GetName());
  SetSoftwareReleaseManufacturerId(APattern->GetManufacturerId());
  SetSoftwareReleaseManufacturerName(APattern->GetManufacturerName());
  SetSoftwareReleaseDateStr(APattern->GetReleaseDate());
  FSoftwareReleaseDate = APattern->GetReleaseDateDateType();
  SetVersion(APattern->GetReleaseVersion());
  EndUpdate();
}

void TDetectionPatternMetricConsumerSpecificationLink::Clear() {
  FSoftwareReleaseId.clear();
  FSoftwareReleaseName.clear();
  FName.clear();
  FSoftwareReleaseManufacturerId.clear();
  FSoftwareReleaseManufacturerName.clear();
  FSoftwareReleaseDateStr.clear();
  FVersion.clear();
  FSoftwareReleaseDate = NoDateTime;
}

void TDetectionPatternMetricConsumerSpecificationLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TDetectionPatternMetricConsumerSpecificationLink*>(&ASource);
  if (!LSource || LSource == this) return;
  AssignDeclaredFields(*LSource);
}

bool TDetectionPatternMetricConsumerSpecificationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDetectionPatternMetricConsumerSpecificationLink*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

void TLdapQueryMetricConsumerSpecificationLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TLdapQueryMetricConsumerSpecificationLink*>(&ASource);
  if (!LSource || LSource == this) return;
  AssignDeclaredFields(*LSource);
}

bool TLdapQueryMetricConsumerSpecificationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLdapQueryMetricConsumerSpecificationLink*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

std::unique_ptr<TObjectList<TQuilData>> TUserLdapQueryMetricConsumerSpecificationLink::CreateItemList(
    bool AOwnsObjects) const {
  return std::make_unique<TObjectList<TQuilData>>(AOwnsObjects);
}

TQuilQueryMetricConsumerSpecificationLink::TQuilQueryMetricConsumerSpecificationLink() {
  FBindingSubscription = filterbinding::BindOwner(FFilterGroup, *this, FFilterItems);
  FListSubscription = FFilterItems.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject*, TCollectionChangedAction) { QuilMarkEdited(); });
}

TQuilQueryMetricConsumerSpecificationLink::~TQuilQueryMetricConsumerSpecificationLink() {
  FListSubscription.Unsubscribe();
  FBindingSubscription.Unsubscribe();
}

TBoundFilterExpression TQuilQueryMetricConsumerSpecificationLink::GetBoundFilterExpression() const {
  return GenerateBoundExpression(FFilterGroup, FFilterGroup.GetBaseTableName(), FFilterGroup.GetIdFieldName());
}

void TQuilQueryMetricConsumerSpecificationLink::ChangeActionOfUnmodifiedSpecificationsToEdit() {
  if (!IsModified()) return;
  for (TQueryFilterData* LFilter : FFilterItems)
    if (!LFilter->IsModified()) LFilter->ForceAction(TElementAction::eaEdit);
}

void TQuilQueryMetricConsumerSpecificationLink::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FFilterGroup.SetID(AValue);
}

void TQuilQueryMetricConsumerSpecificationLink::EndUpdate() {
  inherited::EndUpdate();
  if (!IsUpdatePending()) filterbinding::UpdateFilterDataReferences(FFilterGroup, FFilterItems);
}

void TQuilQueryMetricConsumerSpecificationLink::ResetAction() {
  inherited::ResetAction();
  FFilterGroup.ResetAction();
  for (TQueryFilterData* LFilter : FFilterItems) LFilter->ResetAction();
}

void TQuilQueryMetricConsumerSpecificationLink::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TQuilQueryMetricConsumerSpecificationLink*>(&ASource);
  if (!LSource) return;
  FFilterGroup.Assign(LSource->FFilterGroup);
  filterbinding::AssignFilters(LSource->FFilterItems, FFilterItems);
  filterbinding::UpdateFilterDataReferences(FFilterGroup, FFilterItems);
}

bool TQuilQueryMetricConsumerSpecificationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQuilQueryMetricConsumerSpecificationLink*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FFilterGroup.IsStateEqualTo(LOther->FFilterGroup) &&
         filterbinding::FiltersStateEqual(FFilterItems, LOther->FFilterItems);
}

// ---------------- metrics ----------------

void TMetric::InitMetric() {
  FMetricKind = GetMetricKind();
  FConsumerSpecifications.SetOwner(this);
  FCollectionSubscription = FConsumerSpecifications.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FLinkSubscription = FConsumerSpecifications.GetOnLinkChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FLinksSubscription = FConsumerSpecifications.GetLinks().OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        SpecificationsChanged(AItem, AAction);
      });
}

TMetric::~TMetric() {
  FLinksSubscription.Unsubscribe();
  FLinkSubscription.Unsubscribe();
  FCollectionSubscription.Unsubscribe();
}

void TMetric::SetMetricKind(TMetricKind AValue) {
  if (AValue == FMetricKind) return;
  FMetricKind = AValue;
  QuilMarkEdited();
}

void TMetric::SetID(const std::string& AValue) {
  const bool LChanged = AValue != GetID();
  inherited::SetID(AValue);
  FConsumerSpecifications.SetID(AValue);
  if (LChanged) FOnPropertyChanged.Invoke(this, "Id");
}

void TMetric::BeginUpdate() {
  inherited::BeginUpdate();
  FConsumerSpecifications.BeginUpdate();
}

void TMetric::EndUpdate() {
  FConsumerSpecifications.EndUpdate();
  inherited::EndUpdate();
}

void TMetric::ResetAction() {
  inherited::ResetAction();
  FConsumerSpecifications.ResetAction();
}

void TMetric::ChangeActionOfUnmodifiedSpecificationsToEdit() {
  if (!IsModified()) return;
  for (TLinkItem* LLink : FConsumerSpecifications.GetLinks())
    if (auto* LSpecification = dynamic_cast<TMetricConsumerSpecificationLink*>(LLink))
      LSpecification->ChangeActionOfUnmodifiedSpecificationsToEdit();
}

void TMetric::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TMetric*>(&ASource);
  if (!LSource) return;
  FMetricKind = LSource->FMetricKind;
  BeginUpdate();
  try {
    FConsumerSpecifications.Assign(LSource->FConsumerSpecifications);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

bool TMetric::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TMetric*>(&AObj);
  return LOther && &LOther->ClassInfo() == &ClassInfo() && SameText(GetID(), LOther->GetID()) &&
         FMetricKind == LOther->FMetricKind &&
         FConsumerSpecifications.IsStateEqualTo(LOther->FConsumerSpecifications);
}

std::vector<const TClassInfo*> TDeviceCALMetric::GetConsumerProviderClasses() const {
  return {&TComputerLdapQueryMetricConsumerSpecificationLink::StaticClassInfo(),
          &TClientQuilQueryMetricConsumerSpecificationLink::StaticClassInfo(),
          &TAssetQuilQueryMetricConsumerSpecificationLink::StaticClassInfo()};
}

std::vector<const TClassInfo*> TUserCALMetric::GetConsumerProviderClasses() const {
  return {&TUserLdapQueryMetricConsumerSpecificationLink::StaticClassInfo(),
          &TContactQuilQueryMetricConsumerSpecificationLink::StaticClassInfo()};
}

std::vector<const TClassInfo*> TInstallationBasedMetric::GetConsumerProviderClasses() const {
  return {&TTarnDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo(),
          &TManualDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo(),
          &TClientQuilQueryMetricConsumerSpecificationLink::StaticClassInfo(),
          &TAssetQuilQueryMetricConsumerSpecificationLink::StaticClassInfo()};
}

TDetectionPatternSpecifications TInstallationBasedMetric::GetSoftwareReleases() const {
  TDetectionPatternSpecifications LResult;
  for (TLinkItem* LLink : FConsumerSpecifications.GetLinks())
    if (auto* LSpecification = dynamic_cast<TDetectionPatternMetricConsumerSpecificationLink*>(LLink))
      if (!LSpecification->IsDeleted()) LResult.push_back(LSpecification);
  return LResult;
}

TSoftwareReleaseIds TInstallationBasedMetric::GetSoftwareReleaseIDs() const {
  TSoftwareReleaseIds LResult;
  for (auto* LSpecification : GetSoftwareReleases()) LResult.push_back(LSpecification->GetSoftwareReleaseId());
  return LResult;
}

bool TInstallationBasedMetric::HasTarnSoftwareRelease() const {
  for (TLinkItem* LLink : FConsumerSpecifications.GetLinks())
    if (dynamic_cast<TTarnDetectionPatternMetricConsumerSpecificationLink*>(LLink)) return true;
  return false;
}

bool TInstallationBasedMetric::GetSoftwareHasDifferentManufacturers() const {
  const auto LReleases = GetSoftwareReleases();
  for (auto* LSpecification : LReleases)
    if (LSpecification->GetSoftwareReleaseManufacturerId() != LReleases.front()->GetSoftwareReleaseManufacturerId())
      return true;
  return false;
}

bool TInstallationBasedMetric::GetSoftwareHasDifferentReleaseDates() const {
  const auto LReleases = GetSoftwareReleases();
  for (auto* LSpecification : LReleases)
    if (LSpecification->GetSoftwareReleaseDate() != LReleases.front()->GetSoftwareReleaseDate()) return true;
  return false;
}

void TInstallationBasedMetric::SpecificationsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction != TCollectionChangedAction::caAdded && AAction != TCollectionChangedAction::caRemoved &&
      AAction != TCollectionChangedAction::caExtracted)
    return;
  if (dynamic_cast<TDetectionPatternMetricConsumerSpecificationLink*>(AItem) && !IsUpdatePending())
    FOnPropertyChanged.Invoke(this, "SoftwareReleases");
}

QUIL_DEFINE_CLASSES(
    TMetricConsumerSpecificationLink, TConsumerSpecificationCollection,
    TDetectionPatternMetricConsumerSpecificationLink,
    TTarnDetectionPatternMetricConsumerSpecificationLink,
    TManualDetectionPatternMetricConsumerSpecificationLink, TLdapQueryMetricConsumerSpecificationLink,
    TUserLdapQueryMetricConsumerSpecificationLink, TComputerLdapQueryMetricConsumerSpecificationLink,
    TQuilQueryMetricConsumerSpecificationLink, TMetric, TCustomLDAPMetric, TDeviceCALMetric,
    TUserCALMetric, TInstallationBasedMetric, TClientQuilQueryMetricConsumerSpecificationLink,
    TAssetQuilQueryMetricConsumerSpecificationLink, TContactQuilQueryMetricConsumerSpecificationLink);

} // namespace quil
