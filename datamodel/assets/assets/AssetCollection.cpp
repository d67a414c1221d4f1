/*
 * Implements a collection of assets that holds contact, cost center, department and location for
 * its members. A changed shared ID marks the collection edited and sets the edit action on its
 * links. The object setters store the object and leave the ID to the ID setters, so both routes
 * end in SetSharedId. During an update the links stay untouched, which Assign relies on.
 */
#include "datamodel/assets/assets/AssetCollection.h"

#include "core/common/UpdateScope.h"

namespace quil {

// ---- TAssetCollectionLink

void TAssetCollectionLink::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetCollectionLink*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TAssetCollectionLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetCollectionLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

// ---- TAssetCollection

TAssetCollection::TAssetCollection() : TLinkCollection(TAssetCollectionLink::StaticClassInfo()) {}

TAssetCollection::~TAssetCollection() = default;

// Everything hangs on a real change: setting the same ID again touches neither the collection nor
// its links.
void TAssetCollection::SetSharedId(std::string& AField, const std::string& AValue) {
  if (AField == AValue)
    return;
  AField = AValue;
  QuilMarkEdited();
  ModifyAllLinks();
}

void TAssetCollection::SetContactId(const std::string& AValue) {
  SetSharedId(FContactId, AValue);
}
void TAssetCollection::SetCostCenterId(const std::string& AValue) {
  SetSharedId(FCostCenterId, AValue);
}
void TAssetCollection::SetDepartmentId(const std::string& AValue) {
  SetSharedId(FDepartmentId, AValue);
}
void TAssetCollection::SetLocationId(const std::string& AValue) {
  SetSharedId(FLocationId, AValue);
}

void TAssetCollection::SetContact(TContact* AValue) {
  if (FContact.Get() == AValue)
    return;
  FContact = AValue;
  SetContactId(AValue ? AValue->GetID() : std::string());
  // Comes after the ID is set, so a listener reads the new contact and its ID together.
  if (!IsUpdatePending() && FOnPropertyChanged.CanInvoke())
    FOnPropertyChanged.Invoke(this, "Contact");
}

// Has no check for the same object, so an object whose ID changed since it was set still gets its
// new ID through; SetSharedId sorts out the repeats.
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
  // Inside an update the links keep their own actions and are not marked afterwards either.
  if (IsUpdatePending())
    return;
  for (TLinkItem* link : FLinks)
    link->SetAction(TElementAction::eaEdit);
}

void TAssetCollection::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // Covers the whole copy, so nothing in it can turn the copied links into edited ones.
  TUpdateScope scope(*this);
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TAssetCollection*>(&ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  SetAssetCount(source->GetAssetCount());
  SetFullPath(source->GetFullPath());
  // Copied directly; the setters would mark this collection as edited.
  FContact = source->FContact;
  FCostCenter = source->FCostCenter;
  FDepartment = source->FDepartment;
  FLocation = source->FLocation;
}

// The path and the asset count take part too, so a moved collection or a changed number of assets
// counts as a difference.
bool TAssetCollection::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetCollection*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId() && GetFullPath() == other->GetFullPath() &&
         GetAssetCount() == other->GetAssetCount() && DeclaredFieldsEqual(*other) && inherited::IsStateEqualTo(AObj);
}

QUIL_DEFINE_CLASSES(TAssetCollectionLink, TAssetCollection);

} // namespace quil
