/*
 * Keeps a licence metric and its consumer links consistent while they are edited, copied and
 * compared. Edits in the link collection travel up through the subscriptions made in InitMetric,
 * which mark the metric as edited, while IDs, update brackets and action resets are passed down
 * from the metric to the collection. A query link repeats this pattern one level lower for its
 * filter group and filter list, and binds the two again after a copy or a finished update. Copying
 * and comparing go through the inherited method first in the link classes, so the base link's
 * checks hold for the derived ones too.
 */
#include "datamodel/assets/licencemetrics/LicenceMetrics.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

// ---------------- consumer links ----------------

void TMetricConsumerSpecificationLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // A source of another class still goes through the inherited copy; just the version is left as
  // it was.
  if (auto source = dynamic_cast<const TMetricConsumerSpecificationLink*>(&ASource); source && source != this)
    FVersion = source->FVersion;
}

bool TMetricConsumerSpecificationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMetricConsumerSpecificationLink*>(&AObj);
  // The class must match exactly, so a catalogue link and a manual link with the same values are
  // unequal. The derived comparisons reach this test through their inherited call.
  return other && &other->ClassInfo() == &ClassInfo() && inherited::IsStateEqualTo(AObj) &&
         GetName() == other->GetName() && FVersion == other->FVersion;
}

// Keeps the text and the parsed date in step. An unchanged text returns early, so it neither
// parses again nor marks the link as edited.
void TDetectionPatternMetricConsumerSpecificationLink::SetSoftwareReleaseDateStr(const std::string& AValue) {
  if (AValue == FSoftwareReleaseDateStr)
    return;
  FSoftwareReleaseDateStr = AValue;
  FSoftwareReleaseDate = LicenceDateOf(AValue);
  QuilMarkEdited();
}

void TDetectionPatternMetricConsumerSpecificationLink::AssignSoftwareRelease(const TDetectionPattern* APattern) {
  if (!APattern) {
    Clear();
    return;
  }
  BeginUpdate();
  SetSoftwareReleaseId(APattern->GetID());
  SetSoftwareReleaseKind(APattern->GetReleaseKind());
  SetSoftwareReleaseName(APattern->GetName());
  SetName(APattern->GetName());
  SetSoftwareReleaseManufacturerId(APattern->GetManufacturerId());
  SetSoftwareReleaseManufacturerName(APattern->GetManufacturerName());
  SetSoftwareReleaseDateStr(APattern->GetReleaseDate());
  // Must follow the text's setter, which derives the date from the text and would overwrite this
  // one. It also brings in the pattern's date when the text was unchanged and the setter returned
  // early.
  FSoftwareReleaseDate = APattern->GetReleaseDateDateType();
  SetVersion(APattern->GetReleaseVersion());
  EndUpdate();
}

// Writes the fields directly instead of through their setters. The release kind is kept, as the
// concrete class's constructor chose it.
void TDetectionPatternMetricConsumerSpecificationLink::Clear() {
  FSoftwareReleaseId.clear();
  FSoftwareReleaseName.clear();
  FName.clear();
  FSoftwareReleaseManufacturerId.clear();
  FSoftwareReleaseManufacturerName.clear();
  FSoftwareReleaseDateStr.clear();
  FVersion.clear();
  FSoftwareReleaseDate = NoDateTime;
}

void TDetectionPatternMetricConsumerSpecificationLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDetectionPatternMetricConsumerSpecificationLink*>(&ASource);
  if (!source || source == this)
    return;
  AssignDeclaredFields(*source);
}

bool TDetectionPatternMetricConsumerSpecificationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDetectionPatternMetricConsumerSpecificationLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

void TLdapQueryMetricConsumerSpecificationLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TLdapQueryMetricConsumerSpecificationLink*>(&ASource);
  if (!source || source == this)
    return;
  AssignDeclaredFields(*source);
}

bool TLdapQueryMetricConsumerSpecificationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLdapQueryMetricConsumerSpecificationLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

std::unique_ptr<TObjectList<TQuilData>>
TUserLdapQueryMetricConsumerSpecificationLink::CreateItemList(bool AOwnsObjects) const {
  // The caller owns the returned list; the flag is handed on to the list and concerns its items.
  return std::make_unique<TObjectList<TQuilData>>(AOwnsObjects);
}

TQuilQueryMetricConsumerSpecificationLink::TQuilQueryMetricConsumerSpecificationLink() {
  FBindingSubscription = filterbinding::BindOwner(FFilterGroup, *this, FFilterItems);
  // The handler holds a plain pointer to this link, so the subscription must not outlive it; the
  // destructor ends it.
  FListSubscription = FFilterItems.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject*, TCollectionChangedAction) { QuilMarkEdited(); });
}

TQuilQueryMetricConsumerSpecificationLink::~TQuilQueryMetricConsumerSpecificationLink() {
  // Both end here, while the filter group and the list still exist, so their own destruction
  // reports nothing to a link that is half gone.
  FListSubscription.Unsubscribe();
  FBindingSubscription.Unsubscribe();
}

