#pragma once
// Small helpers the licence records share.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "platform/typeinfo/Record.h"

namespace quil {

// Equal within the run time's default tolerance: 1e-12 relative to the smaller magnitude, at
// least 1e-12. Two infinities of one sign are the same value.
inline bool LicenceSameValue(double A, double B) noexcept {
  if (A == B)
    return true;
  const double epsilon = std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-12, 1e-12);
  return std::fabs(A - B) <= epsilon;
}

// The fields AClass itself declares, compared exactly, but for the named ones.
inline bool DeclaredFieldsEqualExcept(const TClassInfo& AClass, const TObject& A, const TObject& B,
                                      std::initializer_list<std::string_view> AExcept) {
  for (const auto& property : AClass.OwnProperties()) {
    if (!property->Accessor().HasField())
      continue;
    if (std::find(AExcept.begin(), AExcept.end(), std::string_view(property->Name())) != AExcept.end())
      continue;
    if (!property->Accessor().FieldEquals(A, B))
      return false;
  }
  return true;
}

} // namespace quil
