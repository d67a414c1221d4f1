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

TFilterItem::~TFilterItem() { FFilterDataSubscription.Unsubscribe(); }

TFilterGroup* TFilterItem::GetParentGroup() const { return dynamic_cast<TFilterGroup*>(GetParent()); }

void TFilterItem::SetFilterData(TQuilData* AValue) {
  TQuilData* LOld = FFilterData.Get();
  if (LOld == AValue) return;
  TFilterGroup* LGroup = GetParentGroup();
  if (LOld) {
    FFilterDataSubscription.Unsubscribe();
    if (!IsUpdatePending() && LGroup)
      if (auto* LEvent = LGroup->GetOnRemoveFilterDataReference()) LEvent->Invoke(LOld);
  }
  FFilterData = AValue;
  if (AValue) {
    FID = AValue->GetID();
    FFilterDataSubscription = AValue->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
    if (!IsUpdatePending() && LGroup)
      if (auto* LEvent = LGroup->GetOnAddFilterDataReference()) LEvent->Invoke(AValue);
  }
  QuilMarkEdited();
}

std::string TFilterItem::GetDisplayText(TObject*, TQuilLanguage) const { return {}; }

void TFilterItem::SetAction(TElementAction AValue) {
  if (AValue == TElementAction::eaDelete || AValue == TElementAction::eaAddedButDeleted)
    if (TQuilData* LData = FFilterData.Get()) LData->SetAction(AValue);
  TRecordRef<TFilterGroup> LGroup(GetParentGroup());
  if (LGroup) LGroup->BeginChildAction();
  inherited::SetAction(AValue);
  // may free this item: nothing below touches it
  if (LGroup) LGroup->EndChildAction();
}

void TFilterItem::ResetAction() {
  inherited::ResetAction();
  if (TQuilData* LData = FFilterData.Get()) LData->ResetAction();
}

void TFilterItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TFilterItem*>(&ASource);
  if (!LSource || LSource == this) return;
  FFilterDataSubscription.Unsubscribe();
  FFilterData = LSource->FFilterData;
  if (TQuilData* LData = FFilterData.Get())
    FFilterDataSubscription = LData->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
}

bool TFilterItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TFilterItem*>(&AObj);
  return LOther && &LOther->ClassInfo() == &ClassInfo() && SameText(GetID(), LOther->GetID());
}

// ---------------- filter group ----------------

TFilterGroup::TFilterGroup() {
  auto LList = std::make_shared<TObjectList<TQuilData>>(true);
  FChildList = LList.get();
  InitChildren(std::move(LList));
  SetOwnsChildren(true);
  FChildListSubscription =
      FChildList->OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        ChildListChanged(AItem, AAction);
      });
}

TFilterGroup::~TFilterGroup() {
  FChildListSubscription.Unsubscribe();
  FChildSubscriptions.clear();
}

const TClassInfo& TFilterGroup::GetFilterItemClass() const { return TFilterItem::StaticClassInfo(); }

TFilterGroup* TFilterGroup::GetParentGroup() const { return dynamic_cast<TFilterGroup*>(GetParent()); }

TFilterGroup& TFilterGroup::GetRootGroup() {
  TFilterGroup* LGroup = this;
  while (TFilterGroup* LParent = LGroup->GetParentGroup()) LGroup = LParent;
  return *LGroup;
}

TFilterDataReferenceEvent* TFilterGroup::GetOnAddFilterDataReference() {
  if (IsUpdatePending()) return nullptr;
  if (TFilterGroup* LParent = GetParentGroup()) return LParent->GetOnAddFilterDataReference();
  return &FOnAddFilterDataReference;
}

TFilterDataReferenceEvent* TFilterGroup::GetOnRemoveFilterDataReference() {
  if (IsUpdatePending()) return nullptr;
  if (TFilterGroup* LParent = GetParentGroup()) return LParent->GetOnRemoveFilterDataReference();
  return &FOnRemoveFilterDataReference;
}

