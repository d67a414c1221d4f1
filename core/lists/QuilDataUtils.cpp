/*
 * Marks trees of data items for deletion and indexes data items by upper-cased ID. Removal takes
 * two passes: the first asks the caller's function and collects rejections, and marking starts
 * only after it answers true, so a rejection leaves the items' actions as they were. The public
 * marking variants differ in how the rule is given and meet in one internal method.
 */
#include "core/lists/QuilDataUtils.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// The pointer form of the cast gives null for an object of another class and for a null entry, so
// both end in the same exception.
TQuilData& DataAt(const TObjectListBase& AList, std::size_t AIndex) {
  auto* data = dynamic_cast<TQuilData*>(AList.ObjectAt(AIndex));
  if (!data)
    throw EInvalidOperation::CreateFmt("Item {} of the list is no data item", AIndex);
  return *data;
}

} // namespace

TQuilDataDictionary::~TQuilDataDictionary() {
  Clear();
}

void TQuilDataDictionary::Add(std::string AKey, TQuilData* AItem) {
  if (!FItems.try_emplace(std::move(AKey), AItem).second)
    throw EListError("Duplicates not allowed");
}

TQuilData* TQuilDataDictionary::Find(const std::string& AKey) const {
  auto It = FItems.find(AKey);
  return It == FItems.end() ? nullptr : It->second;
}

// Also run by the destructor. Emptying the map after the deletes leaves no freed pointers behind,
// so a second call deletes nothing.
void TQuilDataDictionary::Clear() {
  if (FOwnsItems)
    for (auto& [key, item] : FItems)
      delete item;
  FItems.clear();
}

void TQuilDataUtils::DeletedItemsFilter(const TObject* AItem, bool& AAccept) {
  if (const auto* data = dynamic_cast<const TQuilData*>(AItem))
    AAccept = AAccept && !data->IsDeleted();
}

bool TQuilDataUtils::CanRemoveAllItems(const TObjectListBase& AList, const TCanDeleteFunc& ACanDeleteFunc,
                                       TObjectList<TQuilData>& ARejectedItems) {
  if (!ACanDeleteFunc)
    return true;
  bool result = true;
  for (std::size_t i = 0; i < AList.Count(); ++i) {
    TQuilData& item = DataAt(AList, i);
    if (!ACanDeleteFunc(item)) {
      ARejectedItems.Add(&item);
      result = false;
    }
    // After the first rejection the remaining siblings are still asked, but no more children: if A
    // is rejected, its neighbour B is asked and B's children are not.
    if (result)
      if (auto* hierarchy = dynamic_cast<TQuilHierarchyData*>(&item))
        result = CanRemoveAllItems(hierarchy->GetChildren(), ACanDeleteFunc, ARejectedItems);
  }
  return result;
}

bool TQuilDataUtils::InternalMarkItemsForRemoval(const TObjectListBase& AList, const TCanDeleteFunc& ACanDeleteFunc,
                                                 TObjectList<TQuilData>& ARejectedItems) {
  if (!CanRemoveAllItems(AList, ACanDeleteFunc, ARejectedItems))
    return false;
  for (std::size_t i = 0; i < AList.Count(); ++i) {
    TQuilData& item = DataAt(AList, i);
    // Children go through the variant without a function, because the first pass has already asked
    // about the whole tree.
    if (auto* hierarchy = dynamic_cast<TQuilHierarchyData*>(&item))
      MarkItemsForRemoval(hierarchy->GetChildren());
    item.SetAction(TElementAction::eaDelete);
  }
  return true;
}

bool TQuilDataUtils::MarkItemsForRemoval(const TObjectListBase& AList) {
  TObjectList<TQuilData> rejected(false);
  return InternalMarkItemsForRemoval(AList, nullptr, rejected);
}

bool TQuilDataUtils::MarkItemsForRemoval(const TObjectListBase& AList, const TCanDeleteFunc& ACanDeleteFunc,
                                         std::unique_ptr<TObjectList<TQuilData>>& ARejectedItems) {
  ARejectedItems = std::make_unique<TObjectList<TQuilData>>(false);
  return InternalMarkItemsForRemoval(AList, ACanDeleteFunc, *ARejectedItems);
}

bool TQuilDataUtils::MarkItemsForRemoval(const TObjectListBase& AList, const ISpecification<TQuilData>& ADeleteSpec,
                                         std::unique_ptr<TObjectList<TQuilData>>& ARejectedItems) {
  // The lambda holds the specification by reference, which is enough because it is used only
  // during this call.
  return MarkItemsForRemoval(
      AList, [&ADeleteSpec](const TQuilData& AItem) { return ADeleteSpec.IsSatisfiedBy(AItem); }, ARejectedItems);
}

TQuilDataDictionary TQuilDataUtils::ToIdDictionary(std::span<TObject* const> AItems, bool AOwnsItems) {
  TQuilDataDictionary result(AOwnsItems);
  for (TObject* object : AItems) {
    auto* item = dynamic_cast<TQuilData*>(object);
    if (!item)
      throw EInvalidOperation("Only data items can be indexed by ID");
    // IDs "ab" and "AB" both become the key "AB", so the second one raises. Lookups must
    // upper-case their key too.
    result.Add(UpperCase(item->GetID()), item);
  }
  return result;
}

TQuilDataDictionary TQuilDataUtils::ToIdDictionary(const TObjectListBase* AItems, bool AOwnsItems) {
  if (!AItems)
    return TQuilDataDictionary(AOwnsItems);
  std::vector<TObject*> items;
  items.reserve(AItems->Count());
  for (std::size_t i = 0; i < AItems->Count(); ++i)
    items.push_back(AItems->ObjectAt(i));
  return ToIdDictionary(items, AOwnsItems);
}

} // namespace quil
