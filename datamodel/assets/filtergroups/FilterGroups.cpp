/*
 * Keeps a tree of filter conditions, the typed filters its items point to, and the record that
 * ties both together. Groups own their children and watch them, so a change below marks the groups
 * above as edited. Items only point to filters: a new filter is announced through the topmost
 * group's event, where the owner takes it into its list. After a read or a copy the links are made
 * again by ID, inside an open update that keeps those events quiet. A deleted child leaves its
 * list at once but is freed later, when no action on a child is running any more.
 */
#include "datamodel/assets/filtergroups/FilterGroups.h"

#include <algorithm>
#include <unordered_map>

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "datamodel/assets/filtergroups/FilterExpression.h"
#include "datamodel/startup/QuilDataStartup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// ---------------- filter item ----------------

TFilterItem::~TFilterItem() {
  // The handler captures this item, and the filter can outlive it, so the link is cut first.
  FFilterDataSubscription.Unsubscribe();
}

// Null for an item outside a tree, and also when the parent is no filter group.
TFilterGroup* TFilterItem::GetParentGroup() const {
  return dynamic_cast<TFilterGroup*>(GetParent());
}

// Lets go of the old filter completely before taking the new one, so handlers see a removal
// followed by an addition. Setting the same filter again does nothing. During an update the events
// are skipped, but the link, the ID and the edited mark still change.
void TFilterItem::SetFilterData(TQuilData* AValue) {
  TQuilData* old = FFilterData.Get();
  if (old == AValue)
    return;
  TFilterGroup* group = GetParentGroup();
  if (old) {
    FFilterDataSubscription.Unsubscribe();
    if (!IsUpdatePending() && group)
      if (auto* event = group->GetOnRemoveFilterDataReference())
        event->Invoke(old);
  }
  FFilterData = AValue;
  if (AValue) {
    // The ID is copied only from a real filter. Setting null leaves the last ID in place, and
    // UpdateFilterDataReferences later uses it to find the filter again.
    FID = AValue->GetID();
    FFilterDataSubscription = AValue->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
    // The event belongs to the topmost group and is null while a group on the way up is being
    // updated, hence the second test.
    if (!IsUpdatePending() && group)
      if (auto* event = group->GetOnAddFilterDataReference())
        event->Invoke(AValue);
  }
  QuilMarkEdited();
}

std::string TFilterItem::GetDisplayText(TObject*, TQuilLanguage) const {
  return {};
}

// A deletion also reaches the filter the item points to, while other actions stay with the item.
// The parent's child action is opened around the inherited call because that call can make the
// group take this item out of its list; the object must survive until the call has returned.
void TFilterItem::SetAction(TElementAction AValue) {
  if (AValue == TElementAction::eaDelete || AValue == TElementAction::eaAddedButDeleted)
    if (TQuilData* data = FFilterData.Get())
      data->SetAction(AValue);
  TRecordRef<TFilterGroup> group(GetParentGroup());
  if (group)
    group->BeginChildAction();
  inherited::SetAction(AValue);
  // may free this item: nothing below touches it
  if (group)
    group->EndChildAction();
}

void TFilterItem::ResetAction() {
  inherited::ResetAction();
  if (TQuilData* data = FFilterData.Get())
    data->ResetAction();
}

// The copy points to the same filter record as its source. An owner that keeps its own filters
// must link the items again afterwards, as TQueryFilter::Assign does.
void TFilterItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TFilterItem*>(&ASource);
  if (!source || source == this)
    return;
  // The old subscription belongs to the previous filter, so it goes before the pointer is
  // replaced.
  FFilterDataSubscription.Unsubscribe();
  FFilterData = source->FFilterData;
  if (TQuilData* data = FFilterData.Get())
    FFilterDataSubscription = data->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
}

// Compares the exact class and the ID without regard to case. The filter's content is not looked
// at; TQueryFilter compares its filter list separately.
bool TFilterItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TFilterItem*>(&AObj);
  return other && &other->ClassInfo() == &ClassInfo() && SameText(GetID(), other->GetID());
}

// ---------------- filter group ----------------

TFilterGroup::TFilterGroup() {
  // FChildList is a plain pointer into the list handed to the base class, so it is valid only as
  // long as the base holds that list.
  auto list = std::make_shared<TObjectList<TQuilData>>(true);
  FChildList = list.get();
  InitChildren(std::move(list));
  SetOwnsChildren(true);
  FChildListSubscription = FChildList->OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { ChildListChanged(AItem, AAction); });
}

