/*
 * Keeps the figures and identities of licence compliance in step while records are edited, copied
 * and compared. Consumers and compliance licences derive their IDs from the fields that identify
 * them, so changing such a field changes the ID. Licences and products recompute their balance
 * from counts, downgrades and usage, with an unlimited count held as 0 plus a flag. Products and
 * virtualization records subscribe to their lists, so a change in a watched list marks the whole
 * record edited. Most comparisons of amounts go through LicenceSameValue.
 */
#include "datamodel/assets/compliance/Compliance.h"

#include <limits>

#include "core/common/HashGuid.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/assets/licences/LicenceValues.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// An error kind without a case of its own is reported as a syntax error, so a new kind needs its
// own case if it is to be told apart.
TLicenseConsumerSkipReason SkipReasonOf(TCoefficientFormulaErrorKind AKind) noexcept {
  switch (AKind) {
  case TCoefficientFormulaErrorKind::fekEmptyVariable:
    return TLicenseConsumerSkipReason::srCoefficientEmptyVariables;
  case TCoefficientFormulaErrorKind::fekCalculation:
    return TLicenseConsumerSkipReason::srCoefficientCalculationError;
  default:
    return TLicenseConsumerSkipReason::srCoefficientSyntaxError;
  }
}

// ---------------- consumers ----------------

const std::string& TLicenseConsumer::GetID() const {
  // An ID that was set explicitly takes precedence over the computed one.
  if (!FID.empty())
    return FID;
  // Hashed on first use and then cached, so even this const method can write to the object. The
  // order of the parts is part of the ID: rearranging them would give existing consumers different
  // IDs.
  if (FComputedId.empty())
    FComputedId = GetHashGUID(FReferenceId + FPhysicalReferenceId + FProductId + FDirectProductId + GetParentId() +
                              std::to_string(FInstanceNumber));
  return FComputedId;
}

// Drops an explicitly set ID as well as the cached one, so the next GetID builds a new one from
// the current key fields. The hash code goes with them.
void TLicenseConsumer::ClearId() noexcept {
  FID.clear();
  FComputedId.clear();
  FHashCode = 0;
}

// The parent is part of the computed ID, so the ID is dropped. The change is recorded as a move
// and not as an edit, and setting the same parent again does nothing.
void TLicenseConsumer::SetParentId(const std::string& AValue) {
  if (AValue == FParentId)
    return;
  FParentId = AValue;
  ClearId();
  SetAction(TElementAction::eaMove);
}

// Makes the setters for the other fields that go into the computed ID. There is no test for an
// unchanged value: each call discards the ID and marks the consumer edited. An explicit ID
// therefore has to be set after these fields, or it is lost.
#define QUIL_CONSUMER_KEY_SETTER(TYPE, NAME)                                                                           \
  void TLicenseConsumer::Set##NAME(TYPE AValue) {                                                                      \
    F##NAME = AValue;                                                                                                  \
    ClearId();                                                                                                         \
    QuilMarkEdited();                                                                                                  \
  }
QUIL_CONSUMER_KEY_SETTER(const std::string&, ProductId)
QUIL_CONSUMER_KEY_SETTER(const std::string&, ReferenceId)
QUIL_CONSUMER_KEY_SETTER(const std::string&, PhysicalReferenceId)
QUIL_CONSUMER_KEY_SETTER(const std::string&, DirectProductId)
QUIL_CONSUMER_KEY_SETTER(std::int32_t, InstanceNumber)
#undef QUIL_CONSUMER_KEY_SETTER

void TLicenseConsumer::SetEffectiveUsage(double AValue) {
  // A value that LicenceSameValue regards as equal is not stored and does not mark the consumer
  // edited.
  if (LicenceSameValue(AValue, FEffectiveUsage))
    return;
  FEffectiveUsage = AValue;
  QuilMarkEdited();
}

