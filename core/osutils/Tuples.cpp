/*
 * Orders string pairs ignoring case: ("a", "x") and ("A", "Y") tie at first, so "x" against "Y"
 * decides.
 */
#include "core/osutils/Tuples.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

int CompareText(const TStringTuple& A, const TStringTuple& B) noexcept {
  int first = CompareText(std::string_view(A[0]), std::string_view(B[0]));
  return first != 0 ? first : CompareText(std::string_view(A[1]), std::string_view(B[1]));
}

} // namespace quil
