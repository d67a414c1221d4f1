/*
 * Keeps a licence consistent with the objects around it: its product and contracts, its link
 * collections, custom values and finance record. Changes in these parts come back through
 * subscriptions made in the constructor and mark the licence edited; some of them also recompute
 * the downgrade right from the product links. ID, update brackets and action resets travel the
 * other way, from the licence to its parts. Setting a product moves the explicit product link and,
 * for a full product, maintains the link back. Copying and comparing leave out the two counts that
 * the calculation supplies.
 */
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
  // The base runs first and takes what it understands; the declared fields follow only when the
  // source is also a licence link and not this object.
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLicenseLicenseLink*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TLicenseLicenseLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseLicenseLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

// ---------------- TLicense ----------------

TLicense::TLicense() {
  const auto watch = [this](TLinkCollectionBase& ALinks, bool AAggregate) {
    ALinks.SetOwner(this);
    // Captures the flag by value: the handler lives on in FSubscriptions after the constructor and
    // its parameters are gone.
    const auto changed = [this, AAggregate](TObject*) {
      if (AAggregate)
        AggregateChanged();
      else
        QuilMarkEdited();
    };
    // Two events are needed: one for the collection itself and one for a change inside a link it
    // holds, such as a new link kind.
    FSubscriptions.push_back(ALinks.GetOnChanged().Subscribe(changed));
    FSubscriptions.push_back(ALinks.GetOnLinkChanged().Subscribe(changed));
  };
  watch(FLinkedProductsCollection, true);
  watch(FLicenses, true);
  // not named among the aggregated objects, but a changed right must still be written
  watch(FNewVersionRightProducts, false);
  watch(FNewVersionRightDetectionPatterns, false);
  FSubscriptions.push_back(FCustomFieldValues.GetOnChanged().Subscribe([this](TObject*) { AggregateChanged(); }));
  // Finance and documents have no bearing on the downgrade right, so they just mark the licence
  // edited.
  FSubscriptions.push_back(FFinance.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
  FSubscriptions.push_back(FDocumentLinks.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject*, TCollectionChangedAction) { QuilMarkEdited(); }));
}

// Lets go of the handlers, which hold this, while the parts they listen to still exist.
TLicense::~TLicense() {
  FSubscriptions.clear();
}

void TLicense::AggregateChanged() {
  QuilMarkEdited();
  UpdateDowngradeRight();
}

// Works the flag out afresh from the links instead of counting changes: it is true as soon as one
// link that is not deleted was granted by downgrade. The field is written directly, so a
// recomputation alone does not mark the licence edited.
void TLicense::UpdateDowngradeRight() {
  // During an update the links may be half changed; EndUpdate calls this again once the bracket is
  // closed.
  if (IsUpdatePending())
    return;
  bool hasRight = false;
  for (TLinkItem* link : FLinkedProductsCollection.GetLinks())
    if (!link->IsDeleted() &&
        static_cast<TLicenseLicenseProductLink*>(link)->GetLinkKind() == TLicenseLinkKind::lkGrantedByDowngrade) {
      hasRight = true;
      break;
    }
  FHasDowngradeRight = hasRight;
}

// With a limit, the smaller count wins: 10 valid and 5 bought give 5, while 3 valid and 5 bought
// give 3. Without a limit the valid count stands as it is.
double TLicense::GetAvailableLicenseCount() const noexcept {
  return FHasLimitedLicenseCount ? std::min(FValidLicenseCount, FLicenseCount) : FValidLicenseCount;
}

bool TLicense::GetIsExpired() const {
  return FHasExpirationDate && Now() >= FExpirationDate;
}

// What the limit cuts off: 10 valid and 5 bought leave 5 over, 3 valid and 5 bought leave 0.
// Together with the available count this adds up to the valid count.
double TLicense::GetLicenseOverhang() const noexcept {
  return FHasLimitedLicenseCount ? std::max(FValidLicenseCount - FLicenseCount, 0.0) : 0.0;
}

// A product object that is set wins over the stored name, so its renaming shows at once. The
// stored name serves when just the ID and name were loaded.
std::string TLicense::GetProductName() const {
  if (const TLicenseProductOverview* product = FProduct.Get())
    return product->GetName();
  return FProductName;
}

// Changes the stored name alone; while a product object is set, GetProductName goes on returning
// that object's name.
void TLicense::SetProductName(const std::string& AValue) {
  if (AValue == FProductName)
    return;
  FProductName = AValue;
  QuilMarkEdited();
}