// The state alone is not enough. After RemoveLicense the state may still say licensed, but the
// empty licence ID makes this false.
bool TLicenseConsumer::GetIsLicensed() const noexcept {
  return (FState == TLicenseConsumerState::csValidLicensed ||
          FState == TLicenseConsumerState::csLicensedConcurrentUse) &&
         !FUsedLicenseId.empty();
}

// Leaves the state and the skip reason alone; a caller that wants them changed has to set them
// itself.
void TLicenseConsumer::RemoveLicense() {
  FUsedLicenseId.clear();
  FIsDowngrade = false;
  FIsUpgrade = false;
}

void TLicenseConsumer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLicenseConsumer*>(&ASource); source && source != this) {
    AssignDeclaredFields(*source);
    // The cache has to match the key fields just copied; an ID computed from this object's earlier
    // keys would be wrong for them.
    FComputedId = source->FComputedId;
  }
}

// Compares the outcome of the licensing together with product and reference. Instance number,
// parent and physical reference do not count, so two consumers that differ only in InstanceNumber
// 1 and 2 are equal here.
bool TLicenseConsumer::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseConsumer*>(&AObj);
  return other && FIsUpgrade == other->FIsUpgrade && FIsDowngrade == other->FIsDowngrade && FState == other->FState &&
         FSkipReason == other->FSkipReason && LicenceSameValue(FEffectiveUsage, other->FEffectiveUsage) &&
         FUsedLicenseId == other->FUsedLicenseId && FProductId == other->FProductId &&
         FReferenceId == other->FReferenceId;
}

void TClientLicenseConsumer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TClientLicenseConsumer*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TClientLicenseConsumer::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TClientLicenseConsumer*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && FPrimaryUser == other->FPrimaryUser;
}

// ---------------- compliance licences ----------------

void TComplianceLicense::UpdateId() {
  // The same licence and product give the same ID each time: licence "L1" with product "P1" hashes
  // "L1_P1". The separator keeps "L1" with "1P" apart from "L11" with "P".
  SetID(GetHashGUID(FLicenseId + "_" + FProductId));
}

void TComplianceLicense::SetLicenseId(const std::string& AValue) {
  if (AValue == FLicenseId)
    return;
  FLicenseId = AValue;
  QuilMarkEdited();
  // Comes after the field is stored, because UpdateId reads it. When both halves change, the ID
  // between the two setter calls belongs to the new licence and the old product.
  UpdateId();
}

void TComplianceLicense::SetProductId(const std::string& AValue) {
  if (AValue == FProductId)
    return;
  FProductId = AValue;
  QuilMarkEdited();
  UpdateId();
}

namespace {
// An infinite count is kept as 0 with its flag set.
void StoreCount(double AValue, double& ACount, bool& AInfinite) noexcept {
  // Infinity becomes 0 with the flag true; 12.5 stays 12.5 with the flag false. Keeping infinity
  // out of the count means the balance never has to subtract from it.
  if (std::isinf(AValue)) {
    ACount = 0;
    AInfinite = true;
  } else {
    ACount = AValue;
    AInfinite = false;
  }
}
} // namespace

void TComplianceLicense::SetLicenseCount(double AValue) {
  if (AValue == FLicenseCount)
    return;
  StoreCount(AValue, FLicenseCount, FHasInfiniteLicenseCount);
  // The total count is not a term of the balance, but its infinite flag decides whether a balance
  // is computed at all.
  UpdateBalance();
  QuilMarkEdited();
}

void TComplianceLicense::SetValidLicenseCount(double AValue) {
  if (AValue == FValidLicenseCount)
    return;
  StoreCount(AValue, FValidLicenseCount, FHasInfiniteValidLicenseCount);
  UpdateBalance();
  QuilMarkEdited();
}

// Keeps the rule that a set flag goes with a count of 0. Clearing the flag does not bring the
// earlier count back.
void TComplianceLicense::SetHasInfiniteLicenseCount(bool AValue) {
  FHasInfiniteLicenseCount = AValue;
  if (AValue)
    FLicenseCount = 0;
}

