/*
 * Copies, compares and tracks changes in licence products, their links and the licences chosen by
 * hand for single consumers. A product subscribes in its constructor to its link collections,
 * custom field values and manual assignments, so a change in one of them marks the product edited;
 * a metric is subscribed to when it is set. A new ID and an action reset are passed on to the link
 * collections, the custom field values and the metric, while update brackets reach only the first
 * two. Assign and IsStateEqualTo both work through base part, declared fields, metric and
 * collections.
 */
#include "datamodel/assets/licenceproducts/LicenceProducts.h"

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// ---------------- links ----------------

void TLicenseProductLicenseLink::SetTargetItem(TQuilData* AValue) {
  // The base call comes first because GetTargetItem below has to return the new licence.
  inherited::SetTargetItem(AValue);
  if (const TLicense* license = GetTargetItem()) {
    // These are snapshots: a later change to the licence is not followed here and shows up only
    // when the target is set again or the record is reloaded.
    FLicenseCount = license->GetLicenseCount();
    FLicenseType = license->GetLicenseType();
    FHasNewVersionRight = license->GetHasNewVersionRight();
    FCanUseNewVersionRight = license->GetCanUseNewVersionRight();
    FNewVersionRightDate = license->GetNewVersionRightDate();
  } else {
    // Without a licence the copies return to the defaults their properties declare.
    FLicenseCount = 0;
    FLicenseType = TLicenseType::ltFull;
    FHasNewVersionRight = false;
    FCanUseNewVersionRight = false;
    FNewVersionRightDate = NoDateTime;
  }
}

void TLicenseProductLicenseLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // A source of another class makes the cast null, so only the base part is copied. The other
  // Assign methods of the links and assignments work the same way.
  if (auto source = dynamic_cast<const TLicenseProductLicenseLink*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TLicenseProductLicenseLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseProductLicenseLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

void TLicenseProductRelationLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLicenseProductRelationLink*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TLicenseProductRelationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseProductRelationLink*>(&AObj);
  // Name is reached through accessors and is not a field this class declares, so it is compared
  // separately.
  return other && inherited::IsStateEqualTo(AObj) && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

// ---------------- manual licence assignments ----------------

void TManualLicenseAssignment::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TManualLicenseAssignment*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TManualLicenseAssignment::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TManualLicenseAssignment*>(&AObj);
  // A deleted assignment equals nothing, not even itself. IDs are compared without regard to case,
  // so "ab12" and "AB12" count as the same.
  return other && !IsDeleted() && SameText(GetID(), other->GetID()) && GetParentId() == other->GetParentId() &&
         GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

// ---------------- TLicenseProduct ----------------

TLicenseProduct::TLicenseProduct() {
  // Each of the five collections gets two subscriptions, one for the collection and one for its
  // links; with the custom values and the manual list that makes twelve entries in FSubscriptions.
  for (TLinkCollection* links : LinkCollections()) {
    links->SetOwner(this);
    FSubscriptions.push_back(links->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
    FSubscriptions.push_back(links->GetOnLinkChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
  }
  FSubscriptions.push_back(FCustomFieldValues.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
  // This list gets its own handler because its event names the item and the action, which are
  // needed to start and stop watching single assignments.
  FSubscriptions.push_back(
      FManualLicenses.OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        switch (AAction) {
        case TCollectionChangedAction::caAdded:
          WatchAssignment(static_cast<TManualLicenseAssignment*>(AItem));
          break;
        case TCollectionChangedAction::caRemoved:
        case TCollectionChangedAction::caExtracted:
          // The item serves only as a map key here and is not dereferenced.
          FAssignmentSubscriptions.erase(AItem);
          break;
        default:
          break;
        }
        QuilMarkEdited();
      }));
}

TLicenseProduct::~TLicenseProduct() {
  // The handlers capture this, so they are dropped before the members are destroyed; otherwise an
  // event raised while the collections are torn down could reach a half-destroyed product.
  FAssignmentSubscriptions.clear();
  FSubscriptions.clear();
  FMetricSubscriptions.clear();
}

// The order is fixed because IsStateEqualTo pairs the collections of two products by index. A new
// link collection must be added here to get its owner, ID, update brackets and change tracking,
// and separately in Assign.
std::vector<TLinkCollection*> TLicenseProduct::LinkCollections() {
  return {&FLicenseCollection, &FManualClientsUsage, &FManualDevicesUsage, &FManualUsersUsage, &FRelations};
}

void TLicenseProduct::WatchAssignment(TManualLicenseAssignment* AAssignment) {
  // Writing through the map index replaces an existing entry, so an assignment that is added twice
  // still has one subscription.
  FAssignmentSubscriptions[AAssignment] = AAssignment->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
}

void TLicenseProduct::SetMetric(std::unique_ptr<TMetric> AValue) {
  if (AValue.get() == FMetric.get())
    return;
  // The old metric's subscriptions go while that metric still exists; the move on the next line
  // destroys it.
  FMetricSubscriptions.clear();
  FMetric = std::move(AValue);
  if (TMetric* metric = FMetric.get()) {
    metric->SetID(GetID());
    // Only a real metric changes the kind: after SetMetric(nullptr) FMetricKind keeps its previous
    // value.
    FMetricKind = metric->GetMetricKindValue();
    FMetricSubscriptions.push_back(metric->OnPropertyChanged().Subscribe([this](TObject*, const std::string& AName) {
      NotifyPropertyChanged(AName);
      QuilMarkEdited();
    }));
    // A change in the metric's consumers has no property name of its own on the product, so it is
    // reported as a change of Metric.
    const auto consumersChanged = [this](TObject*) {
      NotifyPropertyChanged("Metric");
      QuilMarkEdited();
    };
    FMetricSubscriptions.push_back(metric->GetConsumerSpecifications().GetOnChanged().Subscribe(consumersChanged));
    FMetricSubscriptions.push_back(metric->GetConsumerSpecifications().GetOnLinkChanged().Subscribe(consumersChanged));
  }
  // A pending update holds back only the notification; the edited mark is set either way.
  if (!IsUpdatePending())
    NotifyPropertyChanged("Metric");
  QuilMarkEdited();
}

void TLicenseProduct::SetReleaseDate(TDateTime AValue) {
  if (SameDate(AValue, FReleaseDate))
    return;
  // Zero and negative values, for example -1, are stored as NoDateTime.
  FReleaseDate = AValue <= 0 ? NoDateTime : AValue;
  if (!IsUpdatePending())
    NotifyPropertyChanged("ReleaseDate");
  QuilMarkEdited();
}

void TLicenseProduct::SetManufacturer(TCompany* AValue) {
  // The same pointer returns early, so setting a company again does not refresh a changed name.
  // For the same reason null leaves a loaded ID and name alone when no company object was set.
  if (FManufacturer.Get() == AValue)
    return;
  FManufacturer = AValue;
  QuilMarkEdited();
  FManufacturerId = AValue ? AValue->GetID() : std::string();
  FManufacturerName = AValue ? AValue->GetName() : std::string();
}

TManualUsageLinkCollections TLicenseProduct::GetAllManualUsageLinkCollections() {
  return {&FManualClientsUsage, &FManualDevicesUsage, &FManualUsersUsage};
}

TManualUsageLinkCollections TLicenseProduct::GetManualUsageLinkCollectionsOfMetricKind(TMetricKind AKind) {
  if (AKind == TMetricKind::mkUserCAL)
    return {&FManualUsersUsage};
  return {&FManualClientsUsage, &FManualDevicesUsage};
}

void TLicenseProduct::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // Tests the action the base has stored. Only eaAdd is passed on, and a metric that is already
  // new is left alone.
  if (FAction == TElementAction::eaAdd && FMetric && !FMetric->IsNew())
    FMetric->SetAction(TElementAction::eaAdd);
}

void TLicenseProduct::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  // Link rows carry the product's ID as their ProductId key, so a new ID has to reach the
  // collections as well.
  for (TLinkCollection* links : LinkCollections())
    links->SetID(AValue);
  FCustomFieldValues.SetID(AValue);
  if (FMetric)
    FMetric->SetID(AValue);
}

void TLicenseProduct::BeginUpdate() {
  inherited::BeginUpdate();
  for (TLinkCollection* links : LinkCollections())
    links->BeginUpdate();
  FCustomFieldValues.BeginUpdate();
}