TFilterGroup::~TFilterGroup() {
  // Dropped before the base class lets go of the children, so that emptying the list cannot call
  // ChildListChanged on a half destroyed group.
  FChildListSubscription.Unsubscribe();
  FChildSubscriptions.clear();
}

// Decides which item class AddFilterItem creates. A derived group overrides it to get its own kind
// of item.
const TClassInfo& TFilterGroup::GetFilterItemClass() const {
  return TFilterItem::StaticClassInfo();
}

TFilterGroup* TFilterGroup::GetParentGroup() const {
  return dynamic_cast<TFilterGroup*>(GetParent());
}

TFilterGroup& TFilterGroup::GetRootGroup() {
  TFilterGroup* group = this;
  while (TFilterGroup* parent = group->GetParentGroup())
    group = parent;
  return *group;
}

// Asks each parent in turn, so a filter added deep in the tree is announced at the root. One group
// under update on that path is enough to give null, which callers must expect.
TFilterDataReferenceEvent* TFilterGroup::GetOnAddFilterDataReference() {
  if (IsUpdatePending())
    return nullptr;
  if (TFilterGroup* parent = GetParentGroup())
    return parent->GetOnAddFilterDataReference();
  return &FOnAddFilterDataReference;
}

TFilterDataReferenceEvent* TFilterGroup::GetOnRemoveFilterDataReference() {
  if (IsUpdatePending())
    return nullptr;
  if (TFilterGroup* parent = GetParentGroup())
    return parent->GetOnRemoveFilterDataReference();
  return &FOnRemoveFilterDataReference;
}

// The item joins the list before it gets its filter, because SetFilterData finds the event through
// the item's parent group. The other way round the owner would not hear of the filter.
TFilterItem& TFilterGroup::AddFilterItem(TQuilData* AFilterData) {
  auto object = GetFilterItemClass().Create();
  auto& item = dynamic_cast<TFilterItem&>(*object);
  FChildList->AddObject(std::move(object));
  item.SetFilterData(AFilterData);
  return item;
}

TFilterGroup& TFilterGroup::AddGroup(TFilterJoinKind AJoinKind) {
  // Created from this group's own class information, so a subgroup of a query group is a query
  // group too.
  auto object = ClassInfo().Create();
  auto& group = dynamic_cast<TFilterGroup&>(*object);
  // Set directly and before the group joins the list, so it causes no change notification of its
  // own.
  group.FJoinKind = AJoinKind;
  FChildList->AddObject(std::move(object));
  return group;
}

// Keeps one change subscription per child in step with the list. A child that leaves must lose its
// entry, because the handler captures the child's pointer.
void TFilterGroup::ChildListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto* child = dynamic_cast<TQuilData*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    if (child)
      FChildSubscriptions[child] =
          child->GetOnChanged().Subscribe([this, child](TObject*) { SingleChildChanged(child); });
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FChildSubscriptions.erase(AItem);
    break;
  case TCollectionChangedAction::caReset:
    FChildSubscriptions.clear();
    break;
  default:
    break;
  }
  QuilMarkEdited();
}

void TFilterGroup::SingleChildChanged(TQuilData* AChild) {
  if (AChild->IsDeleted()) {
    // The child is still inside its own notification: it leaves the list now and is freed
    // once that notification has returned.
    if (auto child = FChildList->ExtractObject(AChild))
      FRetiredChildren.push_back(std::move(child));
  }
  QuilMarkEdited();
}

// Frees retired children only when the outermost action ends: going from depth 2 to 1 keeps them,
// going from 1 to 0 frees them. A call without a matching begin leaves the depth at 0.
void TFilterGroup::EndChildAction() {
  if (FChildActionDepth > 0 && --FChildActionDepth == 0)
    DisposeRetiredChildren();
}

void TFilterGroup::DisposeRetiredChildren() {
  // The children are moved to a local list first and destroyed on return, so a destructor that
  // reaches back into this group finds the member already empty.
  auto retired = std::move(FRetiredChildren);
  FRetiredChildren.clear();
}