bool TLicense::HasDowngrade(const std::string& AProductId) const {
  for (TLinkItem* link : FLinkedProductsCollection.GetLinks())
    if (link->GetID() == AProductId)
      return true;
  return false;
}

void TLicense::SetExpirationDate(TDateTime AValue) {
  if (SameDate(AValue, FExpirationDate))
    return;
  // A date of zero or less means no date. The flag is derived from the result on the next line, so
  // that clearing the date also stops the licence from expiring.
  FExpirationDate = AValue <= 0 ? NoDateTime : AValue;
  FHasExpirationDate = FExpirationDate != NoDateTime;
  QuilMarkEdited();
}

void TLicense::SetNewVersionRightDate(TDateTime AValue) {
  if (SameDate(AValue, FNewVersionRightDate))
    return;
  FNewVersionRightDate = AValue <= 0 ? NoDateTime : AValue;
  QuilMarkEdited();
}

// Compares objects, not IDs, so another object for the same contract is taken over too. ID and
// name are copied at this moment; a null contract empties both.
void TLicense::SetContract(TContract* AValue) {
  if (FContract.Get() == AValue)
    return;
  FContract = AValue;
  QuilMarkEdited();
  FContractId = AValue ? AValue->GetID() : std::string();
  FContractName = AValue ? AValue->GetName() : std::string();
}

void TLicense::SetMaintenanceContract(TContract* AValue) {
  if (FMaintenanceContract.Get() == AValue)
    return;
  FMaintenanceContract = AValue;
  QuilMarkEdited();
  FMaintenanceContractId = AValue ? AValue->GetID() : std::string();
  FMaintenanceContractName = AValue ? AValue->GetName() : std::string();
}

void TLicense::SetProduct(TLicenseProductOverview* AValue) {
  if (FProduct.Get() == AValue)
    return;
  // An object whose ID matches the stored one merely fills in a product already linked, so its
  // link stays. A different product or null removes the old explicit link, and this has to happen
  // before the new one is added, or the search could hit the new link.
  if (!AValue || AValue->GetID() != FProductId)
    RemoveExplicitProductFromLinks();
  FProduct = AValue;
  if (AValue) {
    FProductId = AValue->GetID();
    FProductName = AValue->GetName();
    // Needs FProduct set above, as it reads the product from there.
    AddExplicitProductToLinks();
  } else {
    FProductId.clear();
    FProductName.clear();
  }
  QuilMarkEdited();
  // Raised last, so a listener reads the new product, ID and name.
  FOnPropertyChanged.Invoke(this, "Product");
}

// Makes sure both sides hold an explicit link. The licence's side comes first; the product's side
// follows when the object is a full product, since the light form has no licence collection.
void TLicense::AddExplicitProductToLinks() {
  TLicenseProductOverview* product = FProduct.Get();
  bool existed = false;
  // A null result is taken to mean that the product is linked already; the link is then looked up
  // and reused. A link granted by downgrade becomes explicit this way.
  TLicenseLicenseProductLink* link = FLinkedProductsCollection.AddTargetItemId(product->GetID());
  if (!link) {
    link = FLinkedProductsCollection.FindLink(product->GetID());
    existed = true;
  }
  link->SetLinkKind(TLicenseLinkKind::lkLinkedExplicitly);

  auto* fullProduct = dynamic_cast<TLicenseProduct*>(product);
  if (!fullProduct)
    return;
  auto& productLinks = fullProduct->GetLicenseCollection();
  TLicenseProductLicenseLink* productLink = productLinks.AddTargetItemId(GetID());
  if (!productLink)
    productLink = productLinks.FindLink(GetID());
  productLink->SetTargetItem(this);
  productLink->SetLinkKind(TLicenseLinkKind::lkLinkedExplicitly);
  if (existed)
    productLink->ForceAction(TElementAction::eaEdit);
}

void TLicense::RemoveExplicitProductFromLinks() {
  // a link deleted before is no longer the explicit one
  for (TLinkItem* link : FLinkedProductsCollection.GetLinks())
    if (!link->IsDeleted() &&
        static_cast<TLicenseLicenseProductLink*>(link)->GetLinkKind() == TLicenseLinkKind::lkLinkedExplicitly) {
      // Leaves the loop right after the removal, so it does not run on over links that have just
      // changed. It relies on there being one explicit link at most.
      FLinkedProductsCollection.RemoveTargetItemId(link->GetID());
      return;
    }
}