TFilterItem& TFilterGroup::AddFilterItem(TQuilData* AFilterData) {
  auto LObject = GetFilterItemClass().Create();
  auto& LItem = dynamic_cast<TFilterItem&>(*LObject);
  FChildList->AddObject(std::move(LObject));
  LItem.SetFilterData(AFilterData);
  return LItem;
}

TFilterGroup& TFilterGroup::AddGroup(TFilterJoinKind AJoinKind) {
  auto LObject = ClassInfo().Create();
  auto& LGroup = dynamic_cast<TFilterGroup&>(*LObject);
  LGroup.FJoinKind = AJoinKind;
  FChildList->AddObject(std::move(LObject));
  return LGroup;
}

void TFilterGroup::ChildListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto* LChild = dynamic_cast<TQuilData*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    if (LChild)
      FChildSubscriptions[LChild] = LChild->GetOnChanged().Subscribe([this, LChild](TObject*) {
        SingleChildChanged(LChild);
      });
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted: FChildSubscriptions.erase(AItem); break;
  case TCollectionChangedAction::caReset: FChildSubscriptions.clear(); break;
  default: break;
  }
  QuilMarkEdited();
}

void TFilterGroup::SingleChildChanged(TQuilData* AChild) {
  if (AChild->IsDeleted()) {
    // The child is still inside its own notification: it leaves the list now and is freed
    // once that notification has returned.
    if (auto LChild = FChildList->ExtractObject(AChild)) FRetiredChildren.push_back(std::move(LChild));
  }
  QuilMarkEdited();
}

void TFilterGroup::EndChildAction() {
  if (FChildActionDepth > 0 && --FChildActionDepth == 0) DisposeRetiredChildren();
}

void TFilterGroup::DisposeRetiredChildren() {
  auto LRetired = std::move(FRetiredChildren);
  FRetiredChildren.clear();
}

void TFilterGroup::SetAction(TElementAction AValue) {
  if (AValue != TElementAction::eaDelete && AValue != TElementAction::eaAddedButDeleted) {
    std::vector<TQuilData*> LChildren;
    for (TQuilData* LChild : *FChildList) LChildren.push_back(LChild);
    for (TQuilData* LChild : LChildren) LChild->SetAction(AValue);
  }
  TRecordRef<TFilterGroup> LParent(GetParentGroup());
  if (LParent) LParent->BeginChildAction();
  inherited::SetAction(AValue);
  // may free this group: nothing below touches it
  if (LParent) LParent->EndChildAction();
}

void TFilterGroup::BeginUpdate() {
  inherited::BeginUpdate();
  for (TQuilData* LChild : *FChildList) LChild->BeginUpdate();
}

void TFilterGroup::EndUpdate() {
  for (TQuilData* LChild : *FChildList) LChild->EndUpdate();
  inherited::EndUpdate();
}

void TFilterGroup::ResetAction() {
  inherited::ResetAction();
  for (TQuilData* LChild : *FChildList) LChild->ResetAction();
}

void TFilterGroup::ReparentChildren() {
  // a loop, not a recursion: the tree may be as deep as its document allowed
  std::vector<TFilterGroup*> LPending{this};
  while (!LPending.empty()) {
    TFilterGroup* LGroup = LPending.back();
    LPending.pop_back();
    for (TQuilData* LChild : *LGroup->FChildList) {
      LChild->SetParent(LGroup);
      if (auto* LSub = dynamic_cast<TFilterGroup*>(LChild)) LPending.push_back(LSub);
    }
  }
}

void TFilterGroup::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  const TTreeWalkGuard LLevel;
  TQuilHierarchyData* LParent = GetParent();
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TFilterGroup*>(&ASource);
  if (!LSource) return;
  SetParent(LParent);
  DisposeRetiredChildren();
  FJoinKind = LSource->FJoinKind;
  SharedCollectionUpdater<TFilterGroup, TQuilData>().UpdateList(*LSource->FChildList, *FChildList);
  ReparentChildren();
}