// Passes an action down to the children unless it is a deletion, which applies to the group alone
// and takes the subtree along with it.
void TFilterGroup::SetAction(TElementAction AValue) {
  if (AValue != TElementAction::eaDelete && AValue != TElementAction::eaAddedButDeleted) {
    // Works on a copy, because a child's change can take it out of FChildList through
    // SingleChildChanged while the loop runs.
    std::vector<TQuilData*> children;
    for (TQuilData* child : *FChildList)
      children.push_back(child);
    for (TQuilData* child : children)
      child->SetAction(AValue);
  }
  // As with an item, the parent holds back the freeing of this group until the inherited call has
  // returned.
  TRecordRef<TFilterGroup> parent(GetParentGroup());
  if (parent)
    parent->BeginChildAction();
  inherited::SetAction(AValue);
  // may free this group: nothing below touches it
  if (parent)
    parent->EndChildAction();
}

// The group opens its update before its children and closes it after them in EndUpdate. While the
// children finish, the group is still pending and hands out no events.
void TFilterGroup::BeginUpdate() {
  inherited::BeginUpdate();
  for (TQuilData* child : *FChildList)
    child->BeginUpdate();
}

void TFilterGroup::EndUpdate() {
  for (TQuilData* child : *FChildList)
    child->EndUpdate();
  inherited::EndUpdate();
}

void TFilterGroup::ResetAction() {
  inherited::ResetAction();
  for (TQuilData* child : *FChildList)
    child->ResetAction();
}

// Sets the parent of each node below this group to the group whose list holds it. Assign needs
// this because copied children do not yet have to point into this tree.
void TFilterGroup::ReparentChildren() {
  // a loop, not a recursion: the tree may be as deep as its document allowed
  std::vector<TFilterGroup*> pending{this};
  while (!pending.empty()) {
    TFilterGroup* group = pending.back();
    pending.pop_back();
    for (TQuilData* child : *group->FChildList) {
      child->SetParent(group);
      if (auto* sub = dynamic_cast<TFilterGroup*>(child))
        pending.push_back(sub);
    }
  }
}

// Copies the content but keeps the group's own place: the parent is remembered before the
// inherited call and set again after it.
void TFilterGroup::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  const TTreeWalkGuard level;
  TQuilHierarchyData* parent = GetParent();
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TFilterGroup*>(&ASource);
  if (!source)
    return;
  SetParent(parent);
  // Children waiting to be freed belong to the old content and go before the new content arrives.
  DisposeRetiredChildren();
  FJoinKind = source->FJoinKind;
  SharedCollectionUpdater<TFilterGroup, TQuilData>().UpdateList(*source->FChildList, *FChildList);
  ReparentChildren();
}

// Children are compared by position, so A, B and B, A count as different although they filter
// alike. The count is tested first, which keeps the index into the other list in range.
bool TFilterGroup::IsStateEqualTo(const TQuilData& AObj) const {
  const TTreeWalkGuard level;
  auto other = dynamic_cast<const TFilterGroup*>(&AObj);
  if (!other || &other->ClassInfo() != &ClassInfo() || !SameText(GetID(), other->GetID()) ||
      FJoinKind != other->FJoinKind || FChildList->Count() != other->FChildList->Count())
    return false;
  for (std::size_t i = 0; i < FChildList->Count(); ++i)
    if (!(*FChildList)[i]->IsStateEqualTo(*(*other->FChildList)[i]))
      return false;
  return true;
}

// Empties nested groups from the inside out before dropping them, together with children already
// waiting to be freed.
void TFilterGroup::Clear() {
  for (TQuilData* child : *FChildList)
    if (auto* group = dynamic_cast<TFilterGroup*>(child))
      group->Clear();
  FChildList->Clear();
  DisposeRetiredChildren();
}

// Looks at direct children only. A subgroup that is not deleted counts even when it holds nothing,
// so true does not promise a non-empty expression.
bool TFilterGroup::HasActiveFilters() const {
  for (TQuilData* child : *FChildList)
    if (!child->IsDeleted())
      return true;
  return false;
}

std::vector<TQuilData*> TFilterGroup::GetChildrenSorted() const {
  std::vector<TQuilData*> sorted;
  for (TQuilData* child : *FChildList)
    sorted.push_back(child);
  // Items come before groups and both keep their order among themselves: G1, A, G2, B becomes A,
  // B, G1, G2.
  std::stable_partition(sorted.begin(), sorted.end(),
                        [](TQuilData* c) { return dynamic_cast<TFilterGroup*>(c) == nullptr; });
  return sorted;
}

