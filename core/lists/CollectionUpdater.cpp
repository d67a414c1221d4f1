#include "core/lists/CollectionUpdater.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/lists/QuilDataUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// For items of lists whose item class was checked.
const TQuilData& AsData(const TObject* AItem) {
  return static_cast<const TQuilData&>(*AItem);
}

const TQuilData& AsCheckedData(const TObject* AItem) {
  const auto* data = dynamic_cast<const TQuilData*>(AItem);
  if (!data)
    throw EInvalidOperation("Only data items can be matched by ID");
  return *data;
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
    std::size_t size = 16;
    while (size < 2 * ACount)
      size *= 2;
    FSlots.resize(size);
    FMask = size - 1;
  }
  // Enters the item unless one with an equal ID is there; answers whether it was entered.
  bool Insert(const TQuilData* AItem, std::size_t AHash) {
    TSlot& slot = FSlots[Probe(AItem->GetID(), AHash)];
    if (slot.Item)
      return false;
    slot = {AHash, AItem};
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
      const TSlot& slot = FSlots[i];
      if (!slot.Item || (slot.Hash == AHash && SameText(slot.Item->GetID(), AId)))
        return i;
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
    : FCanProcess(std::move(ACanProcess)), FComparison(std::move(AComparison)),
      FHasSpecificComparision(static_cast<bool>(FComparison)), FItemClass(AItemClass), FUpdateActions(AUpdateActions) {
  // An item without an ID is new and stands only for itself, however many others lack one.
  if (!FComparison)
    FComparison = [](const TObject& ATarget, const TObject& ASource) {
      return !HasEmptyId(ATarget) && ATarget.Equals(ASource);
    };
  if (!FCanProcess)
    FCanProcess = [](const TObject&) { return true; };
}

void TCollectionUpdater<void>::AddItem(std::unique_ptr<TObject> AItem, TObjectListBase& AList) {
  AList.AddObject(std::move(AItem));
}

void TCollectionUpdater<void>::ProcessItem(const TObject& ASource, TObject& ATarget) {
  if (FUpdateActions.Contains(TUpdateAction::uaUpdateTarget) && FCanProcess(ATarget))
    AssignItem(ATarget, ASource);
}

std::function<bool(const TObject&)> TCollectionUpdater<void>::IsSameItem(const TObject& ASourceItem) const {
  return [this, &ASourceItem](const TObject& ATarget) { return FComparison(ATarget, ASourceItem); };
}

std::ptrdiff_t TCollectionUpdater<void>::IndexOf(const TObjectListBase& AList, const TObject& AItem) const {
  for (std::size_t i = 0; i < AList.Count(); ++i)
    if (FComparison(*AList.ObjectAt(i), AItem))
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

bool TCollectionUpdater<void>::HasEmptyId(const TObject& AItem) {
  const auto* data = dynamic_cast<const TQuilData*>(&AItem);
  return data && data->GetID().empty();
}

std::unique_ptr<TObject> TCollectionUpdater<void>::CreateItemFromSourceItem(const TObject& ASource,
                                                                            TItemFactories& AFactories) const {
  const TClassInfo& classRef = ASource.ClassInfo();
  std::unique_ptr<TObject> item;
  if (&classRef == &FItemClass)
    item = CreateItem();
  else if (classRef.InheritsFrom(TQuilData::StaticClassInfo()))
    item = classRef.Create();
  else if (auto It = AFactories.find(classRef.Name()); It != AFactories.end())
    item = It->second();
  else {
    if (!classRef.CanCreate())
      throw EInvalidOperation::CreateFmt("No default constructor found for class [{}]", classRef.Name());
    TItemFactory factory = [&classRef] { return classRef.Create(); };
    item = factory();
    AFactories.emplace(classRef.Name(), std::move(factory));
  }
  AssignItem(*item, ASource);
  return item;
}

void TCollectionUpdater<void>::RemoveNonExistingQuilData(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  TIdIndex sourceIds(ASource.Count());
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    const TQuilData& item = AsData(ASource.ObjectAt(i));
    if (!item.GetID().empty())
      sourceIds.Insert(&item, TextHash(item.GetID()));
  }
  RemoveNonExisting(sourceIds, ATarget);
}

void TCollectionUpdater<void>::RemoveNonExisting(const TIdIndex& ASourceIds, TObjectListBase& ATarget) {
  for (std::size_t i = ATarget.Count(); i-- > 0;) {
    const TObject* item = ATarget.ObjectAt(i);
    const std::string& id = AsData(item).GetID();
    if (FCanProcess(*item) && !ASourceIds.Find(id, TextHash(id)))
      ATarget.Delete(i);
  }
}

void TCollectionUpdater<void>::RemoveNonExistingPersistent(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  for (std::size_t i = ATarget.Count(); i-- > 0;) {
    const TObject* item = ATarget.ObjectAt(i);
    if (!FCanProcess(*item))
      continue;
    bool found = false;
    for (std::size_t j = 0; j < ASource.Count() && !found; ++j)
      found = FComparison(*item, *ASource.ObjectAt(j));
    if (!found)
      ATarget.Delete(i);
  }
}

void TCollectionUpdater<void>::UpdateListQuilData(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  CheckDataList(ASource);
  CheckDataList(ATarget);
  // A list is in line with itself; deleting its items without an ID would pull them from
  // under the source.
  if (&ASource == &ATarget)
    return;

  // Of several source items with one ID only the last takes part, at its own place: walking
  // backwards, it is the first one in. The same index tells which IDs the source holds. Items
  // without an ID are each their own item and enter no index, so none of them is matched.
  struct TKept {
    const TQuilData* Item;
    std::size_t Hash;
  };
  TIdIndex sourceIds(ASource.Count());
  std::vector<TKept> kept;
  kept.reserve(ASource.Count());
  for (std::size_t i = ASource.Count(); i-- > 0;) {
    const TQuilData* item = &AsData(ASource.ObjectAt(i));
    if (item->GetID().empty()) {
      kept.push_back({item, 0});
      continue;
    }
    const std::size_t hash = TextHash(item->GetID());
    if (sourceIds.Insert(item, hash))
      kept.push_back({item, hash});
  }
  std::reverse(kept.begin(), kept.end());

  if (FUpdateActions.Contains(TUpdateAction::uaDeleteTarget))
    RemoveNonExisting(sourceIds, ATarget);

  // Of several target items with one ID the last is matched.
  TIdIndex targets(ATarget.Count());
  for (std::size_t i = ATarget.Count(); i-- > 0;) {
    const TQuilData* item = &AsData(ATarget.ObjectAt(i));
    if (!item->GetID().empty())
      targets.Insert(item, TextHash(item->GetID()));
  }

  // Items appended here are not matched again.
  const bool add = FUpdateActions.Contains(TUpdateAction::uaAddToTarget);
  for (const TKept& source : kept) {
    const TQuilData* target = source.Item->GetID().empty() ? nullptr : targets.Find(source.Item->GetID(), source.Hash);
    if (target) {
      ProcessItem(*source.Item, const_cast<TQuilData&>(*target));
    } else if (add) {
      std::unique_ptr<TObject> item = source.Item->ClassInfo().Create();
      AssignItem(*item, *source.Item);
      AddItem(std::move(item), ATarget);
    }
  }
}

void TCollectionUpdater<void>::UpdateListPersistent(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  if (FUpdateActions.Contains(TUpdateAction::uaDeleteTarget))
    RemoveNonExistingPersistent(ASource, ATarget);
  TItemFactories factories;
  const bool add = FUpdateActions.Contains(TUpdateAction::uaAddToTarget);
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    const TObject& source = *ASource.ObjectAt(i);
    // also sees the items appended in this run
    if (const std::ptrdiff_t j = IndexOf(ATarget, source); j >= 0)
      ProcessItem(source, *ATarget.ObjectAt(static_cast<std::size_t>(j)));
    else if (add)
      AddItem(CreateItemFromSourceItem(source, factories), ATarget);
  }
}