void TComplianceLicense::SetHasInfiniteValidLicenseCount(bool AValue) {
  FHasInfiniteValidLicenseCount = AValue;
  if (AValue)
    FValidLicenseCount = 0;
}

void TComplianceLicense::SetDowngrades(double AValue) {
  if (AValue == FDowngrades)
    return;
  FDowngrades = AValue;
  UpdateBalance();
  QuilMarkEdited();
}

void TComplianceLicense::SetEffectiveUsage(double AValue) {
  if (AValue == FEffectiveUsage)
    return;
  FEffectiveUsage = AValue;
  UpdateBalance();
  QuilMarkEdited();
}

// With 10 valid licences, 2 downgrades and a usage of 15, 12 are available and the balance is -3,
// a shortage of 3. If either count is infinite both results are 0, so a balance of 0 means
// "exactly covered" only when neither flag is set.
void TComplianceLicense::UpdateBalance() noexcept {
  if (FHasInfiniteLicenseCount || FHasInfiniteValidLicenseCount) {
    FEffectiveAvailableLicenses = 0;
    FBalance = 0;
  } else {
    FEffectiveAvailableLicenses = FValidLicenseCount + FDowngrades;
    FBalance = FEffectiveAvailableLicenses - FEffectiveUsage;
  }
}

// Takes name, identity and counts from the licence. State, origin, downgrades and usage are not
// part of it and stay as they are.
void TComplianceLicense::AssignLicense(const TLicense& ALicense) {
  SetName(ALicense.GetName());
  SetLicenseId(ALicense.GetID());
  SetProductId(ALicense.GetProductId());
  // A licence without a limit is passed on as infinity, which the setter turns into 0 and the
  // infinite flag.
  SetLicenseCount(ALicense.GetHasLimitedLicenseCount() ? ALicense.GetLicenseCount()
                                                       : std::numeric_limits<double>::infinity());
  SetValidLicenseCount(ALicense.GetAvailableLicenseCount());
  SetPotentialReservedByUpgrades(ALicense.GetPotentialReservedByUpgrades());
}

void TComplianceLicense::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TComplianceLicense*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

// ID, name and licence ID do not take part, so records for different licences of one product can
// be equal when their figures and states are.
bool TComplianceLicense::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TComplianceLicense*>(&AObj);
  return other && FState == other->FState && FLicenseOrigin == other->FLicenseOrigin &&
         LicenceSameValue(FBalance, other->FBalance) && LicenceSameValue(FLicenseCount, other->FLicenseCount) &&
         LicenceSameValue(FValidLicenseCount, other->FValidLicenseCount) &&
         LicenceSameValue(FEffectiveAvailableLicenses, other->FEffectiveAvailableLicenses) &&
         LicenceSameValue(FDowngrades, other->FDowngrades) &&
         LicenceSameValue(FEffectiveUsage, other->FEffectiveUsage) &&
         LicenceSameValue(FPotentialReservedByUpgrades, other->FPotentialReservedByUpgrades) &&
         FProductId == other->FProductId;
}

// ---------------- downgrades ----------------

void TDowngrades::SetProductId(const std::string& AValue) {
  if (AValue == FProductId)
    return;
  FProductId = AValue;
  // A new random ID, not a hash: two records for the same product get different IDs, and switching
  // to another product and back does not restore the first one.
  SetID(NewGuidString());
  QuilMarkEdited();
}

void TDowngrades::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TDowngrades*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TDowngrades::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDowngrades*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

// ---------------- compliance products ----------------

TComplianceProduct::TComplianceProduct() {
  // One callback serves all three consumer lists. It captures this, so it must not outlive the
  // product.
  const auto mark = [this](TObjectListBase&, TObject*, TCollectionChangedAction) { QuilMarkEdited(); };
  for (TLicenseConsumerList* list : {&FNewConsumers, &FPrivilegedConsumers, &FPrivilegedLicensedConsumers})
    FSubscriptions.push_back(list->OnChanged().Subscribe(mark));
  FInactiveConsumerIds.SetOnChange([this](TStringList&) { QuilMarkEdited(); });
}

