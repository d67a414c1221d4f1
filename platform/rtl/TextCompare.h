#pragma once
// The one case-insensitive comparison of the system. It folds ASCII letters only and never
// consults the process locale, so that IDs and key names compare the same on every machine.

#include <cstddef>
#include <string>
#include <string_view>

namespace quil {

constexpr char AsciiLower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// <0, 0, >0 like strcmp, ignoring ASCII case.
int CompareText(std::string_view A, std::string_view B) noexcept;
bool SameText(std::string_view A, std::string_view B) noexcept;
std::string LowerCase(std::string_view A);
std::string UpperCase(std::string_view A);
// A hash that agrees with SameText: equal texts ignoring case hash alike.
std::size_t TextHash(std::string_view A) noexcept;

// The system's file-mask rule: '*' any run, '?' any one character, ASCII case ignored, the
// whole name must match.
bool MatchesFileMask(std::string_view AName, std::string_view AMask) noexcept;

// For unordered containers keyed ignoring case.
struct TextHasher {
  using is_transparent = void;
  std::size_t operator()(std::string_view A) const noexcept { return TextHash(A); }
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const noexcept { return SameText(A, B); }
};
// For ordered containers keyed ignoring case.
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const noexcept { return CompareText(A, B) < 0; }
};

} // namespace quil
