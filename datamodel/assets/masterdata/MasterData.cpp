#include "datamodel/assets/masterdata/MasterData.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

TMasterDataKind GetMasterDataKind(const TQuilData &AItem) {
  switch (AItem.GetQuilItemKind()) {
  case TQuilItemKind::aiContact:
    return TMasterDataKind::mdContact;
  case TQuilItemKind::aiCompany:
    return TMasterDataKind::mdCompany;
  case TQuilItemKind::aiCostCenter:
    return TMasterDataKind::mdCostCenter;
  case TQuilItemKind::aiDepartment:
    return TMasterDataKind::mdDepartment;
  case TQuilItemKind::aiContract:
    return TMasterDataKind::mdContract;
  case TQuilItemKind::aiLocation:
    return TMasterDataKind::mdLocation;
  default:
    throw Exception("Unsupport QuilItemKind");
  }
}

TQuilItemKind GetQuilItemKindFromMasterDataKind(TMasterDataKind AKind) {
  switch (AKind) {
  case TMasterDataKind::mdContact:
    return TQuilItemKind::aiContact;
  case TMasterDataKind::mdCompany:
    return TQuilItemKind::aiCompany;
  case TMasterDataKind::mdCostCenter:
    return TQuilItemKind::aiCostCenter;
  case TMasterDataKind::mdDepartment:
    return TQuilItemKind::aiDepartment;
  case TMasterDataKind::mdContract:
    return TQuilItemKind::aiContract;
  case TMasterDataKind::mdLocation:
    return TQuilItemKind::aiLocation;
  }
  throw Exception("Unsupport MasterDataKind");
}

void TContactLink::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TContactLink *>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TContactLink::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TContactLink *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

TCompany::TCompany() {
  FContactLinkCollection.SetOwner(this);
  FMemberLinkCollection.SetOwner(this);
  FContactLinksSubscription =
      FContactLinkCollection.GetOnChanged().Subscribe([this](TObject *) { QuilMarkEdited(); });
  FMemberLinksSubscription =
      FMemberLinkCollection.GetOnChanged().Subscribe([this](TObject *) { QuilMarkEdited(); });
}

void TCompany::SetKind(TCompanyKind AKind, bool AValue) {
  if (FCompanyKinds.Contains(AKind) == AValue)
    return;
  if (AValue)
    FCompanyKinds.Include(AKind);
  else
    FCompanyKinds.Exclude(AKind);
  QuilMarkEdited();
}

void TCompany::SetID(const std::string &AValue) {
  inherited::SetID(AValue);
  FContactLinkCollection.SetID(AValue);
  FMemberLinkCollection.SetID(AValue);
}

void TCompany::BeginUpdate() {
  inherited::BeginUpdate();
  FContactLinkCollection.BeginUpdate();
  FMemberLinkCollection.BeginUpdate();
}

void TCompany::EndUpdate() {
  FMemberLinkCollection.EndUpdate();
  FContactLinkCollection.EndUpdate();
  inherited::EndUpdate();
}

void TCompany::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCompany *>(&ASource)) {
    FDescription = LSource->FDescription;
    FStreet = LSource->FStreet;
    FCity = LSource->FCity;
    FPostalCode = LSource->FPostalCode;
    FCountry = LSource->FCountry;
    FCompanyKinds = LSource->FCompanyKinds;
    FCustomerId = LSource->FCustomerId;
    FContactLinkCollection.Assign(LSource->FContactLinkCollection);
    FMemberLinkCollection.Assign(LSource->FMemberLinkCollection);
  }
}

bool TCompany::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TCompany *>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         FPostalCode == LOther->FPostalCode && FStreet == LOther->FStreet &&
         FCity == LOther->FCity && FCountry == LOther->FCountry &&
         FDescription == LOther->FDescription && FCustomerId == LOther->FCustomerId &&
         FCompanyKinds == LOther->FCompanyKinds &&
         FContactLinkCollection.IsStateEqualTo(LOther->FContactLinkCollection) &&
         FMemberLinkCollection.IsStateEqualTo(LOther->FMemberLinkCollection);
}

void TMasterDataLinkItem::SetTargetItem(TQuilData *AValue) {
  inherited::SetTargetItem(AValue);
  if (!AValue)
    return;
  FMasterDataKind = quil::GetMasterDataKind(*AValue);
  if (auto LCaption = dynamic_cast<const IDisplayCaption *>(AValue))
    FName = LCaption->GetDisplayCaption();
  else
    FName = AValue->GetName();
}

void TMasterDataLinkItem::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TMasterDataLinkItem *>(&ASource);
      LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TMasterDataLinkItem::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TMasterDataLinkItem *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(
    TContactLink, TCompany, TMasterDataLinkItem, TDepartmentContactLink, TCostCenterContactLink,
    TCompanyContactLink, TLocationContactLink, TDepartmentMemberLink, TCostCenterMemberLink,
    TCompanyMemberLink, TLocationMemberLink);

} // namespace quil