// Disconnects the callbacks while the product is still whole. A list that reported a change during
// its own destruction would otherwise call into a partly destroyed object.
TComplianceProduct::~TComplianceProduct() {
  FInactiveConsumerIds.SetOnChange(nullptr);
  FSubscriptions.clear();
}

void TComplianceProduct::SetValidLicenseCount(double AValue) {
  if (AValue == FValidLicenseCount)
    return;
  StoreCount(AValue, FValidLicenseCount, FHasInfiniteValidLicenseCount);
  UpdateBalance();
  QuilMarkEdited();
}

// As with the licence, a set flag goes with a count of 0.
void TComplianceProduct::SetHasInfiniteValidLicenseCount(bool AValue) {
  FHasInfiniteValidLicenseCount = AValue;
  if (AValue)
    FValidLicenseCount = 0;
}

// Makes setters that return without an edit mark when the value is exactly the same, and otherwise
// recompute the balance before marking the product edited.
#define QUIL_BALANCED_SETTER(NAME)                                                                                     \
  void TComplianceProduct::Set##NAME(double AValue) {                                                                  \
    if (AValue == F##NAME)                                                                                             \
      return;                                                                                                          \
    F##NAME = AValue;                                                                                                  \
    UpdateBalance();                                                                                                   \
    QuilMarkEdited();                                                                                                  \
  }
QUIL_BALANCED_SETTER(Downgrades)
QUIL_BALANCED_SETTER(EffectiveUsage)
QUIL_BALANCED_SETTER(EffectiveAvailableLicenses)
#undef QUIL_BALANCED_SETTER

void TComplianceProduct::UpdateBalance() noexcept {
  // Only the valid count can be infinite at product level. With 20 valid licences, 5 downgrades
  // and a usage of 18, 25 are available and the balance is 7.
  if (FHasInfiniteValidLicenseCount) {
    FEffectiveAvailableLicenses = 0;
    FBalance = 0;
  } else {
    FEffectiveAvailableLicenses = FValidLicenseCount + FDowngrades;
    FBalance = FEffectiveAvailableLicenses - FEffectiveUsage;
  }
}

// Takes over the product and fills the two licence lists from its links. A null product is
// allowed: the lists end up empty and the previous product is released, while ID and name keep
// their old values.
void TComplianceProduct::AssignLicenseProductAndTakeOwnership(std::unique_ptr<TLicenseProduct> AProduct) {
  Clear();
  FLicenseProduct = std::move(AProduct);
  TLicenseProduct* product = FLicenseProduct.get();
  if (!product)
    return;
  // ID and name are written straight to the fields, so the cached hash code has to be reset by
  // hand.
  FID = product->GetID();
  FName = product->GetName();
  FHashCode = 0;
  // Deleted links are left out. A link made explicitly goes to the direct licences, and every
  // other kind goes to the indirect ones.
  for (TLinkItem* item : product->GetLicenseCollection().GetLinks()) {
    if (item->IsDeleted())
      continue;
    // Unchecked cast: the licence collection must hold nothing but TLicenseProductLicenseLink
    // items.
    auto* link = static_cast<TLicenseProductLicenseLink*>(item);
    // A reduced licence made from the link's own columns: the link's ID is the licence and its
    // parent is the product. Other licence properties, such as the name, keep their defaults.
    auto license = std::make_unique<TLicense>();
    license->SetID(link->GetID());
    license->SetProductId(link->GetParentId());
    license->SetLicenseCount(link->GetLicenseCount());
    license->SetHasNewVersionRight(link->GetHasNewVersionRight());
    license->SetNewVersionRightDate(link->GetNewVersionRightDate());
    license->SetCanUseNewVersionRight(link->GetCanUseNewVersionRight());
    // The licence only mirrors stored data, so it must not look edited because of the setters
    // above.
    license->ResetAction();
    (link->GetLinkKind() == TLicenseLinkKind::lkLinkedExplicitly ? FDirectLicenses : FIndirectLicenses)
        .Add(std::move(license));
  }
}

