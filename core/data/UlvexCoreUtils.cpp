#include "core/data/UlvexCoreUtils.h"

#include <cstddef>

namespace quil {

namespace {

// The longest address a mail path carries.
constexpr std::size_t CMaxEmailLength = 254;

bool IsAsciiLetter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

template <class TPred>
bool AllOf(std::string_view AText, TPred APred) noexcept {
  for (char c : AText)
    if (!APred(c))
      return false;
  return true;
}

// What follows the last dot: two to five letters or one to three digits, then an optional "]".
bool IsTopLevel(std::string_view AText) noexcept {
  if (!AText.empty() && AText.back() == ']')
    AText.remove_suffix(1);
  if (AText.size() >= 2 && AText.size() <= 5 && AllOf(AText, IsAsciiLetter))
    return true;
  return !AText.empty() && AText.size() <= 3 && AllOf(AText, IsAsciiDigit);
}

// "[" and three groups of one to three digits, each followed by a dot.
bool IsAddressPrefix(std::string_view AText) noexcept {
  if (AText.empty() || AText.front() != '[')
    return false;
  AText.remove_prefix(1);
  for (int group = 0; group < 3; ++group) {
    const std::size_t dot = AText.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 3 || !AllOf(AText.substr(0, dot), IsAsciiDigit))
      return false;
    AText.remove_prefix(dot + 1);
  }
  return AText.empty();
}

// One or more labels of letters, digits and "-", each followed by a dot.
bool IsLabels(std::string_view AText) noexcept {
  if (AText.empty())
    return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (c == '.') {
      if (i == start)
        return false;
      start = i + 1;
    } else if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '-') {
      return false;
    }
  }
  return start == AText.size();
}

} // namespace

bool IsEmptyStr(std::string_view AText) noexcept {
  for (char c : AText)
    if (static_cast<unsigned char>(c) > ' ')
      return false;
  return true;
}

// One pass over the text, with the matches of the pattern
//   ^([a-zA-Z0-9_\-\.]+)@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.)|(([a-zA-Z0-9\-]+\.)+))([a-zA-Z]{2,5}|[0-9]{1,3})(\]?)$
// Neither part of the domain holds an "@" and the last part no dot, so the first "@" and the
// domain's last dot decide every split.
bool IsValidEmail(std::string_view AText) {
  if (IsEmptyStr(AText))
    return true;
  if (AText.size() > CMaxEmailLength)
    return false;
  const std::size_t at = AText.find('@');
  if (at == 0 || at == std::string_view::npos)
    return false;
  const bool localOk = AllOf(AText.substr(0, at), [](char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '-' || c == '.';
  });
  if (!localOk)
    return false;
  const std::string_view domain = AText.substr(at + 1);
  const std::size_t lastDot = domain.rfind('.');
  if (lastDot == std::string_view::npos || !IsTopLevel(domain.substr(lastDot + 1)))
    return false;
  const std::string_view prefix = domain.substr(0, lastDot + 1);
  return IsAddressPrefix(prefix) || IsLabels(prefix);
}

} // namespace quil