TBoundFilterExpression TQuilQueryMetricConsumerSpecificationLink::GetBoundFilterExpression() const {
  // The table and ID field are the ones the concrete class's constructor gave to BindTable.
  return GenerateBoundExpression(FFilterGroup, FFilterGroup.GetBaseTableName(), FFilterGroup.GetIdFieldName());
}

void TQuilQueryMetricConsumerSpecificationLink::ChangeActionOfUnmodifiedSpecificationsToEdit() {
  if (!IsModified())
    return;
  // Filters that already count as modified keep their own action; the untouched ones are forced to
  // eaEdit so that they are written along with the link.
  for (TQueryFilterData* filter : FFilterItems)
    if (!filter->IsModified())
      filter->ForceAction(TElementAction::eaEdit);
}

void TQuilQueryMetricConsumerSpecificationLink::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  // The filter group carries the link's ID, so both must change together.
  FFilterGroup.SetID(AValue);
}

void TQuilQueryMetricConsumerSpecificationLink::EndUpdate() {
  inherited::EndUpdate();
  // Asked after the inherited call, which closes this level. Inside an outer update the binding
  // waits for the outer EndUpdate.
  if (!IsUpdatePending())
    filterbinding::UpdateFilterDataReferences(FFilterGroup, FFilterItems);
}

void TQuilQueryMetricConsumerSpecificationLink::ResetAction() {
  inherited::ResetAction();
  FFilterGroup.ResetAction();
  for (TQueryFilterData* filter : FFilterItems)
    filter->ResetAction();
}

void TQuilQueryMetricConsumerSpecificationLink::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TQuilQueryMetricConsumerSpecificationLink*>(&ASource);
  if (!source)
    return;
  FFilterGroup.Assign(source->FFilterGroup);
  filterbinding::AssignFilters(source->FFilterItems, FFilterItems);
  // The group and the filters were copied separately, so the copied tree has to be bound to this
  // link's own filters.
  filterbinding::UpdateFilterDataReferences(FFilterGroup, FFilterItems);
}

bool TQuilQueryMetricConsumerSpecificationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TQuilQueryMetricConsumerSpecificationLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && FFilterGroup.IsStateEqualTo(other->FFilterGroup) &&
         filterbinding::FiltersStateEqual(FFilterItems, other->FFilterItems);
}

// ---------------- metrics ----------------

void TMetric::InitMetric() {
  // The call is virtual and is resolved for the class whose constructor is running, so that class
  // must already supply its kind.
  FMetricKind = GetMetricKind();
  FConsumerSpecifications.SetOwner(this);
  FCollectionSubscription = FConsumerSpecifications.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FLinkSubscription = FConsumerSpecifications.GetOnLinkChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  // The two subscriptions above just mark the metric as edited. This one also passes on the item
  // and the action, which SpecificationsChanged needs to tell what was added or taken out.
  FLinksSubscription = FConsumerSpecifications.GetLinks().OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        SpecificationsChanged(AItem, AAction);
      });
}

TMetric::~TMetric() {
  // The handlers point to this metric, so they are detached before the collection is destroyed
  // with the other members.
  FLinksSubscription.Unsubscribe();
  FLinkSubscription.Unsubscribe();
  FCollectionSubscription.Unsubscribe();
}

void TMetric::SetMetricKind(TMetricKind AValue) {
  if (AValue == FMetricKind)
    return;
  FMetricKind = AValue;
  QuilMarkEdited();
}

void TMetric::SetID(const std::string& AValue) {
  // Compared before the inherited setter replaces the old value. Listeners are told last, when the
  // metric and its collection both have the new ID.
  const bool changed = AValue != GetID();
  inherited::SetID(AValue);
  FConsumerSpecifications.SetID(AValue);
  if (changed)
    FOnPropertyChanged.Invoke(this, "Id");
}

void TMetric::BeginUpdate() {
  inherited::BeginUpdate();
  FConsumerSpecifications.BeginUpdate();
}

void TMetric::EndUpdate() {
  // Closed in the reverse order of BeginUpdate, so whatever the collection reports on closing
  // arrives while the metric's own update is still open.
  FConsumerSpecifications.EndUpdate();
  inherited::EndUpdate();
}

void TMetric::ResetAction() {
  inherited::ResetAction();
  FConsumerSpecifications.ResetAction();
}

void TMetric::ChangeActionOfUnmodifiedSpecificationsToEdit() {
  // An unmodified metric leaves its links alone. In a modified one each link decides for itself: a
  // query link again does nothing unless it is modified too.
  if (!IsModified())
    return;
  for (TLinkItem* link : FConsumerSpecifications.GetLinks())
    if (auto* consumerLink = dynamic_cast<TMetricConsumerSpecificationLink*>(link))
      consumerLink->ChangeActionOfUnmodifiedSpecificationsToEdit();
}

void TMetric::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TMetric*>(&ASource);
  if (!source)
    return;
  // Copied straight into the field, without the marking as edited that SetMetricKind does.
  FMetricKind = source->FMetricKind;
  BeginUpdate();
  try {
    FConsumerSpecifications.Assign(source->FConsumerSpecifications);
  } catch (...) {
    // Without this an exception would leave the update open, and SpecificationsChanged stays
    // silent while one is pending.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

bool TMetric::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMetric*>(&AObj);
  return other && &other->ClassInfo() == &ClassInfo() && SameText(GetID(), other->GetID()) &&
         FMetricKind == other->FMetricKind && FConsumerSpecifications.IsStateEqualTo(other->FConsumerSpecifications);
}