void TFilterGroup::SortChildren() {
  if (IsUpdatePending())
    return;
  const auto sorted = GetChildrenSorted();
  // Positions before i are already final, so each move goes towards the front. For G1, A, G2, B it
  // moves A from 1 to 0 and B from 3 to 1, and leaves the groups where they are.
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const auto index = static_cast<std::size_t>(FChildList->IndexOf(sorted[i]));
    if (index != i)
      FChildList->Move(index, i);
  }
}

// Visits a group before its children and leaves out the starting group itself. AProc may change a
// node but must keep it alive, since the node is examined again after the call.
void TFilterGroup::ForEachNode(const std::function<void(TQuilData&)>& AProc) const {
  // depth first without recursion: each open group with the index of its next child
  std::vector<std::pair<const TFilterGroup*, std::size_t>> open{{this, 0}};
  while (!open.empty()) {
    auto& [group, next] = open.back();
    if (next >= group->FChildList->Count()) {
      open.pop_back();
      continue;
    }
    // The index is advanced before anything is pushed, because emplace_back can move the vector's
    // contents and leave both references dangling.
    TQuilData* child = (*group->FChildList)[next++];
    AProc(*child);
    if (auto* sub = dynamic_cast<const TFilterGroup*>(child))
      open.emplace_back(sub, 0);
  }
}

// ---------------- query flavour ----------------

const TClassInfo& TQueryFilterGroup::GetFilterItemClass() const {
  return TQueryFilterItem::StaticClassInfo();
}

// The name is read from the topmost query group, so names bound to a subgroup are not used while
// it has a query group as parent.
std::string TQueryFilterGroup::GetBaseTableName() const {
  const TQueryFilterGroup* root = this;
  while (auto* parent = dynamic_cast<const TQueryFilterGroup*>(root->GetParent()))
    root = parent;
  return root->FBaseTableName;
}

std::string TQueryFilterGroup::GetIdFieldName() const {
  const TQueryFilterGroup* root = this;
  while (auto* parent = dynamic_cast<const TQueryFilterGroup*>(root->GetParent()))
    root = parent;
  return root->FIdFieldName;
}

// Stores the names as given; they are checked when an expression is generated.
void TQueryFilterGroup::BindTable(std::string_view ABaseTableName, std::string_view AIdFieldName) {
  FBaseTableName = ABaseTableName;
  FIdFieldName = AIdFieldName;
}

std::string TQueryFilterItem::GetDisplayText(TObject* AVisitor, TQuilLanguage ALanguage) const {
  if (auto* data = dynamic_cast<const TQueryFilterData*>(GetFilterData()))
    return data->GetDisplayText(AVisitor, ALanguage);
  return {};
}

// ---------------- filter container ----------------

void TQueryFilterItemContainer::ResetAction() {
  inherited::ResetAction();
  for (TQueryFilterData* filter : FFilterItems)
    filter->ResetAction();
}

// Copies the filters but not the action: the container starts again with eaNone, whatever the
// source was going through.
void TQueryFilterItemContainer::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  FAction = TElementAction::eaNone;
  if (auto source = dynamic_cast<const TQueryFilterItemContainer*>(&ASource))
    filterbinding::AssignFilters(source->FFilterItems, FFilterItems);
}

// Only the filters count here; two containers with different IDs can be equal.
bool TQueryFilterItemContainer::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TQueryFilterItemContainer*>(&AObj);
  return other && filterbinding::FiltersStateEqual(FFilterItems, other->FFilterItems);
}

// ---------------- owner binding ----------------

