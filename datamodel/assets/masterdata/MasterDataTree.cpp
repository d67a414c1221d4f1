/*
 * Implements the behaviour shared by the master-data trees and the parts special to locations. An
 * edit in either link collection marks the owning record as edited, while a new asset count only
 * raises its change event. ID changes and update brackets are passed from the record to both
 * collections, so the three stay in step.
 */
#include "datamodel/assets/masterdata/MasterDataTree.h"

namespace quil {

void TAssetCount::SetAssetCount(std::int32_t AValue) {
  // An unchanged count raises no event. The new value is stored before the event, so a handler
  // that reads the count sees it.
  if (AValue == FAssetCount)
    return;
  FAssetCount = AValue;
  FOwner.GetOnChanged().Invoke(&FOwner);
}

TMasterDataTreeItem::TMasterDataTreeItem(const TClassInfo& AContactLinkClass, const TClassInfo& AMemberLinkClass)
    : FContactLinks(AContactLinkClass), FMemberLinks(AMemberLinkClass) {
  FContactLinks.SetOwner(this);
  FMemberLinks.SetOwner(this);
  // The handlers capture this, which ties them to the record's address; the class is not copyable
  // for that reason too.
  FContactLinksSubscription = FContactLinks.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FMemberLinksSubscription = FMemberLinks.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
}

void TMasterDataTreeItem::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  // The collections hold the owner's ID as well and would keep the old one if only the base were
  // updated.
  FContactLinks.SetID(AValue);
  FMemberLinks.SetID(AValue);
}

void TMasterDataTreeItem::BeginUpdate() {
  inherited::BeginUpdate();
  FContactLinks.BeginUpdate();
  FMemberLinks.BeginUpdate();
}

// Closes in the reverse order of BeginUpdate, so whatever the collections report while closing
// arrives before the record's own update ends.
void TMasterDataTreeItem::EndUpdate() {
  FMemberLinks.EndUpdate();
  FContactLinks.EndUpdate();
  inherited::EndUpdate();
}

void TMasterDataTreeItem::AssignLinks(const TMasterDataTreeItem& ASource) {
  FContactLinks.Assign(ASource.FContactLinks);
  FMemberLinks.Assign(ASource.FMemberLinks);
}

bool TMasterDataTreeItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMasterDataTreeItem*>(&AObj);
  // A deleted record equals nothing, not even itself.
  return other && !IsDeleted() && GetID() == other->GetID() && GetParentId() == other->GetParentId() &&
         GetName() == other->GetName() && GetFullPath() == other->GetFullPath() &&
         GetAssetCount() == other->GetAssetCount() && FContactLinks.IsStateEqualTo(other->FContactLinks) &&
         FMemberLinks.IsStateEqualTo(other->FMemberLinks);
}

TLocation::TLocation()
    : TMasterDataTreeItem(TLocationContactLink::StaticClassInfo(), TLocationMemberLink::StaticClassInfo()) {}

// Street, postal code, country and city belong to buildings only.
void TLocation::SetLocationKind(TLocationKind AValue) {
  if (AValue == FLocationKind)
    return;
  FLocationKind = AValue;
  QuilMarkEdited();
  // While an update is pending the address stays, so the kind and the address can be set in either
  // order.
  if (IsUpdatePending() || AValue == TLocationKind::lkBuilding)
    return;
  FStreet.clear();
  FPostalCode.clear();
  FCountry.clear();
  FCity.clear();
}

void TLocation::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TLocation*>(&ASource);
  if (!source)
    return;
  FDescription = source->FDescription;
  FStreet = source->FStreet;
  FCity = source->FCity;
  FPostalCode = source->FPostalCode;
  FCountry = source->FCountry;
  // Written to the field directly: SetLocationKind could clear the address copied just above.
  FLocationKind = source->FLocationKind;
  SetAssetCount(source->GetAssetCount());
  AssignFullPath(*source);
  AssignLinks(*source);
  FHasSubLocations = source->FHasSubLocations;
}

bool TLocation::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLocation*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TMasterDataTreeItem, TLocation, TDepartment, TCostCenter);

} // namespace quil
