#pragma once
// Brings a target list in line with a source list without replacing the target's items:
// matched items are assigned in place (so references to them and their edit states stay
// valid), unmatched source items are appended as copies, target items without a source
// counterpart are deleted. Each of the three steps is switched on by an update action, and a
// predicate can protect target items from being touched.
//
//   TCollectionUpdater<TJob>::UpdateSingleList(ASource.GetJobs(), GetJobs(), AllUpdateActions);
//
// Data items are matched by their ID ignoring case through hash tables, in time linear in
// the two lengths. With a comparison of its own, or over classes that are not data items, the
// updater scans the target for each source item.
//
// The updater frees nothing itself: the target list's ownership decides what a delete frees.
// It keeps no state between runs and catches nothing: an error ends the run, and what was
// done before it stays done.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/RttiUtils.h"
#include "core/logging/UlvexLogger.h"
#include "platform/collections/ObjectList.h"
#include "platform/typeinfo/EnumSet.h"

namespace quil {

QUIL_ENUM(TUpdateAction, std::uint8_t, uaAddToTarget, uaUpdateTarget, uaDeleteTarget);
using TUpdateActions = EnumSet<TUpdateAction>;
inline constexpr TUpdateActions AllUpdateActions{TUpdateAction::uaAddToTarget, TUpdateAction::uaUpdateTarget,
                                                 TUpdateAction::uaDeleteTarget};

// Whether a target item may be updated or deleted.
using TCanProcessFunc = std::function<bool(const TObject& AItem)>;
// Whether a target item stands for a source item; called as (target item, source item).
using TItemComparison = std::function<bool(const TObject& ATarget, const TObject& ASource)>;
// Items seen in order, without a list around them.
using TObjectView = std::span<TObject* const>;

template <class T = void>
class TCollectionUpdater;
namespace detail {
class TIdIndex;
}

template <class T>
class ICollectionUpdater {
public:
  static constexpr std::string_view IID = "{93C5A9DA-9B8B-41A3-B149-C6CCD931A3F3}";
  virtual ~ICollectionUpdater() = default;
  // Assigns matched items only; nothing is added or deleted.
  virtual void UpdateEnumerable(std::span<T* const> ASource, std::span<T* const> ATarget) = 0;
  virtual void UpdateList(const TObjectList<T>& ASource, TObjectList<T>& ATarget) = 0;
  // Moves the target items into the order of the source; every source item needs a match.
  virtual void UpdateListOrder(const TObjectList<T>& ASource, TObjectList<T>& ATarget) = 0;
};

// What every instance shares; used through TCollectionUpdater<T>.
template <>
class TCollectionUpdater<void> {
public:
  virtual ~TCollectionUpdater() = default;
  TCollectionUpdater(const TCollectionUpdater&) = delete;
  TCollectionUpdater& operator=(const TCollectionUpdater&) = delete;

  // Data items by ID ignoring case.
  void UpdateEnumerableQuilData(TObjectView ASource, TObjectView ATarget);
  void UpdateListQuilData(const TObjectListBase& ASource, TObjectListBase& ATarget);
  // Items by the comparison.
  void UpdateEnumerablePersistent(TObjectView ASource, TObjectView ATarget);
  void UpdateListPersistent(const TObjectListBase& ASource, TObjectListBase& ATarget);
  // Raises EArgumentOutOfRangeException when a source item has no match or the source is the
  // longer list; moves made before stay made.
  void UpdateListOrderPersistent(const TObjectListBase& ASource, TObjectListBase& ATarget);

  // The first position whose item matches AItem by the comparison, or -1.
  std::ptrdiff_t IndexOf(const TObjectListBase& AList, const TObject& AItem) const;
  static bool HasEmptyId(const TObject& AItem);

  bool HasSpecificComparison() const noexcept { return FHasSpecificComparision; }
  TUpdateActions UpdateActions() const noexcept { return FUpdateActions; }
  const TClassInfo& ItemClass() const noexcept { return FItemClass; }

protected:
  // No comparison: the target item's own equality with the source item. No predicate: every
  // item may be processed.
  TCollectionUpdater(TItemComparison AComparison, TCanProcessFunc ACanProcess, const TClassInfo& AItemClass,
                     TUpdateActions AUpdateActions);

  // A new, empty item of the item class.
  virtual std::unique_ptr<TObject> CreateItem() const = 0;
  // Copies ASource into ATarget with the item class's Assign.
  virtual void AssignItem(TObject& ATarget, const TObject& ASource) const = 0;
  virtual void AddItem(std::unique_ptr<TObject> AItem, TObjectListBase& AList);
  // Assigns one matched pair when the predicate and the actions allow it.
  virtual void ProcessItem(const TObject& ASource, TObject& ATarget);

