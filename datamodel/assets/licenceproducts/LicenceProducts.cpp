#include "datamodel/assets/licenceproducts/LicenceProducts.h"

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// ---------------- links ----------------

void TLicenseProductLicenseLink::SetTargetItem(TQuilData* AValue) {
  inherited::SetTargetItem(AValue);
  if (const TLicense* LLicense = GetTargetItem()) {
    FLicenseCount = LLicense->GetLicenseCount();
    FLicenseType = LLicense->GetLicenseType();
    FHasNewVersionRight = LLicense->GetHasNewVersionRight();
    FCanUseNewVersionRight = LLicense->GetCanUseNewVersionRight();
    FNewVersionRightDate = LLicense->GetNewVersionRightDate();
  } else {
    FLicenseCount = 0;
    FLicenseType = TLicenseType::ltFull;
    FHasNewVersionRight = false;
    FCanUseNewVersionRight = false;
    FNewVersionRightDate = NoDateTime;
  }
}

void TLicenseProductLicenseLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseProductLicenseLink*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TLicenseProductLicenseLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseProductLicenseLink*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

void TLicenseProductRelationLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseProductRelationLink*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TLicenseProductRelationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseProductRelationLink*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && GetName() == LOther->GetName() && DeclaredFieldsEqual(*LOther);
}

// ---------------- manual licence assignments ----------------

void TManualLicenseAssignment::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TManualLicenseAssignment*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TManualLicenseAssignment::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TManualLicenseAssignment*>(&AObj);
  return LOther && !IsDeleted() && SameText(GetID(), LOther->GetID()) && GetParentId() == LOther->GetParentId() &&
         GetName() == LOther->GetName() && DeclaredFieldsEqual(*LOther);
}

// ---------------- TLicenseProduct ----------------

TLicenseProduct::TLicenseProduct() {
  for (TLinkCollection* LLinks : LinkCollections()) {
    LLinks->SetOwner(this);
    FSubscriptions.push_back(LLinks->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
    FSubscriptions.push_back(LLinks->GetOnLinkChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
  }
  FSubscriptions.push_back(FCustomFieldValues.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
  FSubscriptions.push_back(FManualLicenses.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        switch (AAction) {
          case TCollectionChangedAction::caAdded: WatchAssignment(static_cast<TManualLicenseAssignment*>(AItem)); break;
          case TCollectionChangedAction::caRemoved:
          case TCollectionChangedAction::caExtracted: FAssignmentSubscriptions.erase(AItem); break;
          default: break;
        }
        QuilMarkEdited();
      }));
}

TLicenseProduct::~TLicenseProduct() {
  FAssignmentSubscriptions.clear();
  FSubscriptions.clear();
  FMetricSubscriptions.clear();
}

std::vector<TLinkCollection*> TLicenseProduct::LinkCollections() {
  return {&FLicenseCollection, &FManualClientsUsage, &FManualDevicesUsage, &FManualUsersUsage, &FRelations};
}

void TLicenseProduct::WatchAssignment(TManualLicenseAssignment* AAssignment) {
  FAssignmentSubscriptions[AAssignment] =
      AAssignment->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
}

void TLicenseProduct::SetMetric(std::unique_ptr<TMetric> AValue) {
  if (AValue.get() == FMetric.get()) return;
  FMetricSubscriptions.clear();
  FMetric = std::move(AValue);
  if (TMetric* LMetric = FMetric.get()) {
    LMetric->SetID(GetID());
    FMetricKind = LMetric->GetMetricKindValue();
    FMetricSubscriptions.push_back(LMetric->OnPropertyChanged().Subscribe([this](TObject*, const std::string& AName) {
      NotifyPropertyChanged(AName);
      QuilMarkEdited();
    }));
    const auto LSpecificationsChanged = [this](TObject*) {
      NotifyPropertyChanged("Metric");
      QuilMarkEdited();
    };
    FMetricSubscriptions.push_back(LMetric->GetConsumerSpecifications().GetOnChanged().Subscribe(LSpecificationsChanged));
    FMetricSubscriptions.push_back(
        LMetric->GetConsumerSpecifications().GetOnLinkChanged().Subscribe(LSpecificationsChanged));
  }
  if (!IsUpdatePending()) NotifyPropertyChanged("Metric");
  QuilMarkEdited();
}

void TLicenseProduct::SetReleaseDate(TDateTime AValue) {
  if (SameDate(AValue, FReleaseDate)) return;
  FReleaseDate = AValue <= 0 ? NoDateTime : AValue;
  if (!IsUpdatePending()) NotifyPropertyChanged("ReleaseDate");
  QuilMarkEdited();
}

void TLicenseProduct::SetManufacturer(TCompany* AValue) {
  if (FManufacturer.Get() == AValue) return;
  FManufacturer = AValue;
  QuilMarkEdited();
  FManufacturerId = AValue ? AValue->GetID() : std::string();
  FManufacturerName = AValue ? AValue->GetName() : std::string();
}

TManualUsageLinkCollections TLicenseProduct::GetAllManualUsageLinkCollections() {
  return {&FManualClientsUsage, &FManualDevicesUsage, &FManualUsersUsage};
}

TManualUsageLinkCollections TLicenseProduct::GetManualUsageLinkCollectionsOfMetricKind(TMetricKind AKind) {
  if (AKind == TMetricKind::mkUserCAL) return {&FManualUsersUsage};
  return {&FManualClientsUsage, &FManualDevicesUsage};
}

void TLicenseProduct::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (FAction == TElementAction::eaAdd && FMetric && !FMetric->IsNew()) FMetric->SetAction(TElementAction::eaAdd);
}