std::vector<const TClassInfo*> TDeviceCALMetric::GetConsumerProviderClasses() const {
  // Each class named here has mkDeviceCAL among its GetSupportedMetricKinds; the two other
  // metrics' lists agree with their kinds in the same way. Keep both sides in step when adding a
  // link class.
  return {&TComputerLdapQueryMetricConsumerSpecificationLink::StaticClassInfo(),
          &TClientQuilQueryMetricConsumerSpecificationLink::StaticClassInfo(),
          &TAssetQuilQueryMetricConsumerSpecificationLink::StaticClassInfo()};
}

std::vector<const TClassInfo*> TUserCALMetric::GetConsumerProviderClasses() const {
  return {&TUserLdapQueryMetricConsumerSpecificationLink::StaticClassInfo(),
          &TContactQuilQueryMetricConsumerSpecificationLink::StaticClassInfo()};
}

std::vector<const TClassInfo*> TInstallationBasedMetric::GetConsumerProviderClasses() const {
  return {&TTarnDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo(),
          &TManualDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo(),
          &TClientQuilQueryMetricConsumerSpecificationLink::StaticClassInfo(),
          &TAssetQuilQueryMetricConsumerSpecificationLink::StaticClassInfo()};
}

TDetectionPatternSpecifications TInstallationBasedMetric::GetSoftwareReleases() const {
  TDetectionPatternSpecifications result;
  // The result holds plain pointers to links in the collection, so use it before the collection
  // changes.
  for (TLinkItem* link : FConsumerSpecifications.GetLinks())
    if (auto* patternLink = dynamic_cast<TDetectionPatternMetricConsumerSpecificationLink*>(link))
      if (!patternLink->IsDeleted())
        result.push_back(patternLink);
  return result;
}

TSoftwareReleaseIds TInstallationBasedMetric::GetSoftwareReleaseIDs() const {
  TSoftwareReleaseIds result;
  // Follows the order of the links and keeps duplicate and empty IDs.
  for (auto* release : GetSoftwareReleases())
    result.push_back(release->GetSoftwareReleaseId());
  return result;
}

bool TInstallationBasedMetric::HasTarnSoftwareRelease() const {
  // Walks the collection itself because GetSoftwareReleases leaves out deleted links.
  for (TLinkItem* link : FConsumerSpecifications.GetLinks())
    if (dynamic_cast<TTarnDetectionPatternMetricConsumerSpecificationLink*>(link))
      return true;
  return false;
}

bool TInstallationBasedMetric::GetSoftwareHasDifferentManufacturers() const {
  const auto releases = GetSoftwareReleases();
  // Comparing with the first release is enough: for "A", "A", "B" the third one differs and gives
  // true. With no releases the loop does not run, so front() is never called on an empty list.
  for (auto* release : releases)
    if (release->GetSoftwareReleaseManufacturerId() != releases.front()->GetSoftwareReleaseManufacturerId())
      return true;
  return false;
}

bool TInstallationBasedMetric::GetSoftwareHasDifferentReleaseDates() const {
  const auto releases = GetSoftwareReleases();
  for (auto* release : releases)
    if (release->GetSoftwareReleaseDate() != releases.front()->GetSoftwareReleaseDate())
      return true;
  return false;
}

void TInstallationBasedMetric::SpecificationsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction != TCollectionChangedAction::caAdded && AAction != TCollectionChangedAction::caRemoved &&
      AAction != TCollectionChangedAction::caExtracted)
    return;
  // Changes to query links raise no event, as they are no software releases. During an update
  // nothing is raised either, which covers the copying of links in TMetric::Assign.
  if (dynamic_cast<TDetectionPatternMetricConsumerSpecificationLink*>(AItem) && !IsUpdatePending())
    FOnPropertyChanged.Invoke(this, "SoftwareReleases");
}

// Names each record class of the header, including the abstract bases and the three that
// QUIL_QUERY_SPECIFICATION makes.
QUIL_DEFINE_CLASSES(TMetricConsumerSpecificationLink, TConsumerSpecificationCollection,
                    TDetectionPatternMetricConsumerSpecificationLink,
                    TTarnDetectionPatternMetricConsumerSpecificationLink,
                    TManualDetectionPatternMetricConsumerSpecificationLink, TLdapQueryMetricConsumerSpecificationLink,
                    TUserLdapQueryMetricConsumerSpecificationLink, TComputerLdapQueryMetricConsumerSpecificationLink,
                    TQuilQueryMetricConsumerSpecificationLink, TMetric, TCustomLDAPMetric, TDeviceCALMetric,
                    TUserCALMetric, TInstallationBasedMetric, TClientQuilQueryMetricConsumerSpecificationLink,
                    TAssetQuilQueryMetricConsumerSpecificationLink, TContactQuilQueryMetricConsumerSpecificationLink);

} // namespace quil