bool TFilterGroup::IsStateEqualTo(const TQuilData& AObj) const {
  const TTreeWalkGuard LLevel;
  auto LOther = dynamic_cast<const TFilterGroup*>(&AObj);
  if (!LOther || &LOther->ClassInfo() != &ClassInfo() || !SameText(GetID(), LOther->GetID()) ||
      FJoinKind != LOther->FJoinKind || FChildList->Count() != LOther->FChildList->Count())
    return false;
  for (std::size_t i = 0; i < FChildList->Count(); ++i)
    if (!(*FChildList)[i]->IsStateEqualTo(*(*LOther->FChildList)[i])) return false;
  return true;
}

void TFilterGroup::Clear() {
  for (TQuilData* LChild : *FChildList)
    if (auto* LGroup = dynamic_cast<TFilterGroup*>(LChild)) LGroup->Clear();
  FChildList->Clear();
  DisposeRetiredChildren();
}

bool TFilterGroup::HasActiveFilters() const {
  for (TQuilData* LChild : *FChildList)
    if (!LChild->IsDeleted()) return true;
  return false;
}

std::vector<TQuilData*> TFilterGroup::GetChildrenSorted() const {
  std::vector<TQuilData*> LSorted;
  for (TQuilData* LChild : *FChildList) LSorted.push_back(LChild);
  std::stable_partition(LSorted.begin(), LSorted.end(),
                        [](TQuilData* c) { return dynamic_cast<TFilterGroup*>(c) == nullptr; });
  return LSorted;
}

void TFilterGroup::SortChildren() {
  if (IsUpdatePending()) return;
  const auto LSorted = GetChildrenSorted();
  for (std::size_t i = 0; i < LSorted.size(); ++i) {
    const auto LIndex = static_cast<std::size_t>(FChildList->IndexOf(LSorted[i]));
    if (LIndex != i) FChildList->Move(LIndex, i);
  }
}

void TFilterGroup::ForEachNode(const std::function<void(TQuilData&)>& AProc) const {
  // depth first without recursion: each open group with the index of its next child
  std::vector<std::pair<const TFilterGroup*, std::size_t>> LOpen{{this, 0}};
  while (!LOpen.empty()) {
    auto& [LGroup, LNext] = LOpen.back();
    if (LNext >= LGroup->FChildList->Count()) {
      LOpen.pop_back();
      continue;
    }
    TQuilData* LChild = (*LGroup->FChildList)[LNext++];
    AProc(*LChild);
    if (auto* LSub = dynamic_cast<const TFilterGroup*>(LChild)) LOpen.emplace_back(LSub, 0);
  }
}

// ---------------- query flavour ----------------

const TClassInfo& TQueryFilterGroup::GetFilterItemClass() const { return TQueryFilterItem::StaticClassInfo(); }

std::string TQueryFilterGroup::GetBaseTableName() const {
  const TQueryFilterGroup* LRoot = this;
  while (auto* LParent = dynamic_cast<const TQueryFilterGroup*>(LRoot->GetParent())) LRoot = LParent;
  return LRoot->FBaseTableName;
}

std::string TQueryFilterGroup::GetIdFieldName() const {
  const TQueryFilterGroup* LRoot = this;
  while (auto* LParent = dynamic_cast<const TQueryFilterGroup*>(LRoot->GetParent())) LRoot = LParent;
  return LRoot->FIdFieldName;
}

void TQueryFilterGroup::BindTable(std::string_view ABaseTableName, std::string_view AIdFieldName) {
  FBaseTableName = ABaseTableName;
  FIdFieldName = AIdFieldName;
}

std::string TQueryFilterItem::GetDisplayText(TObject* AVisitor, TQuilLanguage ALanguage) const {
  if (auto* LData = dynamic_cast<const TQueryFilterData*>(GetFilterData()))
    return LData->GetDisplayText(AVisitor, ALanguage);
  return {};
}

// ---------------- filter container ----------------

void TQueryFilterItemContainer::ResetAction() {
  inherited::ResetAction();
  for (TQueryFilterData* LFilter : FFilterItems) LFilter->ResetAction();
}

