#include "core/lists/CollectionUpdater.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/lists/QuilDataUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// For items of lists whose item class was checked.
const TQuilData& AsData(const TObject* AItem) { return static_cast<const TQuilData&>(*AItem); }

const TQuilData& AsCheckedData(const TObject* AItem) {
  const auto* LData = dynamic_cast<const TQuilData*>(AItem);
  if (!LData) throw EInvalidOperation("Only data items can be matched by ID");
  return *LData;
}

// Data items hashed and compared by their current ID ignoring case. The hash of an entry is
// kept by the table, and an assignment only ever gives a matched item an ID equal to its own
// ignoring case, so entries stay where they are while their items are updated.
struct TIdHash {
  using is_transparent = void;
  std::size_t operator()(const TQuilData* AItem) const noexcept { return TextHash(AItem->GetID()); }
  std::size_t operator()(std::string_view AId) const noexcept { return TextHash(AId); }
};
struct TIdEqual {
  using is_transparent = void;
  static std::string_view Id(const TQuilData* AItem) noexcept { return AItem->GetID(); }
  static std::string_view Id(std::string_view AId) noexcept { return AId; }
  template <class A, class B>
  bool operator()(const A& ALeft, const B& ARight) const noexcept {
    return SameText(Id(ALeft), Id(ARight));
  }
};
using TIdSet = std::unordered_set<const TQuilData*, TIdHash, TIdEqual>;

void CheckDataList(const TObjectListBase& AList) {
  if (!AList.ItemClass().InheritsFrom(TQuilData::StaticClassInfo()))
    throw EInvalidOperation::CreateFmt("Items of class {} have no ID to match by", AList.ItemClass().Name());
}

} // namespace

TCollectionUpdater<void>::TCollectionUpdater(TItemComparison AComparison, TCanProcessFunc ACanProcess,
                                             const TClassInfo& AItemClass, TUpdateActions AUpdateActions)
    : FCanProcess(std::move(ACanProcess)),
      FComparison(std::move(AComparison)),
      FHasSpecificComparision(static_cast<bool>(FComparison)),
      FItemClass(AItemClass),
      FUpdateActions(AUpdateActions) {
  if (!FComparison) FComparison = [](const TObject& ATarget, const TObject& ASource) { return ATarget.Equals(ASource); };
  if (!FCanProcess) FCanProcess = [](const TObject&) { return true; };
}

void TCollectionUpdater<void>::AddItem(std::unique_ptr<TObject> AItem, TObjectListBase& AList) {
  AList.AddObject(std::move(AItem));
}

void TCollectionUpdater<void>::ProcessItem(const TObject& ASource, TObject& ATarget) {
  if (FUpdateActions.Contains(TUpdateAction::uaUpdateTarget) && FCanProcess(ATarget)) AssignItem(ATarget, ASource);
}

std::function<bool(const TObject&)> TCollectionUpdater<void>::IsSameItem(const TObject& ASourceItem) const {
  return [this, &ASourceItem](const TObject& ATarget) { return FComparison(ATarget, ASourceItem); };
}