// Empties the lists only; the product object, ID, name and figures stay.
void TComplianceProduct::Clear() {
  FNewConsumers.Clear();
  FInactiveConsumerIds.Clear();
  FPrivilegedConsumers.Clear();
  FPrivilegedLicensedConsumers.Clear();
  FDirectLicenses.Clear();
  FIndirectLicenses.Clear();
  GetComplianceLicenses().Clear();
}

// Passes the reset on to the consumers and compliance licences, which carry actions of their own
// and would otherwise still look changed after the product is reset. The direct and indirect
// licences were already reset when they were added.
void TComplianceProduct::ResetAction() {
  inherited::ResetAction();
  for (TLicenseConsumerList* list : {&FNewConsumers, &FPrivilegedConsumers, &FPrivilegedLicensedConsumers})
    for (TLicenseConsumer* consumer : *list)
      consumer->ResetAction();
  for (TComplianceLicense* license : GetComplianceLicenses())
    license->ResetAction();
}

void TComplianceProduct::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TComplianceProduct*>(&ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  // Updates the existing list from the source's with all update actions, so licences missing from
  // the source do not stay behind.
  TCollectionUpdater<TComplianceLicense>::UpdateSingleList(source->GetComplianceLicenses(), GetComplianceLicenses(),
                                                           AllUpdateActions);
}

bool TComplianceProduct::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TComplianceProduct*>(&AObj);
  if (!other || !SameText(GetID(), other->GetID()) || FState != other->FState ||
      FHasInfiniteValidLicenseCount != other->FHasInfiniteValidLicenseCount ||
      !LicenceSameValue(FValidLicenseCount, other->FValidLicenseCount) ||
      !LicenceSameValue(FDowngrades, other->FDowngrades) ||
      !LicenceSameValue(FEffectiveUsage, other->FEffectiveUsage) ||
      !LicenceSameValue(FEffectiveAvailableLicenses, other->FEffectiveAvailableLicenses) ||
      !LicenceSameValue(FBalance, other->FBalance))
    return false;
  const auto& mine = GetComplianceLicenses();
  const auto& theirs = other->GetComplianceLicenses();
  // Must come before the loop, which indexes both lists up to the length of the first.
  if (mine.Count() != theirs.Count())
    return false;
  // Compares position by position, so the same licences in a different order count as a
  // difference.
  for (std::size_t i = 0; i < mine.Count(); ++i)
    if (!mine[i]->IsStateEqualTo(*theirs[i]))
      return false;
  return true;
}

namespace {
// The counterpart of the licence loop above for the detail lists. It depends on order too, and two
// empty lists are equal.
template <class T>
bool ListsStateEqual(const TObjectList<T>& A, const TObjectList<T>& B) {
  if (A.Count() != B.Count())
    return false;
  for (std::size_t i = 0; i < A.Count(); ++i)
    if (!A[i]->IsStateEqualTo(*B[i]))
      return false;
  return true;
}
} // namespace

void TComplianceProductDetails::Clear() {
  // The inherited call empties the lists of the base product; the detail lists are added here.
  inherited::Clear();
  FProductDowngrades.Clear();
  FClients.Clear();
  FContacts.Clear();
  FAssets.Clear();
}

