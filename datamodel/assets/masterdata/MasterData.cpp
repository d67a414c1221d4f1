/*
 * Maps record kinds to master data kinds and back, and implements companies and the links that
 * point at master data. A company owns two link collections and treats them as part of itself: its
 * ID, update brackets, assignment and comparison all pass through to them, and a change in either
 * marks the company edited. Links to master data derive their kind and caption from the target
 * when it is set.
 */
#include "datamodel/assets/masterdata/MasterData.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

// Accepts only the six kinds listed and throws for the rest, so a new master data kind needs a
// case here and in the reverse mapping below.
TMasterDataKind GetMasterDataKind(const TQuilData& AItem) {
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
  // Reached only by a value outside the enumerators; the switch has no default, which lets a
  // compiler warn when one is left unhandled.
  throw Exception("Unsupport MasterDataKind");
}

void TContactLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TContactLink*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TContactLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TContactLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

TCompany::TCompany() {
  FContactLinkCollection.SetOwner(this);
  FMemberLinkCollection.SetOwner(this);
  // A change to a single link travels from the link to its collection and from there to this
  // handler, so editing a contact link is enough to mark the company edited.
  FContactLinksSubscription = FContactLinkCollection.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FMemberLinksSubscription = FMemberLinkCollection.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
}

void TCompany::SetKind(TCompanyKind AKind, bool AValue) {
  // Setting a kind to the state it already has changes nothing and doesn't mark the company
  // edited.
  if (FCompanyKinds.Contains(AKind) == AValue)
    return;
  if (AValue)
    FCompanyKinds.Include(AKind);
  else
    FCompanyKinds.Exclude(AKind);
  QuilMarkEdited();
}

void TCompany::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  // Each collection hands the new ID on to its links as their parent ID, which keeps them pointing
  // at this company.
  FContactLinkCollection.SetID(AValue);
  FMemberLinkCollection.SetID(AValue);
}

void TCompany::BeginUpdate() {
  inherited::BeginUpdate();
  FContactLinkCollection.BeginUpdate();
  FMemberLinkCollection.BeginUpdate();
}

// Closes in reverse order of BeginUpdate, so whatever the collections report when their update
// ends arrives while the company's own update is still open.
void TCompany::EndUpdate() {
  FMemberLinkCollection.EndUpdate();
  FContactLinkCollection.EndUpdate();
  inherited::EndUpdate();
}

void TCompany::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCompany*>(&ASource)) {
    FDescription = source->FDescription;
    FStreet = source->FStreet;
    FCity = source->FCity;
    FPostalCode = source->FPostalCode;
    FCountry = source->FCountry;
    FCompanyKinds = source->FCompanyKinds;
    FCustomerId = source->FCustomerId;
    // Merges into the existing collections instead of replacing them, so their owner and the
    // subscriptions made in the constructor stay valid.
    FContactLinkCollection.Assign(source->FContactLinkCollection);
    FMemberLinkCollection.Assign(source->FMemberLinkCollection);
  }
}

bool TCompany::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCompany*>(&AObj);
  // A company marked deleted equals nothing, not even itself. IDs are compared with case here,
  // while the links compare theirs without.
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         FPostalCode == other->FPostalCode && FStreet == other->FStreet && FCity == other->FCity &&
         FCountry == other->FCountry && FDescription == other->FDescription && FCustomerId == other->FCustomerId &&
         FCompanyKinds == other->FCompanyKinds &&
         FContactLinkCollection.IsStateEqualTo(other->FContactLinkCollection) &&
         FMemberLinkCollection.IsStateEqualTo(other->FMemberLinkCollection);
}

void TMasterDataLinkItem::SetTargetItem(TQuilData* AValue) {
  inherited::SetTargetItem(AValue);
  // Clearing the target keeps the last FMasterDataKind; only the name is emptied, by the inherited
  // call.
  if (!AValue)
    return;
  // Runs even when the same target is set again and the inherited call returns early, so kind and
  // caption are refreshed. The caption, where the target offers one, replaces the plain name set
  // by the inherited call.
  FMasterDataKind = quil::GetMasterDataKind(*AValue);
  if (auto caption = dynamic_cast<const IDisplayCaption*>(AValue))
    FName = caption->GetDisplayCaption();
  else
    FName = AValue->GetName();
}

void TMasterDataLinkItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TMasterDataLinkItem*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TMasterDataLinkItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMasterDataLinkItem*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TContactLink, TCompany, TMasterDataLinkItem, TDepartmentContactLink, TCostCenterContactLink,
                    TCompanyContactLink, TLocationContactLink, TDepartmentMemberLink, TCostCenterMemberLink,
                    TCompanyMemberLink, TLocationMemberLink);

} // namespace quil
