#include "datamodel/assets/masterdata/MasterDataTree.h"

namespace quil {

void TAssetCount::SetAssetCount(std::int32_t AValue) {
  if (AValue == FAssetCount)
    return;
  FAssetCount = AValue;
  FOwner.GetOnChanged().Invoke(&FOwner);
}

TMasterDataTreeItem::TMasterDataTreeItem(const TClassInfo &AContactLinkClass,
                                         const TClassInfo &AMemberLinkClass)
    : FContactLinks(AContactLinkClass), FMemberLinks(AMemberLinkClass) {
  FContactLinks.SetOwner(this);
  FMemberLinks.SetOwner(this);
  FContactLinksSubscription =
      FContactLinks.GetOnChanged().Subscribe([this](TObject *) { QuilMarkEdited(); });
  FMemberLinksSubscription =
      FMemberLinks.GetOnChanged().Subscribe([this](TObject *) { QuilMarkEdited(); });
}

void TMasterDataTreeItem::SetID(const std::string &AValue) {
  inherited::SetID(AValue);
  FContactLinks.SetID(AValue);
  FMemberLinks.SetID(AValue);
}

void TMasterDataTreeItem::BeginUpdate() {
  inherited::BeginUpdate();
  FContactLinks.BeginUpdate();
  FMemberLinks.BeginUpdate();
}

void TMasterDataTreeItem::EndUpdate() {
  FMemberLinks.EndUpdate();
  FContactLinks.EndUpdate();
  inherited::EndUpdate();
}

void TMasterDataTreeItem::AssignLinks(const TMasterDataTreeItem &ASource) {
  FContactLinks.Assign(ASource.FContactLinks);
  FMemberLinks.Assign(ASource.FMemberLinks);
}

bool TMasterDataTreeItem::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TMasterDataTreeItem *>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() &&
         GetParentId() == LOther->GetParentId() && GetName() == LOther->GetName() &&
         GetFullPath() == LOther->GetFullPath() && GetAssetCount() == LOther->GetAssetCount() &&
         FContactLinks.IsStateEqualTo(LOther->FContactLinks) &&
         FMemberLinks.IsStateEqualTo(LOther->FMemberLinks);
}

TLocation::TLocation()
    : TMasterDataTreeItem(TLocationContactLink::StaticClassInfo(),
                          TLocationMemberLink::StaticClassInfo()) {}

// Street, postal code, country and city belong to buildings only.
void TLocation::SetLocationKind(TLocationKind AValue) {
  if (AValue == FLocationKind)
    return;
  FLocationKind = AValue;
  QuilMarkEdited();
  if (IsUpdatePending() || AValue == TLocationKind::lkBuilding)
    return;
  FStreet.clear();
  FPostalCode.clear();
  FCountry.clear();
  FCity.clear();
}

void TLocation::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TLocation *>(&ASource);
  if (!LSource)
    return;
  FDescription = LSource->FDescription;
  FStreet = LSource->FStreet;
  FCity = LSource->FCity;
  FPostalCode = LSource->FPostalCode;
  FCountry = LSource->FCountry;
  FLocationKind = LSource->FLocationKind;
  SetAssetCount(LSource->GetAssetCount());
  AssignFullPath(*LSource);
  AssignLinks(*LSource);
  FHasSubLocations = LSource->FHasSubLocations;
}

bool TLocation::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TLocation *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(TMasterDataTreeItem, TLocation, TDepartment, TCostCenter);

} // namespace quil
