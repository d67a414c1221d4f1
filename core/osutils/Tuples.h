#pragma once
// Pairs of strings and their comparison ignoring case.

#include <array>
#include <string>

namespace quil {

using TStringTuple = std::array<std::string, 2>;

// Negative, zero or positive: the first strings decide, ignoring case; when they are equal,
// the second strings.
int CompareText(const TStringTuple& A, const TStringTuple& B) noexcept;

} // namespace quil