namespace filterbinding {

// Makes the owner's list take possession of each filter announced at the root. A filter passed to
// AddFilterItem must therefore have no other owner. The handler holds references to owner and
// list, so both must outlive the returned subscription.
TSubscription BindOwner(TFilterGroup& ARoot, TQuilData& AOwner, TQueryFilterDataList& AFilters) {
  return ARoot.OwnOnAddFilterDataReference().Subscribe([&AOwner, &AFilters](TQuilData* AData) {
    auto* filter = dynamic_cast<TQueryFilterData*>(AData);
    if (!filter)
      return;
    filter->SetQueryID(AOwner.GetID());
    // A filter already in the list is not added again, as a second unique_ptr to the same object
    // would free it twice.
    if (AFilters.IndexOf(filter) < 0)
      AFilters.Add(std::unique_ptr<TQueryFilterData>(filter));
  });
}

// Links each item to the filter with the same ID, ignoring case. An item without a match gets null
// but keeps its ID, so a later call can still link it. With duplicate IDs the first filter wins,
// since emplace leaves an existing entry alone.
void UpdateFilterDataReferences(TFilterGroup& ARoot, const TQueryFilterDataList& AFilters) {
  std::unordered_map<std::string, TQueryFilterData*> byId;
  for (TQueryFilterData* filter : AFilters)
    byId.emplace(UpperCase(filter->GetID()), filter);
  // The open update silences the reference events, so linking does not run the handler from
  // BindOwner.
  const TUpdateScope update(ARoot);
  ARoot.ForEachNode([&byId](TQuilData& ANode) {
    auto* item = dynamic_cast<TFilterItem*>(&ANode);
    if (!item)
      return;
    const auto found = byId.find(UpperCase(item->GetID()));
    item->SetFilterData(found == byId.end() ? nullptr : found->second);
  });
}

// Cuts the links but not the IDs, which is what lets UpdateFilterDataReferences restore them.
void ClearFilterDataReferences(TFilterGroup& ARoot) {
  const TUpdateScope update(ARoot);
  ARoot.ForEachNode([](TQuilData& ANode) {
    if (auto* item = dynamic_cast<TFilterItem*>(&ANode))
      item->SetFilterData(nullptr);
  });
}

void AssignFilters(const TQueryFilterDataList& ASource, TQueryFilterDataList& ATarget) {
  if (&ASource == &ATarget)
    return;
  SharedCollectionUpdater<TQueryFilterItemContainer, TQueryFilterData>().UpdateList(ASource, ATarget);
}

bool FiltersStateEqual(const TQueryFilterDataList& A, const TQueryFilterDataList& B) {
  return ListsStateEqual(A, B);
}

} // namespace filterbinding

// ---------------- condition record ----------------

TQueryFilter::TQueryFilter() {
  // The root group and the filter list are part of this record, so the references kept by the
  // handler stay valid until the destructor drops the subscription.
  FBindingSubscription = filterbinding::BindOwner(FRootGroup, *this, GetFilterItems());
  // a changed tree is a changed condition, also when no filter changed with it
  FRootSubscription = FRootGroup.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FListSubscription = GetFilterItems().OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        FilterListChanged(AItem, AAction);
      });
}

TQueryFilter::~TQueryFilter() {
  // The handlers capture this record, so they all go before the members are destroyed and the
  // lists empty themselves.
  FOwnerSubscription.Unsubscribe();
  FListSubscription.Unsubscribe();
  FRootSubscription.Unsubscribe();
  FBindingSubscription.Unsubscribe();
  FFilterSubscriptions.clear();
}

// Follows each filter in the list, so editing a filter marks the whole condition as edited, just
// as adding or removing one does.
void TQueryFilter::FilterListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    if (auto* filter = dynamic_cast<TQuilData*>(AItem))
      FFilterSubscriptions[AItem] = filter->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FFilterSubscriptions.erase(AItem);
    break;
  case TCollectionChangedAction::caReset:
    FFilterSubscriptions.clear();
    break;
  default:
    break;
  }
  QuilMarkEdited();
}

// From here on the record takes over the owner's action each time the owner changes. The owner is
// only referred to, and null ends the link.
void TQueryFilter::SetOwner(TQuilData* AValue) {
  if (AValue == FOwner.Get())
    return;
  FOwnerSubscription.Unsubscribe();
  FOwner = AValue;
  if (AValue)
    FOwnerSubscription = AValue->GetOnChanged().Subscribe([this](TObject*) {
      // Written straight to FAction, because SetAction would hand the action back to the owner
      // that has just reported it.
      if (TQuilData* owner = FOwner.Get())
        FAction = owner->GetAction();
    });
}

const std::string& TQueryFilter::GetID() const {
  if (TQuilData* owner = FOwner.Get())
    return owner->GetID();
  return inherited::GetID();
}

// Gives the text with its placeholders only. Callers that want to run it need the parameters too
// and must use GenerateBoundExpression.
std::string TQueryFilter::GetExpression() const {
  return GenerateBoundExpression(FRootGroup, FRootGroup.GetBaseTableName(), FRootGroup.GetIdFieldName()).Text;
}

void TQueryFilter::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // Passes on FAction instead of AValue, so the owner gets the action the base class has actually
  // stored.
  if (TQuilData* owner = FOwner.Get())
    owner->SetAction(FAction);
}

