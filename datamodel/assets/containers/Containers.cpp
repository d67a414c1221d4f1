/*
 * Implements how containers report changes, copy themselves and compare themselves. Plain setters
 * return early on an equal value, then store it and mark the record edited. A full container also
 * subscribes to its own collections: client links update the client count, vulnerability links
 * mark it edited, and filters only notify its listeners. Assign and IsStateEqualTo work up level
 * by level, each class handling its own part after the inherited one.
 */
#include "datamodel/assets/containers/Containers.h"

#include <algorithm>

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

void TQuilContainerClientCount::SetClientCount(std::int32_t AValue) {
  if (FClientCount == AValue)
    return;
  FClientCount = AValue;
  // A count without an owner just stores the number. The owner is passed as the sender, so
  // listeners see the container and not this helper.
  if (TQuilData* owner = FOwner.Get())
    owner->DoChanged(owner);
}

// ---- quick change ----

void TQuilContainerQuickChange::SetContainerTypes(TContainerTypes AValue) {
  if (FContainerTypes == AValue)
    return;
  FContainerTypes = AValue;
  QuilMarkEdited();
  // The types are stored and marked before the event, so handlers see the new value. A change
  // during a pending update is not announced here.
  if (!IsUpdatePending())
    FOnContainerTypesChanged.Invoke(this);
}

void TQuilContainerQuickChange::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TQuilContainerQuickChange*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TQuilContainerQuickChange::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TQuilContainerQuickChange*>(&AObj);
  // Objects of different classes count as unequal even when their fields match. The derived
  // versions rely on this check when they cast with static_cast.
  return other && &other->ClassInfo() == &ClassInfo() && GetID() == other->GetID() &&
         GetParentId() == other->GetParentId() && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

// ---- overview ----

TQuilContainerOverview::TQuilContainerOverview()
    : FClientCountObject(std::make_shared<TQuilContainerClientCount>(this)) {}

void TQuilContainerOverview::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TQuilContainerOverview*>(&ASource);
  if (!source || source == this)
    return;
  AssignDeclaredFields(*source);
  // The count lives in a separate object and is copied on its own. Setting it notifies through
  // this container, hence the update scope around it.
  TUpdateScope update(*this);
  SetClientCount(source->GetClientCount());
}

bool TQuilContainerOverview::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TQuilContainerOverview&>(AObj)) &&
         GetClientCount() == static_cast<const TQuilContainerOverview&>(AObj).GetClientCount();
}

// ---- client link ----

void TContainerClientLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TContainerClientLink*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TContainerClientLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TContainerClientLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

// ---- full container ----

TQuilContainer::TQuilContainer() {
  FClientLinks.SetOwner(this);
  FVulnerabilityLinkCollection.SetOwner(this);
  // Counts active links only. If one of five becomes inactive the count goes to 4 and listeners
  // are told; if the number stays, SetClientCount returns silently. The container is not marked
  // edited here.
  FClientLinksSubscription = FClientLinks.GetOnChanged().Subscribe(
      [this](TObject*) { SetClientCount(static_cast<std::int32_t>(FClientLinks.CalcActiveLinkCount())); });
  FVulnerabilityLinksSubscription =
      FVulnerabilityLinkCollection.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FFiltersSubscription = FFilters.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { FiltersChanged(AItem, AAction); });
}

TQuilContainer::~TQuilContainer() {
  // The callbacks capture this, so they end before the collections are destroyed and cannot reach
  // a container that is half gone.
  FFiltersSubscription.Unsubscribe();
  FFilterSubscriptions.clear();
  FClientLinksSubscription.Unsubscribe();
  FVulnerabilityLinksSubscription.Unsubscribe();
}

// Filter changes reach the container's listeners; its edit state stays.
void TQuilContainer::FiltersChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto* filter = static_cast<TQueryFilterData*>(AItem);
    // Set before subscribing, so this change does not come back through the new subscription.
    filter->SetQueryID(GetID());
    FFilterSubscriptions.emplace_back(
        filter, filter->GetOnChanged().Subscribe([this](TObject* ASender) { DoChanged(ASender); }));
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    std::erase_if(FFilterSubscriptions, [&](const auto& s) { return s.first == AItem; });
    break;
  default:
    break;
  }
  if (!IsUpdatePending())
    DoChanged(AItem);
}

void TQuilContainer::SetSQLFilter(const std::string& AValue) {
  if (FSQLFilter == AValue)
    return;
  FSQLFilter = AValue;
  // Follows the text: an empty filter gives false, any other true.
  FHasClientCondition = !AValue.empty();
  QuilMarkEdited();
}