std::ptrdiff_t TCollectionUpdater<void>::IndexOf(const TObjectListBase& AList, const TObject& AItem) const {
  for (std::size_t i = 0; i < AList.Count(); ++i)
    if (FComparison(*AList.ObjectAt(i), AItem)) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

bool TCollectionUpdater<void>::HasEmptyId(const TObject& AItem) {
  const auto* LData = dynamic_cast<const TQuilData*>(&AItem);
  return LData && LData->GetID().empty();
}

std::unique_ptr<TObject> TCollectionUpdater<void>::CreateItemFromSourceItem(const TObject& ASource,
                                                                            TItemFactories& AFactories) const {
  const TClassInfo& LClass = ASource.ClassInfo();
  std::unique_ptr<TObject> LItem;
  if (&LClass == &FItemClass) LItem = CreateItem();
  else if (LClass.InheritsFrom(TQuilData::StaticClassInfo())) LItem = LClass.Create();
  else if (auto It = AFactories.find(LClass.Name()); It != AFactories.end()) LItem = It->second();
  else {
    if (!LClass.CanCreate())
      throw EInvalidOperation::CreateFmt("No default constructor found for class [{}]", LClass.Name());
    TItemFactory LFactory = [&LClass] { return LClass.Create(); };
    LItem = LFactory();
    AFactories.emplace(LClass.Name(), std::move(LFactory));
  }
  AssignItem(*LItem, ASource);
  return LItem;
}

void TCollectionUpdater<void>::RemoveNonExistingQuilData(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  TIdSet LSourceIds;
  LSourceIds.reserve(ASource.Count());
  for (std::size_t i = 0; i < ASource.Count(); ++i) LSourceIds.insert(&AsData(ASource.ObjectAt(i)));
  for (std::size_t i = ATarget.Count(); i-- > 0;) {
    const TObject* LItem = ATarget.ObjectAt(i);
    if (FCanProcess(*LItem) && !LSourceIds.contains(AsData(LItem).GetID())) ATarget.Delete(i);
  }
}

void TCollectionUpdater<void>::RemoveNonExistingPersistent(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  for (std::size_t i = ATarget.Count(); i-- > 0;) {
    const TObject* LItem = ATarget.ObjectAt(i);
    if (!FCanProcess(*LItem)) continue;
    bool LFound = false;
    for (std::size_t j = 0; j < ASource.Count() && !LFound; ++j) LFound = FComparison(*LItem, *ASource.ObjectAt(j));
    if (!LFound) ATarget.Delete(i);
  }
}

void TCollectionUpdater<void>::UpdateListQuilData(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  CheckDataList(ASource);
  CheckDataList(ATarget);
  if (FUpdateActions.Contains(TUpdateAction::uaDeleteTarget)) RemoveNonExistingQuilData(ASource, ATarget);

  // Of several target items with one ID the last is matched: walking backwards, it is the first
  // one in.
  TIdSet LTargets;
  LTargets.reserve(ATarget.Count());
  for (std::size_t i = ATarget.Count(); i-- > 0;) LTargets.insert(&AsData(ATarget.ObjectAt(i)));

  // Of several source items with one ID only the last takes part, at its own place.
  TIdSet LSeen;
  LSeen.reserve(ASource.Count());
  std::vector<const TQuilData*> LKept;
  LKept.reserve(ASource.Count());
  for (std::size_t i = ASource.Count(); i-- > 0;) {
    const TQuilData* LItem = &AsData(ASource.ObjectAt(i));
    if (LSeen.insert(LItem).second) LKept.push_back(LItem);
  }
  std::reverse(LKept.begin(), LKept.end());

  const bool LAdd = FUpdateActions.Contains(TUpdateAction::uaAddToTarget);
  for (const TQuilData* LSource : LKept) {
    if (auto It = LTargets.find(LSource->GetID()); It != LTargets.end()) {
      ProcessItem(*LSource, const_cast<TQuilData&>(**It));
    } else if (LAdd) {
      std::unique_ptr<TObject> LItem = LSource->ClassInfo().Create();
      AssignItem(*LItem, *LSource);
      AddItem(std::move(LItem), ATarget);
    }
  }
}

void TCollectionUpdater<void>::UpdateListPersistent(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  if (FUpdateActions.Contains(TUpdateAction::uaDeleteTarget)) RemoveNonExistingPersistent(ASource, ATarget);
  TItemFactories LFactories;
  const bool LAdd = FUpdateActions.Contains(TUpdateAction::uaAddToTarget);
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    const TObject& LSource = *ASource.ObjectAt(i);
    // also sees the items appended in this run
    if (const std::ptrdiff_t j = IndexOf(ATarget, LSource); j >= 0)
      ProcessItem(LSource, *ATarget.ObjectAt(static_cast<std::size_t>(j)));
    else if (LAdd)
      AddItem(CreateItemFromSourceItem(LSource, LFactories), ATarget);
  }
}

void TCollectionUpdater<void>::UpdateEnumerableQuilData(TObjectView ASource, TObjectView ATarget) {
  const auto LEmpty = [](const TObject* AItem) { return HasEmptyId(*AItem); };
  if (std::any_of(ASource.begin(), ASource.end(), LEmpty) || std::any_of(ATarget.begin(), ATarget.end(), LEmpty)) {
    UpdateEnumerablePersistent(ASource, ATarget);
    return;
  }
  const TQuilDataDictionary LIndex = TQuilDataUtils::ToIdDictionary(ATarget, false);
  for (TObject* LSource : ASource)
    if (TQuilData* LTarget = LIndex.Find(UpperCase(AsCheckedData(LSource).GetID()))) ProcessItem(*LSource, *LTarget);
}

void TCollectionUpdater<void>::UpdateEnumerablePersistent(TObjectView ASource, TObjectView ATarget) {
  for (const TObject* LSource : ASource) {
    auto It = std::find_if(ATarget.begin(), ATarget.end(),
                           [&](const TObject* ATargetItem) { return FComparison(*ATargetItem, *LSource); });
    if (It != ATarget.end()) ProcessItem(*LSource, **It);
  }
}

void TCollectionUpdater<void>::UpdateListOrderPersistent(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    const std::ptrdiff_t j = IndexOf(ATarget, *ASource.ObjectAt(i));
    if (j < 0)
      throw EArgumentOutOfRangeException::CreateFmt("Source item {} has no counterpart in the target list", i);
    if (static_cast<std::size_t>(j) != i) ATarget.Move(static_cast<std::size_t>(j), i);
  }
}

} // namespace quil
