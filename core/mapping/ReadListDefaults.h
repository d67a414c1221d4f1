#pragma once
// Default list items that a read would only throw away.

#include "platform/typeinfo/TypeInfo.h"

namespace quil {

class TObjectListBase;

// A record whose constructor fills lists with defaults that a read of the document replaces
// anyway may leave them to the end of the read (EndUpdate) when it was made by a list read
// (MadeForRead); the mapper tells it which of its object lists the document replaced. Lists
// of self-serializing items are not told.
class IReadListDefaults {
public:
  virtual ~IReadListDefaults() = default;
  virtual void ListReadStarts(const TObjectListBase& AList) = 0;
};

// Asked by a constructor of AClass: whether this object is made by a list read, to be read at
// once. Only the first constructor that asks is told yes.
bool MadeForRead(const TClassInfo& AClass) noexcept;

} // namespace quil