void TQueryFilterItemContainer::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  FAction = TElementAction::eaNone;
  if (auto LSource = dynamic_cast<const TQueryFilterItemContainer*>(&ASource))
    filterbinding::AssignFilters(LSource->FFilterItems, FFilterItems);
}

bool TQueryFilterItemContainer::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQueryFilterItemContainer*>(&AObj);
  return LOther && filterbinding::FiltersStateEqual(FFilterItems, LOther->FFilterItems);
}

// ---------------- owner binding ----------------

namespace filterbinding {

TSubscription BindOwner(TFilterGroup& ARoot, TQuilData& AOwner, TQueryFilterDataList& AFilters) {
  return ARoot.OwnOnAddFilterDataReference().Subscribe([&AOwner, &AFilters](TQuilData* AData) {
    auto* LFilter = dynamic_cast<TQueryFilterData*>(AData);
    if (!LFilter) return;
    LFilter->SetQueryID(AOwner.GetID());
    if (AFilters.IndexOf(LFilter) < 0) AFilters.Add(std::unique_ptr<TQueryFilterData>(LFilter));
  });
}

void UpdateFilterDataReferences(TFilterGroup& ARoot, const TQueryFilterDataList& AFilters) {
  std::unordered_map<std::string, TQueryFilterData*> LById;
  for (TQueryFilterData* LFilter : AFilters) LById.emplace(UpperCase(LFilter->GetID()), LFilter);
  const TUpdateScope LUpdate(ARoot);
  ARoot.ForEachNode([&LById](TQuilData& ANode) {
    auto* LItem = dynamic_cast<TFilterItem*>(&ANode);
    if (!LItem) return;
    const auto LFound = LById.find(UpperCase(LItem->GetID()));
    LItem->SetFilterData(LFound == LById.end() ? nullptr : LFound->second);
  });
}

void ClearFilterDataReferences(TFilterGroup& ARoot) {
  const TUpdateScope LUpdate(ARoot);
  ARoot.ForEachNode([](TQuilData& ANode) {
    if (auto* LItem = dynamic_cast<TFilterItem*>(&ANode)) LItem->SetFilterData(nullptr);
  });
}

void AssignFilters(const TQueryFilterDataList& ASource, TQueryFilterDataList& ATarget) {
  if (&ASource == &ATarget) return;
  SharedCollectionUpdater<TQueryFilterItemContainer, TQueryFilterData>().UpdateList(ASource, ATarget);
}

bool FiltersStateEqual(const TQueryFilterDataList& A, const TQueryFilterDataList& B) {
  return ListsStateEqual(A, B);
}

} // namespace filterbinding

// ---------------- condition record ----------------

TQueryFilter::TQueryFilter() {
  FBindingSubscription = filterbinding::BindOwner(FRootGroup, *this, GetFilterItems());
  // a changed tree is a changed condition, also when no filter changed with it
  FRootSubscription = FRootGroup.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FListSubscription = GetFilterItems().OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { FilterListChanged(AItem, AAction); });
}

TQueryFilter::~TQueryFilter() {
  FOwnerSubscription.Unsubscribe();
  FListSubscription.Unsubscribe();
  FRootSubscription.Unsubscribe();
  FBindingSubscription.Unsubscribe();
  FFilterSubscriptions.clear();
}

void TQueryFilter::FilterListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    if (auto* LFilter = dynamic_cast<TQuilData*>(AItem))
      FFilterSubscriptions[AItem] = LFilter->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted: FFilterSubscriptions.erase(AItem); break;
  case TCollectionChangedAction::caReset: FFilterSubscriptions.clear(); break;
  default: break;
  }
  QuilMarkEdited();
}

void TQueryFilter::SetOwner(TQuilData* AValue) {
  if (AValue == FOwner.Get()) return;
  FOwnerSubscription.Unsubscribe();
  FOwner = AValue;
  if (AValue)
    FOwnerSubscription = AValue->GetOnChanged().Subscribe([this](TObject*) {
      if (TQuilData* LOwner = FOwner.Get()) FAction = LOwner->GetAction();
    });
}