  // A new item of the source item's own class, assigned from it.
  std::unique_ptr<TObject> CreateItemFromSourceItem(const TObject& ASource, TItemFactories& AFactories) const;
  void RemoveNonExistingQuilData(const TObjectListBase& ASource, TObjectListBase& ATarget);
  void RemoveNonExistingPersistent(const TObjectListBase& ASource, TObjectListBase& ATarget);
  void RemoveNonExisting(const detail::TIdIndex& ASourceIds, TObjectListBase& ATarget);
  // The predicate that applies the comparison to a target item and ASourceItem.
  std::function<bool(const TObject&)> IsSameItem(const TObject& ASourceItem) const;

private:
  TCanProcessFunc FCanProcess;
  TItemComparison FComparison;
  bool FHasSpecificComparision;
  const TClassInfo& FItemClass;
  TUpdateActions FUpdateActions;
};

// The updater over items of class T (a described class with Assign(const TObject&)). Hold it
// in a std::shared_ptr; one instance may serve any number of updates.
template <class T>
class TCollectionUpdater final : public TCollectionUpdater<void>, public ICollectionUpdater<T> {
  static_assert(DescribedClass<T>, "the items of an updater are described classes");

public:
  explicit TCollectionUpdater(TUpdateActions AUpdateActions)
      : TCollectionUpdater<void>(nullptr, nullptr, T::StaticClassInfo(), AUpdateActions) {}
  TCollectionUpdater(TCanProcessFunc ACanProcess, TUpdateActions AUpdateActions)
      : TCollectionUpdater<void>(nullptr, std::move(ACanProcess), T::StaticClassInfo(), AUpdateActions) {}
  TCollectionUpdater(TItemComparison AComparison, TUpdateActions AUpdateActions)
      : TCollectionUpdater<void>(std::move(AComparison), nullptr, T::StaticClassInfo(), AUpdateActions) {}
  TCollectionUpdater(TItemComparison AComparison, TCanProcessFunc ACanProcess, TUpdateActions AUpdateActions)
      : TCollectionUpdater<void>(std::move(AComparison), std::move(ACanProcess), T::StaticClassInfo(), AUpdateActions) {
  }

  static void UpdateSingleEnumerable(std::span<T* const> ASource, std::span<T* const> ATarget) {
    TCollectionUpdater(AllUpdateActions).UpdateEnumerable(ASource, ATarget);
  }
  static void UpdateSingleList(const TObjectList<T>& ASource, TObjectList<T>& ATarget, TUpdateActions AUpdateActions) {
    UpdateSingleList(ASource, ATarget, nullptr, AUpdateActions);
  }
  static void UpdateSingleList(const TObjectList<T>& ASource, TObjectList<T>& ATarget, TCanProcessFunc ACanProcess,
                               TUpdateActions AUpdateActions) {
    TCollectionUpdater(std::move(ACanProcess), AUpdateActions).UpdateList(ASource, ATarget);
  }

  void UpdateEnumerable(std::span<T* const> ASource, std::span<T* const> ATarget) override {
    auto tracker = UlvexLogger()->TrackMethod(this, "UpdateEnumerable");
    const std::vector<TObject*> source(ASource.begin(), ASource.end());
    const std::vector<TObject*> target(ATarget.begin(), ATarget.end());
    if (UsesComparison())
      UpdateEnumerablePersistent(source, target);
    else
      UpdateEnumerableQuilData(source, target);
  }
  // The items of two lists seen as enumerables.
  void UpdateEnumerable(const TObjectList<T>& ASource, const TObjectList<T>& ATarget) {
    std::vector<T*> source, target;
    source.reserve(ASource.Count());
    target.reserve(ATarget.Count());
    for (T* item : ASource)
      source.push_back(item);
    for (T* item : ATarget)
      target.push_back(item);
    UpdateEnumerable(std::span<T* const>(source), std::span<T* const>(target));
  }
  void UpdateList(const TObjectList<T>& ASource, TObjectList<T>& ATarget) override {
    auto tracker = UlvexLogger()->TrackMethod(this, "UpdateList");
    if (UsesComparison())
      UpdateListPersistent(ASource, ATarget);
    else
      UpdateListQuilData(ASource, ATarget);
  }
  void UpdateListOrder(const TObjectList<T>& ASource, TObjectList<T>& ATarget) override {
    auto tracker = UlvexLogger()->TrackMethod(this, "UpdateListOrder");
    UpdateListOrderPersistent(ASource, ATarget);
  }

protected:
  std::unique_ptr<TObject> CreateItem() const override {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      return std::make_unique<T>();
    else
      return T::StaticClassInfo().Create();
  }
  void AssignItem(TObject& ATarget, const TObject& ASource) const override { static_cast<T&>(ATarget).Assign(ASource); }

private:
  bool UsesComparison() const noexcept { return HasSpecificComparison() || !std::is_base_of_v<TQuilData, T>; }
};

} // namespace quil