void TQuilContainer::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FClientLinks.SetID(AValue);
  FVulnerabilityLinkCollection.SetID(AValue);
}

void TQuilContainer::BeginUpdate() {
  inherited::BeginUpdate();
  FClientLinks.BeginUpdate();
  FVulnerabilityLinkCollection.BeginUpdate();
}

void TQuilContainer::EndUpdate() {
  // Reverse order of BeginUpdate: what the links raise on closing still falls inside the
  // container's own update.
  FClientLinks.EndUpdate();
  FVulnerabilityLinkCollection.EndUpdate();
  inherited::EndUpdate();
}

namespace {
// Switches a collection's change event off for its lifetime, also when resetting fails.
class TSilencedEvent {
public:
  // Remembers the earlier setting, so an event that was already off stays off afterwards.
  explicit TSilencedEvent(TNotifyEvent& AEvent) : FEvent(AEvent), FWasEnabled(AEvent.Enabled()) {
    FEvent.SetEnabled(false);
  }
  ~TSilencedEvent() { FEvent.SetEnabled(FWasEnabled); }
  TSilencedEvent(const TSilencedEvent&) = delete;
  TSilencedEvent& operator=(const TSilencedEvent&) = delete;

private:
  TNotifyEvent& FEvent;
  bool FWasEnabled;
};
} // namespace

void TQuilContainer::ResetAction() {
  inherited::ResetAction();
  // With the events live, a reset of the vulnerability links could mark the container edited again
  // right after its own reset.
  TSilencedEvent clients(FClientLinks.GetOnChanged());
  TSilencedEvent vulnerabilities(FVulnerabilityLinkCollection.GetOnChanged());
  FClientLinks.ResetAction();
  FVulnerabilityLinkCollection.ResetAction();
}

void TQuilContainer::Assign(const TObject& ASource) {
  // Without this test, copying a container onto itself would clear the filter stream it is about
  // to read.
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto overview = dynamic_cast<const TQuilContainerOverview*>(&ASource)) {
    FClientLinks.SetID(overview->GetID());
    FVulnerabilityLinkCollection.SetID(overview->GetID());
  }
  auto source = dynamic_cast<const TQuilContainer*>(&ASource);
  // An overview has no filters or links, so those already here stay and only the collections' ID
  // follows.
  if (!source)
    return;
  FSQLFilter = source->FSQLFilter;
  FRawSqlLayout = source->FRawSqlLayout;
  FRawSqlFilterUserValue = source->FRawSqlFilterUserValue;
  FFilterStream.Clear();
  FFilterStream.WriteBuffer(source->FFilterStream.Bytes());
  // Writing leaves the position at the end; rewinding lets the next reader start at the first
  // byte.
  FFilterStream.SetPosition(0);
  {
    // FiltersChanged still runs for added filters and subscribes to them, but holds back its
    // notification while the update is pending.
    TUpdateScope update(*this);
    TCollectionUpdater<TQueryFilterData>::UpdateSingleList(source->FFilters, FFilters, AllUpdateActions);
  }
  FClientLinks.Assign(source->FClientLinks);
  FVulnerabilityLinkCollection.Assign(source->FVulnerabilityLinkCollection);
}

bool TQuilContainer::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj))
    return false;
  const auto& other = static_cast<const TQuilContainer&>(AObj);
  // AreDetailsLoaded is neither compared here nor copied by Assign, so it stays particular to each
  // object.
  return FSQLFilter == other.FSQLFilter && FRawSqlLayout == other.FRawSqlLayout &&
         FRawSqlFilterUserValue == other.FRawSqlFilterUserValue &&
         FFilterStream.Bytes() == other.FFilterStream.Bytes() && ListsStateEqual(FFilters, other.FFilters) &&
         FClientLinks.IsStateEqualTo(other.FClientLinks) &&
         FVulnerabilityLinkCollection.IsStateEqualTo(other.FVulnerabilityLinkCollection);
}

// ---- structure item ----

void TQuilContainerStructureItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TQuilContainerStructureItem*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TQuilContainerStructureItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TQuilContainerStructureItem*>(&AObj);
  // The name is not compared: this record carries only ID, parent and priority.
  return other && GetID() == other->GetID() && GetParentId() == other->GetParentId() && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TQuilContainerQuickChange, TQuilContainerOverview, TContainerClientLink, TQuilContainer,
                    TQuilContainerStructureItem);

} // namespace quil
