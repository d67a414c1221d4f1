#include "core/lists/CollectionUpdater.h"

#include <algorithm>
#include <string>
#include <vector>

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

} // namespace

namespace detail {

// Data items by ID ignoring case: open addressing over a power-of-two table whose slots keep
// each item's hash, so that every ID is hashed once per table and probes compare IDs only when
// the hashes agree. An assignment only ever gives a matched item an ID equal to its own
// ignoring case, so entries stay valid while their items are updated.
class TIdIndex {
public:
  explicit TIdIndex(std::size_t ACount) {
    std::size_t LSize = 16;
    while (LSize < 2 * ACount) LSize *= 2;
    FSlots.resize(LSize);
    FMask = LSize - 1;
  }
  // Enters the item unless one with an equal ID is there; answers whether it was entered.
  bool Insert(const TQuilData* AItem, std::size_t AHash) {
    TSlot& LSlot = FSlots[Probe(AItem->GetID(), AHash)];
    if (LSlot.Item) return false;
    LSlot = {AHash, AItem};
    return true;
  }
  const TQuilData* Find(std::string_view AId, std::size_t AHash) const { return FSlots[Probe(AId, AHash)].Item; }

private:
  struct TSlot {
    std::size_t Hash = 0;
    const TQuilData* Item = nullptr;
  };
  // The slot holding that ID, or the free slot where it belongs; the table is never more than
  // half full, so a free slot is always found.
  std::size_t Probe(std::string_view AId, std::size_t AHash) const {
    for (std::size_t i = Mix(AHash) & FMask;; i = (i + 1) & FMask) {
      const TSlot& LSlot = FSlots[i];
      if (!LSlot.Item || (LSlot.Hash == AHash && SameText(LSlot.Item->GetID(), AId))) return i;
    }
  }
  // spreads the hash's high bits into the bits the mask keeps
  static std::size_t Mix(std::size_t AHash) noexcept { return AHash ^ (AHash >> 29) ^ (AHash >> 47); }

  std::vector<TSlot> FSlots;
  std::size_t FMask = 0;
};

} // namespace detail

using detail::TIdIndex;

namespace {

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
  // An item without an ID is new and stands only for itself, however many others lack one.
  if (!FComparison)
    FComparison = [](const TObject& ATarget, const TObject& ASource) {
      return !HasEmptyId(ATarget) && ATarget.Equals(ASource);
    };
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
  TIdIndex LSourceIds(ASource.Count());
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    const TQuilData& LItem = AsData(ASource.ObjectAt(i));
    if (!LItem.GetID().empty()) LSourceIds.Insert(&LItem, TextHash(LItem.GetID()));
  }
  RemoveNonExisting(LSourceIds, ATarget);
}

void TCollectionUpdater<void>::RemoveNonExisting(const TIdIndex& ASourceIds, TObjectListBase& ATarget) {
  for (std::size_t i = ATarget.Count(); i-- > 0;) {
    const TObject* LItem = ATarget.ObjectAt(i);
    const std::string& LId = AsData(LItem).GetID();
    if (FCanProcess(*LItem) && !ASourceIds.Find(LId, TextHash(LId))) ATarget.Delete(i);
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
  // A list is in line with itself; deleting its items without an ID would pull them from
  // under the source.
  if (&ASource == &ATarget) return;

  // Of several source items with one ID only the last takes part, at its own place: walking
  // backwards, it is the first one in. The same index tells which IDs the source holds. Items
  // without an ID are each their own item and enter no index, so none of them is matched.
  struct TKept {
    const TQuilData* Item;
    std::size_t Hash;
  };
  TIdIndex LSourceIds(ASource.Count());
  std::vector<TKept> LKept;
  LKept.reserve(ASource.Count());
  for (std::size_t i = ASource.Count(); i-- > 0;) {
    const TQuilData* LItem = &AsData(ASource.ObjectAt(i));
    if (LItem->GetID().empty()) {
      LKept.push_back({LItem, 0});
      continue;
    }
    const std::size_t LHash = TextHash(LItem->GetID());
    if (LSourceIds.Insert(LItem, LHash)) LKept.push_back({LItem, LHash});
  }
  std::reverse(LKept.begin(), LKept.end());

  if (FUpdateActions.Contains(TUpdateAction::uaDeleteTarget)) RemoveNonExisting(LSourceIds, ATarget);

  // Of several target items with one ID the last is matched.
  TIdIndex LTargets(ATarget.Count());
  for (std::size_t i = ATarget.Count(); i-- > 0;) {
    const TQuilData* LItem = &AsData(ATarget.ObjectAt(i));
    if (!LItem->GetID().empty()) LTargets.Insert(LItem, TextHash(LItem->GetID()));
  }

  // Items appended here are not matched again.
  const bool LAdd = FUpdateActions.Contains(TUpdateAction::uaAddToTarget);
  for (const TKept& LSource : LKept) {
    const TQuilData* LTarget =
        LSource.Item->GetID().empty() ? nullptr : LTargets.Find(LSource.Item->GetID(), LSource.Hash);
    if (LTarget) {
      ProcessItem(*LSource.Item, const_cast<TQuilData&>(*LTarget));
    } else if (LAdd) {
      std::unique_ptr<TObject> LItem = LSource.Item->ClassInfo().Create();
      AssignItem(*LItem, *LSource.Item);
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
    const TObject& LSource = *ASource.ObjectAt(i);
    std::ptrdiff_t j = IndexOf(ATarget, LSource);
    // Items without an ID were appended in source order: the next one not yet placed stands for
    // this source item.
    if (j < 0 && HasEmptyId(LSource))
      for (std::size_t k = i; k < ATarget.Count() && j < 0; ++k)
        if (HasEmptyId(*ATarget.ObjectAt(k))) j = static_cast<std::ptrdiff_t>(k);
    if (j < 0)
      throw EArgumentOutOfRangeException::CreateFmt("Source item {} has no counterpart in the target list", i);
    if (static_cast<std::size_t>(j) != i) ATarget.Move(static_cast<std::size_t>(j), i);
  }
}

} // namespace quil