void TLicenseProduct::EndUpdate() {
  // Closes in the reverse order of BeginUpdate: the parts finish while the product's own update is
  // still open, and the base comes last.
  FCustomFieldValues.EndUpdate();
  for (TLinkCollection* links : LinkCollections())
    links->EndUpdate();
  inherited::EndUpdate();
}

void TLicenseProduct::ResetAction() {
  inherited::ResetAction();
  for (TLinkCollection* links : LinkCollections())
    links->ResetAction();
  FCustomFieldValues.ResetAction();
  if (FMetric)
    FMetric->ResetAction();
}

void TLicenseProduct::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TLicenseProduct*>(&ASource);
  // A source that is only an overview has given its base part by now; the product's own parts stay
  // as they are.
  if (!source)
    return;
  AssignDeclaredFields(*source);
  // The reference is copied directly because the manufacturer's ID and name have already come over
  // with the declared fields; SetManufacturer would replace them with the company's current ones.
  FManufacturer = source->FManufacturer;
  if (const TMetric* sourceMetric = source->FMetric.get()) {
    // Keeps an update pending, so that SetMetric raises no Metric notification for a metric that
    // is still empty.
    TUpdateScope scope(*this);
    // Creates the metric from the source's runtime class, so a TUserCALMetric is copied as a
    // TUserCALMetric.
    auto object = sourceMetric->ClassInfo().Create();
    SetMetric(std::unique_ptr<TMetric>(static_cast<TMetric*>(object.release())));
    FMetric->Assign(*sourceMetric);
    // Set again because the metric's Assign may have brought the source's ID along.
    FMetric->SetID(GetID());
    // the new metric set its class's kind; the copy keeps the source's
    FMetricKind = source->FMetricKind;
  }
  FLicenseCollection.Assign(source->FLicenseCollection);
  FManualClientsUsage.Assign(source->FManualClientsUsage);
  FManualDevicesUsage.Assign(source->FManualDevicesUsage);
  FManualUsersUsage.Assign(source->FManualUsersUsage);
  FRelations.Assign(source->FRelations);
  FCustomFieldValues.Assign(source->FCustomFieldValues);
  // Changes go through the list itself, so its OnChanged handler keeps the assignment
  // subscriptions in step with the items.
  TCollectionUpdater<TManualLicenseAssignment>::UpdateSingleList(source->FManualLicenses, FManualLicenses,
                                                                 AllUpdateActions);
}

bool TLicenseProduct::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseProduct*>(&AObj);
  if (!other || !inherited::IsStateEqualTo(AObj) || !DeclaredFieldsEqual(*other))
    return false;
  // The negations turn both pointers into bools: the first test is true when exactly one product
  // has a metric, and two products without one go on to the next check.
  if (!FMetric != !other->FMetric || (FMetric && !FMetric->IsStateEqualTo(*other->FMetric)))
    return false;
  if (FManualLicenses.Count() != other->FManualLicenses.Count())
    return false;
  // Compared by position: the same assignments in the order A, B and B, A are unequal. One deleted
  // assignment in this list also makes the result false.
  for (std::size_t i = 0; i < FManualLicenses.Count(); ++i)
    if (!FManualLicenses[i]->IsStateEqualTo(*other->FManualLicenses[i]))
      return false;
  // LinkCollections is not const, so the const is cast away here; the collections are only
  // compared.
  auto& self = const_cast<TLicenseProduct&>(*this);
  auto& them = const_cast<TLicenseProduct&>(*other);
  const auto mine = self.LinkCollections();
  const auto theirs = them.LinkCollections();
  for (std::size_t i = 0; i < mine.size(); ++i)
    if (!mine[i]->IsStateEqualTo(*theirs[i]))
      return false;
  return FCustomFieldValues.IsStateEqualTo(other->FCustomFieldValues);
}

QUIL_DEFINE_CLASSES(TLicenseProductLicenseLink, TLicenseProductClientLink, TLicenseProductAssetLink,
                    TLicenseProductContactLink, TLicenseProductRelationLink, TManualLicenseAssignment,
                    TFullManualLicenseAssignment, TLicenseProduct);

} // namespace quil