void TLicense::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // A plain edit of the licence leaves the finance record's action alone.
  if (AValue != TElementAction::eaEdit)
    FFinance.SetAction(TElementAction::eaEdit);
}

// The parts hold the licence's ID as their own, so a licence given a new ID has to hand it on to
// them.
void TLicense::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FLinkedProductsCollection.SetID(AValue);
  FLicenses.SetID(AValue);
  FCustomFieldValues.SetID(AValue);
  FNewVersionRightProducts.SetID(AValue);
  FNewVersionRightDetectionPatterns.SetID(AValue);
  FFinance.SetID(AValue);
}

// Opens the bracket on the licence first and on its parts after it; EndUpdate closes them in
// reverse, so events the parts raise on closing still find the licence in its update.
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
  // Has to come after the inherited call, because the recomputation returns early while an update
  // is pending. Inside an outer bracket it is put off again until that one closes.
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
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TLicense*>(&ASource);
  if (!source)
    return;
  // AssignDeclaredFields would overwrite both counts, so they are saved here and put back after
  // it.
  const double valid = FValidLicenseCount;
  const double used = FUsedLicenseCount;
  AssignDeclaredFields(*source);
  FValidLicenseCount = valid;
  FUsedLicenseCount = used;
  // Takes the name the source shows, which may come from its product object and not from its
  // stored text.
  FProductName = source->GetProductName();
  // The references are shared with the source; contracts and product are not copied.
  FContract = source->FContract;
  FMaintenanceContract = source->FMaintenanceContract;
  FProduct = source->FProduct;
  FNewVersionRightProducts.Assign(source->FNewVersionRightProducts);
  FNewVersionRightDetectionPatterns.Assign(source->FNewVersionRightDetectionPatterns);
  FLinkedProductsCollection.Assign(source->FLinkedProductsCollection);
  FLicenses.Assign(source->FLicenses);
  FCustomFieldValues.Assign(source->FCustomFieldValues);
  FFinance.Assign(source->FFinance);
  TCollectionUpdater<TDocumentLink>::UpdateSingleList(source->FDocumentLinks, FDocumentLinks, AllUpdateActions);
  // Derives the flag again from the links just copied.
  UpdateDowngradeRight();
}

// A licence marked deleted equals nothing, not even itself. IDs are compared ignoring case, names
// exactly, and the two calculated counts are left out to match Assign.
bool TLicense::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicense*>(&AObj);
  if (!other || IsDeleted() || !SameText(GetID(), other->GetID()) || GetName() != other->GetName() ||
      GetProductName() != other->GetProductName() ||
      !DeclaredFieldsEqualExcept(StaticClassInfo(), *this, *other, {"ValidLicenseCount", "UsedLicenseCount"}) ||
      FDocumentLinks.Count() != other->FDocumentLinks.Count())
    return false;
  // Documents are compared by position, so the same ones in another order count as a difference.
  // The equal counts checked above keep the index in range.
  for (std::size_t i = 0; i < FDocumentLinks.Count(); ++i)
    if (!FDocumentLinks[i]->IsStateEqualTo(*other->FDocumentLinks[i]))
      return false;
  return FLinkedProductsCollection.IsStateEqualTo(other->FLinkedProductsCollection) &&
         FLicenses.IsStateEqualTo(other->FLicenses) &&
         FNewVersionRightProducts.IsStateEqualTo(other->FNewVersionRightProducts) &&
         FNewVersionRightDetectionPatterns.IsStateEqualTo(other->FNewVersionRightDetectionPatterns) &&
         FCustomFieldValues.IsStateEqualTo(other->FCustomFieldValues) && FFinance.IsStateEqualTo(other->FFinance);
}

// ---------------- TLicenseCoefficient ----------------

void TLicenseCoefficient::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLicenseCoefficient*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

// As with licences, a deleted coefficient is equal to none. The formula is compared as text: "a+b"
// and "a + b" differ though they compute the same.
bool TLicenseCoefficient::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseCoefficient*>(&AObj);
  return other && !IsDeleted() && SameText(GetID(), other->GetID()) && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId() && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TLicenseLicenseLink, TLicenseLinkCollection, TLicense, TLicenseCoefficient);

} // namespace quil
