/*
 * Treats a query with its fields and filters as one unit: update brackets and action resets are
 * passed down to both lists, and a new query base empties them. Removing a stored item takes two
 * steps, since it is first marked deleted and stays in its list until ResetAction drops it. Code
 * that walks the lists in between must expect such marked items.
 */
#include "datamodel/config/neighbours/QueryData.h"

#include "core/lists/CollectionUpdater.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

void TQueryFieldData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TQueryFieldData*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TQueryFieldData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQueryFieldData*>(&AObj);
  return LOther && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

void TQueryFilterData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TQueryFilterData*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TQueryFilterData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQueryFilterData*>(&AObj);
  return LOther && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

void TQueryData::SetQueryBase(TQueryBase AValue) {
  if (AValue == FQueryBase) return;
  FQueryBase = AValue;
  // During an update only the value is stored, so setting the base while a query is being loaded
  // does not wipe fields and filters that are already there.
  if (IsUpdatePending()) return;
  // a new base starts an empty query: new fields and filters go, stored ones are marked deleted
  const auto LClear = [](TObjectListBase& AList) {
    // Counts down so that deleting an item does not shift those still to be visited. The index is
    // unsigned and is tested before it is lowered: three items give 2, 1, 0, and an empty list
    // never enters the loop.
    for (std::size_t i = AList.Count(); i-- > 0;) {
      auto* LItem = static_cast<TQuilData*>(AList.ObjectAt(i));
      if (LItem->IsNew()) AList.Delete(i);
      else LItem->SetAction(TElementAction::eaDelete);
    }
  };
  LClear(FFieldList);
  LClear(FFilterList);
  FFilterText.clear();
  SetAction(TElementAction::eaEdit);
}

void TQueryData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TQueryData*>(&ASource);
  if (!LSource || LSource == this) return;
  AssignDeclaredFields(*LSource);
  TCollectionUpdater<TQueryFilterData>::UpdateSingleList(LSource->FFilterList, FFilterList, AllUpdateActions);
  TCollectionUpdater<TQueryFieldData>::UpdateSingleList(LSource->FFieldList, FFieldList, AllUpdateActions);
  FACLObject.Assign(LSource->FACLObject);
}

bool TQueryData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQueryData*>(&AObj);
  return LOther && GetID() == LOther->GetID() && GetName() == LOther->GetName() && DeclaredFieldsEqual(*LOther) &&
         ListsStateEqual(FFieldList, LOther->FFieldList) && ListsStateEqual(FFilterList, LOther->FFilterList);
}

// Reaches the items that are in the lists at the time of the call, as EndUpdate does, so the two
// calls pair up for items present at both.
void TQueryData::BeginUpdate() {
  inherited::BeginUpdate();
  for (auto* LItem : FFieldList) LItem->BeginUpdate();
  for (auto* LItem : FFilterList) LItem->BeginUpdate();
}

void TQueryData::EndUpdate() {
  inherited::EndUpdate();
  for (auto* LItem : FFieldList) LItem->EndUpdate();
  for (auto* LItem : FFilterList) LItem->EndUpdate();
}

void TQueryData::ResetAction() {
  const auto LReset = [](TObjectListBase& AList) {
    for (std::size_t i = AList.Count(); i-- > 0;) {
      auto* LItem = static_cast<TQuilData*>(AList.ObjectAt(i));
      // The deletion marks are lost here, so the deletions must have been stored before this runs.
      // From a kept, a deleted and an edited item, two remain, both with their action reset.
      if (LItem->IsDeleted()) AList.Delete(i);
      else LItem->ResetAction();
    }
  };
  LReset(FFieldList);
  LReset(FFilterList);
  // Comes last, so that the query's own action is cleared after whatever the work on the lists may
  // have set.
  inherited::ResetAction();
}

} // namespace quil