const std::string& TQueryFilter::GetID() const {
  if (TQuilData* LOwner = FOwner.Get()) return LOwner->GetID();
  return inherited::GetID();
}

std::string TQueryFilter::GetExpression() const {
  return GenerateBoundExpression(FRootGroup, FRootGroup.GetBaseTableName(), FRootGroup.GetIdFieldName()).Text;
}

void TQueryFilter::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (TQuilData* LOwner = FOwner.Get()) LOwner->SetAction(FAction);
}

void TQueryFilter::BeginUpdate() {
  inherited::BeginUpdate();
  FRootGroup.BeginUpdate();
  FFilterItemContainer.BeginUpdate();
}

void TQueryFilter::EndUpdate() {
  FFilterItemContainer.EndUpdate();
  FRootGroup.EndUpdate();
  inherited::EndUpdate();
  // a read tree names its filters only by ID
  if (!IsUpdatePending()) filterbinding::UpdateFilterDataReferences(FRootGroup, GetFilterItems());
}

void TQueryFilter::ResetAction() {
  inherited::ResetAction();
  FRootGroup.ResetAction();
  FFilterItemContainer.ResetAction();
}

void TQueryFilter::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TQueryFilter*>(&ASource);
  if (!LSource) return;
  if (TQuilData* LOwner = FOwner.Get()) {
    FID = LOwner->GetID();
    FAction = LOwner->GetAction();
  }
  const TUpdateScope LUpdate(*this);
  filterbinding::ClearFilterDataReferences(FRootGroup);
  FRootGroup.Assign(LSource->FRootGroup);
  FFilterItemContainer.Assign(LSource->FFilterItemContainer);
  filterbinding::UpdateFilterDataReferences(FRootGroup, GetFilterItems());
}

bool TQueryFilter::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQueryFilter*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID()) && FRootGroup.IsStateEqualTo(LOther->FRootGroup) &&
         FFilterItemContainer.IsStateEqualTo(LOther->FFilterItemContainer);
}

// ---------------- live view ----------------

TDynamicGroup::TDynamicGroup(TItemPredicate APredicate) : FPredicate(std::move(APredicate)) {}

TDynamicGroup::~TDynamicGroup() { FAllItemsSubscription.Unsubscribe(); }

bool TDynamicGroup::ItemFilter(TQuilData& AItem) const {
  if (AItem.IsDeleted()) return false;
  return !FPredicate || FPredicate(AItem);
}

void TDynamicGroup::SetAllItems(TObjectList<TQuilData>* AList) {
  if (AList == FAllItems) return;
  FAllItemsSubscription.Unsubscribe();
  FFilteredItems.Clear();
  FAllItems = AList;
  if (!AList) return;
  FAllItemsSubscription =
      AList->OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        auto* LItem = dynamic_cast<TQuilData*>(AItem);
        switch (AAction) {
        case TCollectionChangedAction::caAdded:
          if (LItem && (!FPredicate || FPredicate(*LItem))) FFilteredItems.Add(LItem);
          break;
        case TCollectionChangedAction::caRemoved:
        case TCollectionChangedAction::caExtracted: FFilteredItems.Remove(LItem); break;
        case TCollectionChangedAction::caReset: FFilteredItems.Clear(); break;
        default: break;
        }
      });
  ReinitFilteredItems();
}

void TDynamicGroup::ReinitFilteredItems() {
  FFilteredItems.Clear();
  if (!FAllItems) return;
  for (TQuilData* LItem : *FAllItems)
    if (ItemFilter(*LItem)) FFilteredItems.Add(LItem);
}

QUIL_DEFINE_CLASSES(
    TFilterItem, TFilterGroup, TQueryFilterGroup, TQueryFilterItem, TQueryFilterItemContainer,
    TQueryFilter, TDynamicGroup);

} // namespace quil
