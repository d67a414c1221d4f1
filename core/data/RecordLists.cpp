/*
 * Compares record lists position by position and clears their edit states. The same items in
 * another order therefore count as different.
 */
#include "core/data/RecordLists.h"

namespace quil {

namespace {

const TQuilData* RecordAt(const TObjectListBase& AList, std::size_t AIndex) {
  return static_cast<const TQuilData*>(AList.ObjectAt(AIndex));
}

} // namespace

bool ListsStateEqual(const TObjectListBase& A, const TObjectListBase& B) {
  if (A.Count() != B.Count())
    return false;
  // Both items are dereferenced, so neither list may hold a null here; ListsNestedStateEqual
  // accepts nulls and matches them only with each other.
  for (std::size_t i = 0; i < A.Count(); ++i)
    if (!RecordAt(A, i)->IsStateEqualTo(*RecordAt(B, i)))
      return false;
  return true;
}

bool ListsNestedStateEqual(const TObjectListBase& A, const TObjectListBase& B) {
  if (A.Count() != B.Count())
    return false;
  for (std::size_t i = 0; i < A.Count(); ++i)
    if (!NestedStateEqual(RecordAt(A, i), RecordAt(B, i)))
      return false;
  return true;
}

void ResetListActions(TObjectListBase& AList) {
  for (std::size_t i = AList.Count(); i-- > 0;) {
    auto* item = static_cast<TQuilData*>(AList.ObjectAt(i));
    // Covers eaDelete and eaAddedButDeleted alike.
    if (item->IsDeleted())
      AList.Delete(i);
    else
      item->ResetAction();
  }
}

} // namespace quil
