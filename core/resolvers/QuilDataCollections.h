#pragma once
// A list of data items that knows the class of its items, so that generic code (serializers,
// mappers) sees the concrete item class instead of the data root.

#include "core/data/QuilData.h"
#include "core/folders/HierarchyPath.h"

namespace quil {

class TQuilDataList final : public TObjectListBase {
public:
  // AElementClass must be TQuilData or derive from it (else EArgumentException).
  TQuilDataList(bool AOwnsObjects, const TClassInfo& AElementClass);

  const TClassInfo& GetElementType() const noexcept { return ItemClass(); }
  TQuilData* operator[](std::size_t AIndex) const { return static_cast<TQuilData*>(ObjectAt(AIndex)); }
  TQuilData& Add(std::unique_ptr<TQuilData> AItem) {
    TQuilData* p = AItem.get();
    AddObject(std::move(AItem));
    return *p;
  }
};

// A path whose full path is its own path, without the parent chain and the item's name.
class THiddenHierarchyPath : public THierarchyPath {
public:
  using THierarchyPath::THierarchyPath;
  std::string GetFullPath() const override { return GetPath(); }
  void SetFullPath(const std::string& AValue) override { SetPath(AValue); }
};

} // namespace quil
