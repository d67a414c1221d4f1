#pragma once
// Whole item trees marked for removal, deleted items filtered out of views, and the ID index
// of a list of data items.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

#include "core/common/Specification.h"
#include "core/data/QuilData.h"
#include "platform/collections/ObjectList.h"

namespace quil {

// Whether an item may be deleted.
using TCanDeleteFunc = std::function<bool(const TQuilData& AItem)>;

// Data items by their upper-cased ID (keys compared exactly); frees its items when it owns them.
class TQuilDataDictionary {
public:
  explicit TQuilDataDictionary(bool AOwnsItems) : FOwnsItems(AOwnsItems) {}
  ~TQuilDataDictionary();
  TQuilDataDictionary(TQuilDataDictionary&& AOther) noexcept = default;
  TQuilDataDictionary& operator=(TQuilDataDictionary&&) = delete;
  TQuilDataDictionary(const TQuilDataDictionary&) = delete;
  TQuilDataDictionary& operator=(const TQuilDataDictionary&) = delete;

  // Raises EListError "Duplicates not allowed" for a key already present.
  void Add(std::string AKey, TQuilData* AItem);
  TQuilData* Find(const std::string& AKey) const;
  std::size_t Count() const noexcept { return FItems.size(); }
  bool OwnsItems() const noexcept { return FOwnsItems; }
  void Clear();

private:
  bool FOwnsItems;
  std::unordered_map<std::string, TQuilData*> FItems;
};

class TQuilDataUtils {
public:
  TQuilDataUtils() = delete;

  // For views of item lists: a data item marked deleted is not accepted; other objects leave
  // AAccept as it is.
  static void DeletedItemsFilter(const TObject* AItem, bool& AAccept);

  // Asks ACanDeleteFunc about every item and, while nothing was rejected, about the children
  // of hierarchy items; the rejected items are appended to ARejectedItems. No function: true.
  static bool CanRemoveAllItems(const TObjectListBase& AList, const TCanDeleteFunc& ACanDeleteFunc,
                                TObjectList<TQuilData>& ARejectedItems);
  // Marks every item and every descendant deleted (eaDelete by the edit-state rule).
  static bool MarkItemsForRemoval(const TObjectListBase& AList);
  // The same, unless an item is rejected: then nothing changes, and the answer is false with the
  // rejected items in ARejectedItems (a new list that does not own them).
  static bool MarkItemsForRemoval(const TObjectListBase& AList, const TCanDeleteFunc& ACanDeleteFunc,
                                  std::unique_ptr<TObjectList<TQuilData>>& ARejectedItems);
  static bool MarkItemsForRemoval(const TObjectListBase& AList, const ISpecification<TQuilData>& ADeleteSpec,
                                  std::unique_ptr<TObjectList<TQuilData>>& ARejectedItems);

  // The items by upper-cased ID; two IDs equal ignoring case raise EListError. No items (null):
  // an empty dictionary.
  static TQuilDataDictionary ToIdDictionary(std::span<TObject* const> AItems, bool AOwnsItems);
  static TQuilDataDictionary ToIdDictionary(const TObjectListBase* AItems, bool AOwnsItems);

private:
  static bool InternalMarkItemsForRemoval(const TObjectListBase& AList, const TCanDeleteFunc& ACanDeleteFunc,
                                          TObjectList<TQuilData>& ARejectedItems);
};

} // namespace quil