void TQueryFilter::BeginUpdate() {
  inherited::BeginUpdate();
  FRootGroup.BeginUpdate();
  FFilterItemContainer.BeginUpdate();
}

// Closes in the reverse order of BeginUpdate. The links are made only when the outermost update
// ends, because tree and filters may arrive in separate steps before that.
void TQueryFilter::EndUpdate() {
  FFilterItemContainer.EndUpdate();
  FRootGroup.EndUpdate();
  inherited::EndUpdate();
  // a read tree names its filters only by ID
  if (!IsUpdatePending())
    filterbinding::UpdateFilterDataReferences(FRootGroup, GetFilterItems());
}

void TQueryFilter::ResetAction() {
  inherited::ResetAction();
  FRootGroup.ResetAction();
  FFilterItemContainer.ResetAction();
}

// Copies tree and filters so that this record ends up with links to its own filters, not to those
// of the source.
void TQueryFilter::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TQueryFilter*>(&ASource);
  if (!source)
    return;
  // The inherited call may have taken over the source's ID and action, but a record with an owner
  // follows that owner.
  if (TQuilData* owner = FOwner.Get()) {
    FID = owner->GetID();
    FAction = owner->GetAction();
  }
  const TUpdateScope update(*this);
  // Items must let go of the current filters before the container replaces them, or they would
  // keep pointing to records that may be gone.
  filterbinding::ClearFilterDataReferences(FRootGroup);
  FRootGroup.Assign(source->FRootGroup);
  FFilterItemContainer.Assign(source->FFilterItemContainer);
  // The copied items still refer to the source's filters until this call. It cannot be left to the
  // end of the update scope, which makes the links only if no outer update is open.
  filterbinding::UpdateFilterDataReferences(FRootGroup, GetFilterItems());
}

bool TQueryFilter::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TQueryFilter*>(&AObj);
  return other && SameText(GetID(), other->GetID()) && FRootGroup.IsStateEqualTo(other->FRootGroup) &&
         FFilterItemContainer.IsStateEqualTo(other->FFilterItemContainer);
}

// ---------------- live view ----------------

TDynamicGroup::TDynamicGroup(TItemPredicate APredicate) : FPredicate(std::move(APredicate)) {}

TDynamicGroup::~TDynamicGroup() {
  FAllItemsSubscription.Unsubscribe();
}

// Without a predicate each item that is not deleted belongs to the view.
bool TDynamicGroup::ItemFilter(TQuilData& AItem) const {
  if (AItem.IsDeleted())
    return false;
  return !FPredicate || FPredicate(AItem);
}

// Switches the view to another list, or to none with null. The old subscription ends before the
// view is emptied, and setting the same list again returns without a rebuild.
void TDynamicGroup::SetAllItems(TObjectList<TQuilData>* AList) {
  if (AList == FAllItems)
    return;
  FAllItemsSubscription.Unsubscribe();
  FFilteredItems.Clear();
  FAllItems = AList;
  if (!AList)
    return;
  // Follows additions to and removals from the list, not changes inside an item. If an item's
  // state changes so that it should enter or leave the view, ReinitFilteredItems has to be called.
  FAllItemsSubscription =
      AList->OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        auto* item = dynamic_cast<TQuilData*>(AItem);
        switch (AAction) {
        case TCollectionChangedAction::caAdded:
          if (item && (!FPredicate || FPredicate(*item)))
            FFilteredItems.Add(item);
          break;
        case TCollectionChangedAction::caRemoved:
        case TCollectionChangedAction::caExtracted:
          FFilteredItems.Remove(item);
          break;
        case TCollectionChangedAction::caReset:
          FFilteredItems.Clear();
          break;
        default:
          break;
        }
      });
  ReinitFilteredItems();
}

// Rebuilds the view from scratch in the order of the source list; without a source it stays empty.
void TDynamicGroup::ReinitFilteredItems() {
  FFilteredItems.Clear();
  if (!FAllItems)
    return;
  for (TQuilData* item : *FAllItems)
    if (ItemFilter(*item))
      FFilteredItems.Add(item);
}

QUIL_DEFINE_CLASSES(TFilterItem, TFilterGroup, TQueryFilterGroup, TQueryFilterItem, TQueryFilterItemContainer,
                    TQueryFilter, TDynamicGroup);

} // namespace quil
