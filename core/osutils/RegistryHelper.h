#pragma once
// Reads with defaults and the 64-bit, multi-string and untyped values of an open registry.

#include "platform/rtl/Classes.h"
#include "platform/windows/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quil {

class TRegistryHelper {
public:
  explicit TRegistryHelper(TRegistry& ARegistry) : FRegistry(ARegistry) {}

  // The stored value when there is one (raising on a type mismatch), else the default.
  bool ReadBool(const std::string& AName, bool ADefault) const;
  std::int32_t ReadInteger(const std::string& AName, std::int32_t ADefault) const;
  std::string ReadString(const std::string& AName, const std::string& ADefault) const;
  double ReadFloat(const std::string& AName, double ADefault) const;
  // A currency value: 8 bytes holding the amount in ten-thousandths.
  double ReadCurrency(const std::string& AName, double ADefault) const;
  double ReadDate(const std::string& AName, double ADefault) const;
  double ReadDateTime(const std::string& AName, double ADefault) const;
  double ReadTime(const std::string& AName, double ADefault) const;

  // False, leaving AValue alone, unless the value is an 8-byte REG_QWORD.
  bool ReadInt64(const std::string& AName, std::int64_t& AValue) const;
  bool ReadUInt64(const std::string& AName, std::uint64_t& AValue) const;
  void WriteInt64(const std::string& AName, std::int64_t AValue);
  void WriteUInt64(const std::string& AName, std::uint64_t AValue);

  // False unless the value is a REG_MULTI_SZ.
  bool ReadMultiString(const std::string& AName, TStringList& AStrings) const;
  // The strings, each ended by a line break.
  bool ReadMultiString(const std::string& AName, std::string& AText) const;
  void WriteMultiString(const std::string& AName, const TStringList& AStrings);
  // The text's lines as the strings.
  void WriteMultiString(const std::string& AName, const std::string& AText);

  // False unless the value is a non-empty REG_NONE.
  bool ReadRegNone(const std::string& AName, std::vector<std::uint8_t>& ABytes) const;
  void WriteRegNone(const std::string& AName, const std::vector<std::uint8_t>& ABytes);

private:
  bool ReadQWord(const std::string& AName, std::uint64_t& AValue) const;

  TRegistry& FRegistry;
};

} // namespace quil
