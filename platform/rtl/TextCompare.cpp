/*
 * Compares, folds, hashes and mask-matches text by folding one byte at a time with AsciiLower or
 * AsciiUpper. Bytes outside the ASCII letters, UTF-8 sequences included, pass through unchanged
 * and compare by value.
 */
#include "platform/rtl/TextCompare.h"

namespace quil {

int CompareText(std::string_view A, std::string_view B) noexcept {
  const std::size_t n = A.size() < B.size() ? A.size() : B.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII wherever char is signed.
    const auto a = static_cast<unsigned char>(AsciiLower(A[i]));
    const auto b = static_cast<unsigned char>(AsciiLower(B[i]));
    if (a != b)
      return a < b ? -1 : 1;
  }
  // With an equal common part the shorter text sorts first: "ab" before "ABC".
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameText(std::string_view A, std::string_view B) noexcept {
  // The length test spares the scan when sizes differ.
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
    // Folded as in CompareText; any difference would break lookups in containers that use both.
    hash ^= static_cast<unsigned char>(AsciiLower(c));
    hash *= static_cast<std::size_t>(1099511628211ULL);
  }
  return hash;
}

bool MatchesFileMask(std::string_view AName, std::string_view AMask) noexcept {
  // Without recursion: a star retries from one character later, at most name x mask steps.
  std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < AName.size()) {
    if (m < AMask.size() && AMask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < AMask.size() && (AMask[m] == '?' || AsciiLower(AMask[m]) == AsciiLower(AName[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      // Lets the last star swallow one more character: "aab" against "*ab" fails at the second
      // "a", then matches from there.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Stars left over match the empty rest.
  while (m < AMask.size() && AMask[m] == '*')
    ++m;
  return m == AMask.size();
}

} // namespace quil
