#pragma once
// Two path value types: TLongPath always carries the long-path prefix ("\\?\" or
// "\\?\UNC\"), TNativePath never does. Paths of this platform carry no prefix; file
// operations take either form and drop the prefix before they touch the file system.

#include <string>

namespace quil {

class TPathHelper {
public:
  static constexpr const char* LongPrefix = "\\\\?\\";
  static constexpr const char* LongUncPrefix = "\\\\?\\UNC\\";
  static constexpr const char* NetworkPrefix = "\\\\";

  enum class TPathPrefixType { pptNoPrefix, pptExtended, pptExtendedUNC };
  static TPathPrefixType GetExtendedPrefix(const std::string& APath);

  static std::string GetLongPrefixedPath(const std::string& APath);
  // Raises ENotSupportedException for a prefix it does not know.
  static std::string GetNonPrefixedPath(const std::string& APath);
  // The path as this platform's file system takes it.
  static std::string ToFileSystemPath(const std::string& APath) { return GetNonPrefixedPath(APath); }
  // Joins two paths: a separator is inserted when missing, an absolute right part wins.
  static std::string Combine(const std::string& ALeft, const std::string& ARight);
};

struct TNativePath;

struct TLongPath {
  std::string FValue;

  TLongPath() = default;
  TLongPath(const std::string& Value) : FValue(TPathHelper::GetLongPrefixedPath(Value)) {}
  TLongPath(const char* Value) : TLongPath(std::string(Value)) {}
  TLongPath(const TNativePath& Value);
  operator std::string() const { return FValue; }
  const std::string& ToString() const { return FValue; }
  friend bool operator==(const TLongPath&, const TLongPath&) = default;
};

struct TNativePath {
  std::string FValue;

  TNativePath() = default;
  TNativePath(const std::string& Value) : FValue(TPathHelper::GetNonPrefixedPath(Value)) {}
  TNativePath(const char* Value) : TNativePath(std::string(Value)) {}
  TNativePath(const TLongPath& Value) : TNativePath(Value.FValue) {}
  operator std::string() const { return FValue; }
  const std::string& ToString() const { return FValue; }
  friend bool operator==(const TNativePath&, const TNativePath&) = default;
};

inline TLongPath::TLongPath(const TNativePath& Value) : TLongPath(Value.FValue) {}

// The left operand's prefix stays.
TLongPath operator+(const TLongPath& ValueA, const TNativePath& ValueB);

} // namespace quil
