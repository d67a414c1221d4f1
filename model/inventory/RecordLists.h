#pragma once
// The record lists that records hold: compared position by position, and reset by removing
// the items marked deleted, from the last item to the first.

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

template <class T>
void ResetListActions(TObjectList<T>& AList) {
  for (std::size_t i = AList.Count(); i-- > 0;) {
    if (AList[i]->IsDeleted())
      AList.Delete(i);
    else
      AList[i]->ResetAction();
  }
}

} // namespace quil