void TComplianceProductDetails::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TComplianceProductDetails*>(&ASource);
  if (!source)
    return;
  // Each list has its own element type and therefore its own updater. A new detail list needs a
  // line here, in Clear and in IsStateEqualTo.
  TCollectionUpdater<TDowngrades>::UpdateSingleList(source->FProductDowngrades, FProductDowngrades, AllUpdateActions);
  TCollectionUpdater<TClientLicenseConsumer>::UpdateSingleList(source->FClients, FClients, AllUpdateActions);
  TCollectionUpdater<TContactLicenseConsumer>::UpdateSingleList(source->FContacts, FContacts, AllUpdateActions);
  TCollectionUpdater<TAssetLicenseConsumer>::UpdateSingleList(source->FAssets, FAssets, AllUpdateActions);
}

// Also compares the name, which the base product leaves out.
bool TComplianceProductDetails::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TComplianceProductDetails*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && GetName() == other->GetName() &&
         ListsStateEqual(FProductDowngrades, other->FProductDowngrades) && ListsStateEqual(FClients, other->FClients) &&
         ListsStateEqual(FContacts, other->FContacts) && ListsStateEqual(FAssets, other->FAssets);
}

// ---------------- client virtualization ----------------

void TVirtualizationClientLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TVirtualizationClientLink*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TVirtualizationClientLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TVirtualizationClientLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

// Watches each collection for two events, one for the collection and one for its links, so editing
// an existing link marks the record edited as well.
TClientVirtualizationConfig::TClientVirtualizationConfig() {
  for (TLinkCollection* links : {&FVirtualMachineLinks, &FHostLinks}) {
    links->SetOwner(this);
    FSubscriptions.push_back(links->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
    FSubscriptions.push_back(links->GetOnLinkChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
  }
}

TClientVirtualizationConfig::~TClientVirtualizationConfig() {
  // Ends the callbacks explicitly, so it does not matter in which order the collections and
  // subscriptions are destroyed afterwards.
  FSubscriptions.clear();
}

// The virtual machine links share this record's ID. The host links are not given it, so code must
// not expect their collection ID to follow.
void TClientVirtualizationConfig::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FVirtualMachineLinks.SetID(AValue);
}

// Both collections are reset with the record, or their links would still count as changed.
void TClientVirtualizationConfig::ResetAction() {
  inherited::ResetAction();
  FVirtualMachineLinks.ResetAction();
  FHostLinks.ResetAction();
}

void TClientVirtualizationConfig::Assign(const TObject& ASource) {
  // emptying the host links first would lose them when the source is this record
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TClientVirtualizationConfig*>(&ASource);
  if (!source)
    return;
  FVirtualizationType = source->FVirtualizationType;
  FVirtualMachineLinks.Assign(source->FVirtualMachineLinks);
  // Only the items are replaced. The collection object itself stays, and with it the owner and
  // subscriptions set up in the constructor.
  auto& links = FHostLinks.GetLinks();
  links.Clear();
  // Each link is cloned because the list owns its items; sharing them with the source would delete
  // them twice. The clone's pointer is released and wrapped again at once because the list wants
  // an owner of TLinkItem.
  for (const TLinkItem* link : source->FHostLinks.GetLinks())
    links.Add(std::unique_ptr<TLinkItem>(static_cast<TLinkItem*>(link->Clone().release())));
}

// Both link collections take part, so a changed host link alone makes two records differ.
bool TClientVirtualizationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TClientVirtualizationConfig*>(&AObj);
  return other && SameText(GetID(), other->GetID()) && GetName() == other->GetName() &&
         FVirtualizationType == other->FVirtualizationType &&
         FVirtualMachineLinks.IsStateEqualTo(other->FVirtualMachineLinks) &&
         FHostLinks.IsStateEqualTo(other->FHostLinks);
}

QUIL_DEFINE_CLASSES(TLicenseConsumer, TClientLicenseConsumer, TAssetLicenseConsumer, TContactLicenseConsumer,
                    TComplianceLicense, TDowngrades, TComplianceProduct, TComplianceProductDetails,
                    TVirtualizationClientLink, TVirtualizationHostLink, TVirtualizationVirtualMachineLink,
                    TClientVirtualizationConfig, TClientLicense, TAssetLicense, TContactLicense);

} // namespace quil
