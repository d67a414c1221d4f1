#pragma once
// Object lists whose owner keeps their items to a narrower class than the list is declared with.

#include "platform/typeinfo/TypeInfo.h"

namespace quil {

class TObjectListBase;

// An owner whose list, declared over a base class, must hold only items of one descendant of
// it names that class: a list read makes the items by it and refuses items of any other class.
class IListItemClass {
public:
  virtual ~IListItemClass() = default;
  // The class every item of AList is or derives from; none when the list's own item class holds.
  virtual const TClassInfo* ListItemClass(const TObjectListBase& AList) const = 0;
};

} // namespace quil