void TLicenseProduct::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  for (TLinkCollection* LLinks : LinkCollections()) LLinks->SetID(AValue);
  FCustomFieldValues.SetID(AValue);
  if (FMetric) FMetric->SetID(AValue);
}

void TLicenseProduct::BeginUpdate() {
  inherited::BeginUpdate();
  for (TLinkCollection* LLinks : LinkCollections()) LLinks->BeginUpdate();
  FCustomFieldValues.BeginUpdate();
}

void TLicenseProduct::EndUpdate() {
  FCustomFieldValues.EndUpdate();
  for (TLinkCollection* LLinks : LinkCollections()) LLinks->EndUpdate();
  inherited::EndUpdate();
}

void TLicenseProduct::ResetAction() {
  inherited::ResetAction();
  for (TLinkCollection* LLinks : LinkCollections()) LLinks->ResetAction();
  FCustomFieldValues.ResetAction();
  if (FMetric) FMetric->ResetAction();
}

void TLicenseProduct::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TLicenseProduct*>(&ASource);
  if (!LSource) return;
  AssignDeclaredFields(*LSource);
  FManufacturer = LSource->FManufacturer;
  if (const TMetric* LSourceMetric = LSource->FMetric.get()) {
    TUpdateScope LScope(*this);
    auto LObject = LSourceMetric->ClassInfo().Create();
    SetMetric(std::unique_ptr<TMetric>(static_cast<TMetric*>(LObject.release())));
    FMetric->Assign(*LSourceMetric);
    FMetric->SetID(GetID());
    // the new metric set its class's kind; the copy keeps the source's
    FMetricKind = LSource->FMetricKind;
  }
  FLicenseCollection.Assign(LSource->FLicenseCollection);
  FManualClientsUsage.Assign(LSource->FManualClientsUsage);
  FManualDevicesUsage.Assign(LSource->FManualDevicesUsage);
  FManualUsersUsage.Assign(LSource->FManualUsersUsage);
  FRelations.Assign(LSource->FRelations);
  FCustomFieldValues.Assign(LSource->FCustomFieldValues);
  TCollectionUpdater<TManualLicenseAssignment>::UpdateSingleList(LSource->FManualLicenses, FManualLicenses,
                                                                 AllUpdateActions);
}

bool TLicenseProduct::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseProduct*>(&AObj);
  if (!LOther || !inherited::IsStateEqualTo(AObj) || !DeclaredFieldsEqual(*LOther)) return false;
  if (!FMetric != !LOther->FMetric || (FMetric && !FMetric->IsStateEqualTo(*LOther->FMetric))) return false;
  if (FManualLicenses.Count() != LOther->FManualLicenses.Count()) return false;
  for (std::size_t i = 0; i < FManualLicenses.Count(); ++i)
    if (!FManualLicenses[i]->IsStateEqualTo(*LOther->FManualLicenses[i])) return false;
  auto& LSelf = const_cast<TLicenseProduct&>(*this);
  auto& LThem = const_cast<TLicenseProduct&>(*LOther);
  const auto LMine = LSelf.LinkCollections();
  const auto LTheirs = LThem.LinkCollections();
  for (std::size_t i = 0; i < LMine.size(); ++i)
    if (!LMine[i]->IsStateEqualTo(*LTheirs[i])) return false;
  return FCustomFieldValues.IsStateEqualTo(LOther->FCustomFieldValues);
}

QUIL_DEFINE_CLASSES(
    TLicenseProductLicenseLink, TLicenseProductClientLink, TLicenseProductAssetLink,
    TLicenseProductContactLink, TLicenseProductRelationLink, TManualLicenseAssignment,
    TFullManualLicenseAssignment, TLicenseProduct);

} // namespace quil
