#include "core/lists/QuilDataUtils.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

TQuilData& DataAt(const TObjectListBase& AList, std::size_t AIndex) {
  auto* LData = dynamic_cast<TQuilData*>(AList.ObjectAt(AIndex));
  if (!LData) throw EInvalidOperation::CreateFmt("Item {} of the list is no data item", AIndex);
  return *LData;
}

} // namespace

TQuilDataDictionary::~TQuilDataDictionary() { Clear(); }

void TQuilDataDictionary::Add(std::string AKey, TQuilData* AItem) {
  if (!FItems.try_emplace(std::move(AKey), AItem).second) throw EListError("Duplicates not allowed");
}

TQuilData* TQuilDataDictionary::Find(const std::string& AKey) const {
  auto It = FItems.find(AKey);
  return It == FItems.end() ? nullptr : It->second;
}

void TQuilDataDictionary::Clear() {
  if (FOwnsItems)
    for (auto& [LKey, LItem] : FItems) delete LItem;
  FItems.clear();
}

void TQuilDataUtils::DeletedItemsFilter(const TObject* AItem, bool& AAccept) {
  if (const auto* LData = dynamic_cast<const TQuilData*>(AItem)) AAccept = AAccept && !LData->IsDeleted();
}

bool TQuilDataUtils::CanRemoveAllItems(const TObjectListBase& AList, const TCanDeleteFunc& ACanDeleteFunc,
                                       TObjectList<TQuilData>& ARejectedItems) {
  if (!ACanDeleteFunc) return true;
  bool LResult = true;
  for (std::size_t i = 0; i < AList.Count(); ++i) {
    TQuilData& LItem = DataAt(AList, i);
    if (!ACanDeleteFunc(LItem)) {
      ARejectedItems.Add(&LItem);
      LResult = false;
    }
    if (LResult)
      if (auto* LHierarchy = dynamic_cast<TQuilHierarchyData*>(&LItem))
        LResult = CanRemoveAllItems(LHierarchy->GetChildren(), ACanDeleteFunc, ARejectedItems);
  }
  return LResult;
}

bool TQuilDataUtils::InternalMarkItemsForRemoval(const TObjectListBase& AList, const TCanDeleteFunc& ACanDeleteFunc,
                                                 TObjectList<TQuilData>& ARejectedItems) {
  if (!CanRemoveAllItems(AList, ACanDeleteFunc, ARejectedItems)) return false;
  for (std::size_t i = 0; i < AList.Count(); ++i) {
    TQuilData& LItem = DataAt(AList, i);
    if (auto* LHierarchy = dynamic_cast<TQuilHierarchyData*>(&LItem)) MarkItemsForRemoval(LHierarchy->GetChildren());
    LItem.SetAction(TElementAction::eaDelete);
  }
  return true;
}

bool TQuilDataUtils::MarkItemsForRemoval(const TObjectListBase& AList) {
  TObjectList<TQuilData> LRejected(false);
  return InternalMarkItemsForRemoval(AList, nullptr, LRejected);
}

bool TQuilDataUtils::MarkItemsForRemoval(const TObjectListBase& AList, const TCanDeleteFunc& ACanDeleteFunc,
                                         std::unique_ptr<TObjectList<TQuilData>>& ARejectedItems) {
  ARejectedItems = std::make_unique<TObjectList<TQuilData>>(false);
  return InternalMarkItemsForRemoval(AList, ACanDeleteFunc, *ARejectedItems);
}

bool TQuilDataUtils::MarkItemsForRemoval(const TObjectListBase& AList, const ISpecification<TQuilData>& ADeleteSpec,
                                         std::unique_ptr<TObjectList<TQuilData>>& ARejectedItems) {
  return MarkItemsForRemoval(
      AList, [&ADeleteSpec](const TQuilData& AItem) { return ADeleteSpec.IsSatisfiedBy(AItem); }, ARejectedItems);
}

TQuilDataDictionary TQuilDataUtils::ToIdDictionary(std::span<TObject* const> AItems, bool AOwnsItems) {
  TQuilDataDictionary LResult(AOwnsItems);
  for (TObject* LObject : AItems) {
    auto* LItem = dynamic_cast<TQuilData*>(LObject);
    if (!LItem) throw EInvalidOperation("Only data items can be indexed by ID");
    LResult.Add(UpperCase(LItem->GetID()), LItem);
  }
  return LResult;
}

TQuilDataDictionary TQuilDataUtils::ToIdDictionary(const TObjectListBase* AItems, bool AOwnsItems) {
  if (!AItems) return TQuilDataDictionary(AOwnsItems);
  std::vector<TObject*> LItems;
  LItems.reserve(AItems->Count());
  for (std::size_t i = 0; i < AItems->Count(); ++i) LItems.push_back(AItems->ObjectAt(i));
  return ToIdDictionary(LItems, AOwnsItems);
}

} // namespace quil
