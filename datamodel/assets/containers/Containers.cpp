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
  if (TQuilData *LOwner = FOwner.Get())
    LOwner->DoChanged(LOwner);
}

// ---- quick change ----

void TQuilContainerQuickChange::SetContainerTypes(TContainerTypes AValue) {
  if (FContainerTypes == AValue)
    return;
  FContainerTypes = AValue;
  QuilMarkEdited();
  if (!IsUpdatePending())
    FOnContainerTypesChanged.Invoke(this);
}

void TQuilContainerQuickChange::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TQuilContainerQuickChange *>(&ASource);
      LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TQuilContainerQuickChange::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TQuilContainerQuickChange *>(&AObj);
  return LOther && &LOther->ClassInfo() == &ClassInfo() && GetID() == LOther->GetID() &&
         GetParentId() == LOther->GetParentId() && GetName() == LOther->GetName() &&
         DeclaredFieldsEqual(*LOther);
}

// ---- overview ----

TQuilContainerOverview::TQuilContainerOverview()
    : FClientCountObject(std::make_shared<TQuilContainerClientCount>(this)) {}

void TQuilContainerOverview::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TQuilContainerOverview *>(&ASource);
  if (!LSource || LSource == this)
    return;
  AssignDeclaredFields(*LSource);
  TUpdateScope LUpdate(*this);
  SetClientCount(LSource->GetClientCount());
}

bool TQuilContainerOverview::IsStateEqualTo(const TQuilData &AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         DeclaredFieldsEqual(static_cast<const TQuilContainerOverview &>(AObj)) &&
         GetClientCount() == static_cast<const TQuilContainerOverview &>(AObj).GetClientCount();
}

// ---- client link ----

void TContainerClientLink::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TContainerClientLink *>(&ASource);
      LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TContainerClientLink::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TContainerClientLink *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

// ---- full container ----

TQuilContainer::TQuilContainer() {
  FClientLinks.SetOwner(this);
  FVulnerabilityLinkCollection.SetOwner(this);
  FClientLinksSubscription = FClientLinks.GetOnChanged().Subscribe([this](TObject *) {
    SetClientCount(static_cast<std::int32_t>(FClientLinks.CalcActiveLinkCount()));
  });
  FVulnerabilityLinksSubscription = FVulnerabilityLinkCollection.GetOnChanged().Subscribe(
      [this](TObject *) { QuilMarkEdited(); });
  FFiltersSubscription = FFilters.OnChanged().Subscribe(
      [this](TObjectListBase &, TObject *AItem, TCollectionChangedAction AAction) {
        FiltersChanged(AItem, AAction);
      });
}

TQuilContainer::~TQuilContainer() {
  FFiltersSubscription.Unsubscribe();
  FFilterSubscriptions.clear();
  FClientLinksSubscription.Unsubscribe();
  FVulnerabilityLinksSubscription.Unsubscribe();
}

// Filter changes reach the container's listeners; its edit state stays.
void TQuilContainer::FiltersChanged(TObject *AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto *LFilter = static_cast<TQueryFilterData *>(AItem);
    LFilter->SetQueryID(GetID());
    FFilterSubscriptions.emplace_back(
        LFilter,
        LFilter->GetOnChanged().Subscribe([this](TObject *ASender) { DoChanged(ASender); }));
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    std::erase_if(FFilterSubscriptions, [&](const auto &s) { return s.first == AItem; });
    break;
  default:
    break;
  }
  if (!IsUpdatePending())
    DoChanged(AItem);
}

void TQuilContainer::SetSQLFilter(const std::string &AValue) {
  if (FSQLFilter == AValue)
    return;
  FSQLFilter = AValue;
  FHasClientCondition = !AValue.empty();
  QuilMarkEdited();
}

void TQuilContainer::SetID(const std::string &AValue) {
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
  FClientLinks.EndUpdate();
  FVulnerabilityLinkCollection.EndUpdate();
  inherited::EndUpdate();
}

namespace {
// Switches a collection's change event off for its lifetime, also when resetting fails.
class TSilencedEvent {
public:
  explicit TSilencedEvent(TNotifyEvent &AEvent) : FEvent(AEvent), FWasEnabled(AEvent.Enabled()) {
    FEvent.SetEnabled(false);
  }
  ~TSilencedEvent() { FEvent.SetEnabled(FWasEnabled); }
  TSilencedEvent(const TSilencedEvent &) = delete;
  TSilencedEvent &operator=(const TSilencedEvent &) = delete;

private:
  TNotifyEvent &FEvent;
  bool FWasEnabled;
};
} // namespace

void TQuilContainer::ResetAction() {
  inherited::ResetAction();
  TSilencedEvent LClients(FClientLinks.GetOnChanged());
  TSilencedEvent LVulnerabilities(FVulnerabilityLinkCollection.GetOnChanged());
  FClientLinks.ResetAction();
  FVulnerabilityLinkCollection.ResetAction();
}

void TQuilContainer::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LOverview = dynamic_cast<const TQuilContainerOverview *>(&ASource)) {
    FClientLinks.SetID(LOverview->GetID());
    FVulnerabilityLinkCollection.SetID(LOverview->GetID());
  }
  auto LSource = dynamic_cast<const TQuilContainer *>(&ASource);
  if (!LSource)
    return;
  FSQLFilter = LSource->FSQLFilter;
  FRawSqlLayout = LSource->FRawSqlLayout;
  FRawSqlFilterUserValue = LSource->FRawSqlFilterUserValue;
  FFilterStream.Clear();
  FFilterStream.WriteBuffer(LSource->FFilterStream.Bytes());
  FFilterStream.SetPosition(0);
  {
    TUpdateScope LUpdate(*this);
    TCollectionUpdater<TQueryFilterData>::UpdateSingleList(LSource->FFilters, FFilters,
                                                           AllUpdateActions);
  }
  FClientLinks.Assign(LSource->FClientLinks);
  FVulnerabilityLinkCollection.Assign(LSource->FVulnerabilityLinkCollection);
}

bool TQuilContainer::IsStateEqualTo(const TQuilData &AObj) const {
  if (!inherited::IsStateEqualTo(AObj))
    return false;
  const auto &LOther = static_cast<const TQuilContainer &>(AObj);
  return FSQLFilter == LOther.FSQLFilter && FRawSqlLayout == LOther.FRawSqlLayout &&
         FRawSqlFilterUserValue == LOther.FRawSqlFilterUserValue &&
         FFilterStream.Bytes() == LOther.FFilterStream.Bytes() &&
         ListsStateEqual(FFilters, LOther.FFilters) &&
         FClientLinks.IsStateEqualTo(LOther.FClientLinks) &&
         FVulnerabilityLinkCollection.IsStateEqualTo(LOther.FVulnerabilityLinkCollection);
}

// ---- structure item ----

void TQuilContainerStructureItem::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TQuilContainerStructureItem *>(&ASource);
      LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TQuilContainerStructureItem::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TQuilContainerStructureItem *>(&AObj);
  return LOther && GetID() == LOther->GetID() && GetParentId() == LOther->GetParentId() &&
         DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(
    TQuilContainerQuickChange, TQuilContainerOverview, TContainerClientLink, TQuilContainer,
    TQuilContainerStructureItem);

} // namespace quil
