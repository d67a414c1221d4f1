#pragma once
// State comparison of nested records and record lists, shared by the console record families.

#include "core/data/QuilData.h"
#include "platform/collections/ObjectList.h"

namespace quil {

// Both absent, or both present, of one class and state-equal.
inline bool NestedStateEqual(const TQuilData* A, const TQuilData* B) {
  if (!A || !B) return A == B;
  return &A->ClassInfo() == &B->ClassInfo() && A->IsStateEqualTo(*B);
}

// Same count, and each item state-equal to the item at the same index.
template <class T>
bool ListStateEqual(const TObjectList<T>& A, const TObjectList<T>& B) {
  if (A.Count() != B.Count()) return false;
  for (std::size_t i = 0; i < A.Count(); ++i)
    if (!NestedStateEqual(A[i], B[i])) return false;
  return true;
}

// The target becomes a copy of the source's items, the source keeps its own.
template <class T>
void CopyItems(const TObjectList<T>& ASource, TObjectList<T>& ATarget) {
  ATarget.Clear();
  for (const T* LItem : ASource) {
    auto LClone = LItem->Clone();
    ATarget.Add(std::unique_ptr<T>(static_cast<T*>(LClone.release())));
  }
}

} // namespace quil
