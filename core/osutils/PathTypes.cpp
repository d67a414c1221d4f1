/*
 * Recognises, adds and removes the Windows long-path prefixes and joins paths. The constructors of
 * the two path types call these helpers, so a value is brought into its form when it is built from
 * text. Paths of both Windows and POSIX style pass through, and they are told apart by their first
 * characters.
 */
#include "core/osutils/PathTypes.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

#include <filesystem>

namespace quil {

namespace {

bool StartsWith(const std::string& AText, std::string_view APrefix, bool AIgnoreCase = false) {
  if (AText.size() < APrefix.size())
    return false;
  std::string_view head(AText.data(), APrefix.size());
  return AIgnoreCase ? SameText(head, APrefix) : head == APrefix;
}

bool IsDrivePath(const std::string& APath) {
  return APath.size() >= 2 && APath[1] == ':' &&
         ((APath[0] >= 'A' && APath[0] <= 'Z') || (APath[0] >= 'a' && APath[0] <= 'z'));
}

bool IsRooted(const std::string& APath) {
  return (!APath.empty() && (APath[0] == '/' || APath[0] == '\\')) || IsDrivePath(APath);
}

// Windows forms are returned as they are, because a POSIX file system would take "C:\x" for a
// relative name and put the current folder before it.
std::string FullPath(const std::string& APath) {
  if (IsDrivePath(APath) || StartsWith(APath, TPathHelper::NetworkPrefix))
    return APath;
  return std::filesystem::absolute(APath).lexically_normal().string();
}

} // namespace

// The UNC form is tested first, since it also begins with the shorter prefix.
TPathHelper::TPathPrefixType TPathHelper::GetExtendedPrefix(const std::string& APath) {
  if (StartsWith(APath, LongPrefix) && StartsWith(APath.substr(4), "UNC\\", true))
    return TPathPrefixType::pptExtendedUNC;
  if (StartsWith(APath, LongPrefix))
    return TPathPrefixType::pptExtended;
  return TPathPrefixType::pptNoPrefix;
}

// Turns "\\srv\share" into "\\?\UNC\srv\share" and "/tmp/a" into "\\?\/tmp/a". A path that already
// has a prefix is unchanged, so a second call does no harm.
std::string TPathHelper::GetLongPrefixedPath(const std::string& APath) {
  if (APath.empty() || GetExtendedPrefix(APath) != TPathPrefixType::pptNoPrefix)
    return APath;
  std::string full = FullPath(APath);
  if (StartsWith(full, NetworkPrefix))
    return LongUncPrefix + full.substr(2);
  return LongPrefix + full;
}

std::string TPathHelper::GetNonPrefixedPath(const std::string& APath) {
  TPathPrefixType prefix = GetExtendedPrefix(APath);
  switch (prefix) {
  case TPathPrefixType::pptNoPrefix:
    return APath;
  case TPathPrefixType::pptExtended:
    // Four characters are the length of "\\?\", and the eight below that of "\\?\UNC\".
    return APath.substr(4);
  case TPathPrefixType::pptExtendedUNC:
    return NetworkPrefix + APath.substr(8);
  }
  throw ENotSupportedException("Unsupported PathPrefix (" + std::to_string(static_cast<int>(prefix)) + ")");
}

std::string TPathHelper::Combine(const std::string& ALeft, const std::string& ARight) {
  if (ALeft.empty() || IsRooted(ARight))
    return ARight;
  if (ARight.empty())
    return ALeft;
  char last = ALeft.back();
  if (last == '/' || last == '\\')
    return ALeft + ARight;
  // A prefixed POSIX path such as "\\?\/tmp" holds both separators and must still be joined with
  // "/".
  bool windowsStyle = ALeft.find('\\') != std::string::npos && ALeft.find('/') == std::string::npos;
  return ALeft + (windowsStyle ? '\\' : '/') + ARight;
}

// If the right part is absolute it replaces the left one, and the constructor then gives it the
// prefix.
TLongPath operator+(const TLongPath& ValueA, const TNativePath& ValueB) {
  return TLongPath(TPathHelper::Combine(ValueA.FValue, ValueB.FValue));
}

} // namespace quil
