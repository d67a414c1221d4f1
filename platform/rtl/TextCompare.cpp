#include "platform/rtl/TextCompare.h"

namespace quil {

int CompareText(std::string_view A, std::string_view B) noexcept {
  const std::size_t n = A.size() < B.size() ? A.size() : B.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(AsciiLower(A[i]));
    const auto b = static_cast<unsigned char>(AsciiLower(B[i]));
    if (a != b)
      return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameText(std::string_view A, std::string_view B) noexcept {
  return A.size() == B.size() && CompareText(A, B) == 0;
}

std::string LowerCase(std::string_view A) {
  std::string result(A);
  for (char& c : result)
    c = AsciiLower(c);
  return result;
}

std::string UpperCase(std::string_view A) {
  std::string result(A);
  for (char& c : result)
    c = AsciiUpper(c);
  return result;
}

std::size_t TextHash(std::string_view A) noexcept {
  // FNV-1a over the folded bytes.
  std::size_t hash = static_cast<std::size_t>(1469598103934665603ULL);
  for (char c : A) {
    hash ^= static_cast<unsigned char>(AsciiLower(c));
    hash *= static_cast<std::size_t>(1099511628211ULL);
  }
  return hash;
}

} // namespace quil
