#pragma once
// The records and record lists that records hold: compared, reset and copied the one way.
// The lists passed here hold records (TQuilData) only.

#include "core/data/QuilData.h"
#include "platform/collections/ObjectList.h"

#include <memory>

namespace quil {

// Of one class exactly, not merely related.
inline bool SameClass(const TObject& A, const TObject& B) {
  return &A.ClassInfo() == &B.ClassInfo();
}

// Both absent, or both present, of one class and state-equal.
inline bool NestedStateEqual(const TQuilData* A, const TQuilData* B) {
  if (!A || !B)
    return A == B;
  return &A->ClassInfo() == &B->ClassInfo() && A->IsStateEqualTo(*B);
}

// Same count, and each item state-equal (by its own comparison) to the other's at the same position.
bool ListsStateEqual(const TObjectListBase& A, const TObjectListBase& B);

// Same count, and each item NestedStateEqual to the other's at the same position: for lists whose
// items may be of different classes.
bool ListsNestedStateEqual(const TObjectListBase& A, const TObjectListBase& B);

// Deleted items leave the list, the others start afresh; from the end so that indexes hold.
void ResetListActions(TObjectListBase& AList);

// The target becomes a copy of the source's items, the source keeps its own.
template <class T>
void CopyItems(const TObjectList<T>& ASource, TObjectList<T>& ATarget) {
  ATarget.Clear();
  for (const T* item : ASource) {
    auto clone = item->Clone();
    ATarget.Add(std::unique_ptr<T>(static_cast<T*>(clone.release())));
  }
}

} // namespace quil
