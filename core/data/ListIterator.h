#pragma once
// A cursor over a plain object list.

#include <cstddef>
#include <memory>

#include "platform/collections/ObjectList.h"

namespace quil {

class IListIterator {
public:
  static constexpr const char* GUID = "{D277DB07-F05F-4E0C-8CB2-E43D000BC910}";
  virtual ~IListIterator() = default;
  virtual bool Eol() const = 0;
  virtual TObject* GetCurrentItem() const = 0;
  virtual void Next() = 0;
  virtual void First() = 0;
};

class TListIterator : public IListIterator {
public:
  // The list is not owned and must outlive the iterator.
  explicit TListIterator(const TObjectListBase& ATargetList) : FList(ATargetList) { First(); }
  bool Eol() const override { return FIndex >= FList.Count(); }
  TObject* GetCurrentItem() const override { return FList.ObjectAt(FIndex); }
  void Next() override { ++FIndex; }
  void First() override { FIndex = 0; }

private:
  const TObjectListBase& FList;
  std::size_t FIndex = 0;
};

} // namespace quil
