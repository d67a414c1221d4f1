#pragma once
// State comparison of the record lists that job actions hold: position by position.

#include "core/data/QuilData.h"
#include "platform/collections/ObjectList.h"

namespace quil {

template <class T>
bool ListsStateEqual(const TObjectList<T>& A, const TObjectList<T>& B) {
  if (A.Count() != B.Count()) return false;
  for (std::size_t i = 0; i < A.Count(); ++i)
    if (!A[i]->IsStateEqualTo(*B[i])) return false;
  return true;
}

} // namespace quil
