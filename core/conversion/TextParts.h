#pragma once
// Pieces of address texts, shared by the conversions and the address types.

#include <string_view>
#include <vector>

namespace quil::textparts {

// The parts between delimiters, empty ones included: "a..b" gives "a", "", "b".
inline std::vector<std::string_view> Split(std::string_view AText, char ADelimiter) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = AText.find(ADelimiter, start);
    parts.push_back(AText.substr(start, end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

// A non-empty run of at most AMaxDigits decimal digits with a value from AMin to AMax; no sign,
// no blanks. AValue is written only on success.
inline bool TryDecimal(std::string_view AText, std::size_t AMaxDigits, int AMin, int AMax, int& AValue) noexcept {
  if (AText.empty() || AText.size() > AMaxDigits)
    return false;
  int value = 0;
  for (const char c : AText) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
    if (value > AMax)
      return false;
  }
  if (value < AMin)
    return false;
  AValue = value;
  return true;
}

} // namespace quil::textparts
