#include "datamodel/assets/assets/AssetCollection.h"

#include "core/common/UpdateScope.h"

namespace quil {

// ---- TAssetCollectionLink

void TAssetCollectionLink::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TAssetCollectionLink*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TAssetCollectionLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TAssetCollectionLink*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && GetName() == LOther->GetName() && DeclaredFieldsEqual(*LOther);
}

// ---- TAssetCollection

TAssetCollection::TAssetCollection() : TLinkCollection(TAssetCollectionLink::StaticClassInfo()) {}

TAssetCollection::~TAssetCollection() = default;

void TAssetCollection::SetSharedId(std::string& AField, const std::string& AValue) {
  if (AField == AValue) return;
  AField = AValue;
  QuilMarkEdited();
  ModifyAllLinks();
}

void TAssetCollection::SetContactId(const std::string& AValue) { SetSharedId(FContactId, AValue); }
void TAssetCollection::SetCostCenterId(const std::string& AValue) { SetSharedId(FCostCenterId, AValue); }
void TAssetCollection::SetDepartmentId(const std::string& AValue) { SetSharedId(FDepartmentId, AValue); }
void TAssetCollection::SetLocationId(const std::string& AValue) { SetSharedId(FLocationId, AValue); }

void TAssetCollection::SetContact(TContact* AValue) {
  if (FContact.Get() == AValue) return;
  FContact = AValue;
  SetContactId(AValue ? AValue->GetID() : std::string());
  if (!IsUpdatePending() && FOnPropertyChanged.CanInvoke()) FOnPropertyChanged.Invoke(this, "Contact");
}

void TAssetCollection::SetCostCenter(TCostCenter* AValue) {
  FCostCenter = AValue;
  SetCostCenterId(AValue ? AValue->GetID() : std::string());
}

void TAssetCollection::SetDepartment(TDepartment* AValue) {
  FDepartment = AValue;
  SetDepartmentId(AValue ? AValue->GetID() : std::string());
}

void TAssetCollection::SetLocation(TLocation* AValue) {
  FLocation = AValue;
  SetLocationId(AValue ? AValue->GetID() : std::string());
}

void TAssetCollection::ModifyAllLinks() {
  if (IsUpdatePending()) return;
  for (TLinkItem* LLink : FLinks) LLink->SetAction(TElementAction::eaEdit);
}

void TAssetCollection::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  TUpdateScope LScope(*this);
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TAssetCollection*>(&ASource);
  if (!LSource) return;
  AssignDeclaredFields(*LSource);
  SetAssetCount(LSource->GetAssetCount());
  SetFullPath(LSource->GetFullPath());
  FContact = LSource->FContact;
  FCostCenter = LSource->FCostCenter;
  FDepartment = LSource->FDepartment;
  FLocation = LSource->FLocation;
}

bool TAssetCollection::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TAssetCollection*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         GetParentId() == LOther->GetParentId() && GetFullPath() == LOther->GetFullPath() &&
         GetAssetCount() == LOther->GetAssetCount() && DeclaredFieldsEqual(*LOther) && inherited::IsStateEqualTo(AObj);
}

QUIL_DEFINE_CLASSES(TAssetCollectionLink, TAssetCollection);

} // namespace quil