void TCollectionUpdater<void>::UpdateEnumerableQuilData(TObjectView ASource, TObjectView ATarget) {
  const auto empty = [](const TObject* AItem) { return HasEmptyId(*AItem); };
  if (std::any_of(ASource.begin(), ASource.end(), empty) || std::any_of(ATarget.begin(), ATarget.end(), empty)) {
    UpdateEnumerablePersistent(ASource, ATarget);
    return;
  }
  const TQuilDataDictionary index = TQuilDataUtils::ToIdDictionary(ATarget, false);
  for (TObject* source : ASource)
    if (TQuilData* target = index.Find(UpperCase(AsCheckedData(source).GetID())))
      ProcessItem(*source, *target);
}

void TCollectionUpdater<void>::UpdateEnumerablePersistent(TObjectView ASource, TObjectView ATarget) {
  for (const TObject* source : ASource) {
    auto It = std::find_if(ATarget.begin(), ATarget.end(),
                           [&](const TObject* ATargetItem) { return FComparison(*ATargetItem, *source); });
    if (It != ATarget.end())
      ProcessItem(*source, **It);
  }
}

void TCollectionUpdater<void>::UpdateListOrderPersistent(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    const TObject& source = *ASource.ObjectAt(i);
    std::ptrdiff_t j = IndexOf(ATarget, source);
    // Items without an ID were appended in source order: the next one not yet placed stands for
    // this source item.
    if (j < 0 && HasEmptyId(source))
      for (std::size_t k = i; k < ATarget.Count() && j < 0; ++k)
        if (HasEmptyId(*ATarget.ObjectAt(k)))
          j = static_cast<std::ptrdiff_t>(k);
    if (j < 0)
      throw EArgumentOutOfRangeException::CreateFmt("Source item {} has no counterpart in the target list", i);
    if (static_cast<std::size_t>(j) != i)
      ATarget.Move(static_cast<std::size_t>(j), i);
  }
}

} // namespace quil
