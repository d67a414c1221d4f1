/*
 * Adds defaults and stricter type checks to the reads of the registry object in FRegistry. The
 * simple reads return the caller's default when the value is missing. The reads that answer true
 * or false give false when the stored type does not fit, and raise ERegistryException when a
 * fitting value cannot be fetched. Their output argument is assigned only after the data has been
 * read, so it keeps its content in both cases.
 */
#include "core/osutils/RegistryHelper.h"

#include <cstring>

namespace quil {

namespace {

// Returns the exception instead of throwing it, so that the throw is visible at each place of use.
ERegistryException ReadFailure(const std::string& AName) {
  return ERegistryException("Failed to get data for '" + AName + "'");
}

} // namespace

// The default covers only a missing value. One that exists is left to FRegistry, whatever its
// type; the other one-line reads work the same way.
bool TRegistryHelper::ReadBool(const std::string& AName, bool ADefault) const {
  return FRegistry.ValueExists(AName) ? FRegistry.ReadBool(AName) : ADefault;
}

std::int32_t TRegistryHelper::ReadInteger(const std::string& AName, std::int32_t ADefault) const {
  return FRegistry.ValueExists(AName) ? FRegistry.ReadInteger(AName) : ADefault;
}

std::string TRegistryHelper::ReadString(const std::string& AName, const std::string& ADefault) const {
  return FRegistry.ValueExists(AName) ? FRegistry.ReadString(AName) : ADefault;
}

double TRegistryHelper::ReadFloat(const std::string& AName, double ADefault) const {
  return FRegistry.ValueExists(AName) ? FRegistry.ReadFloat(AName) : ADefault;
}

// The value is an eight-byte integer counting ten-thousandths: 123456 is read as 12.3456. Unlike a
// missing value, one of another type or size raises instead of giving the default.
double TRegistryHelper::ReadCurrency(const std::string& AName, double ADefault) const {
  if (!FRegistry.ValueExists(AName))
    return ADefault;
  if (FRegistry.GetDataType(AName) != TRegDataType::rdBinary || FRegistry.GetDataSize(AName) != 8)
    throw ERegistryException("Invalid data type for '" + AName + "'");
  std::int64_t amount = 0;
  if (FRegistry.ReadBinaryData(AName, &amount, sizeof(amount)) != sizeof(amount))
    throw ReadFailure(AName);
  return static_cast<double>(amount) / 10000.0;
}

double TRegistryHelper::ReadDate(const std::string& AName, double ADefault) const {
  return FRegistry.ValueExists(AName) ? FRegistry.ReadDate(AName) : ADefault;
}

double TRegistryHelper::ReadDateTime(const std::string& AName, double ADefault) const {
  return FRegistry.ValueExists(AName) ? FRegistry.ReadDateTime(AName) : ADefault;
}

double TRegistryHelper::ReadTime(const std::string& AName, double ADefault) const {
  return FRegistry.ValueExists(AName) ? FRegistry.ReadTime(AName) : ADefault;
}

// Shared by both 64-bit reads. The type and size are checked first, so a missing or different
// value is a plain false and only a failed fetch raises.
bool TRegistryHelper::ReadQWord(const std::string& AName, std::uint64_t& AValue) const {
  if (FRegistry.GetValueType(AName) != REG_QWORD || FRegistry.GetDataSize(AName) != 8)
    return false;
  std::uint64_t value = 0;
  if (FRegistry.ReadBinaryData(AName, &value, sizeof(value)) != sizeof(value))
    throw ReadFailure(AName);
  AValue = value;
  return true;
}

bool TRegistryHelper::ReadInt64(const std::string& AName, std::int64_t& AValue) const {
  std::uint64_t value = 0;
  if (!ReadQWord(AName, value))
    return false;
  // The cast keeps the bits, so a stored value with all 64 bits set comes back as -1. WriteInt64
  // does the reverse.
  AValue = static_cast<std::int64_t>(value);
  return true;
}

bool TRegistryHelper::ReadUInt64(const std::string& AName, std::uint64_t& AValue) const {
  return ReadQWord(AName, AValue);
}

void TRegistryHelper::WriteInt64(const std::string& AName, std::int64_t AValue) {
  FRegistry.WriteQWord(AName, static_cast<std::uint64_t>(AValue));
}

void TRegistryHelper::WriteUInt64(const std::string& AName, std::uint64_t AValue) {
  FRegistry.WriteQWord(AName, AValue);
}

bool TRegistryHelper::ReadMultiString(const std::string& AName, TStringList& AStrings) const {
  if (FRegistry.GetValueType(AName) != REG_MULTI_SZ)
    return false;
  // Fetched before the list is cleared, so a failed read does not cost the caller the old entries.
  auto strings = FRegistry.ReadMultiStringValue(AName);
  if (!strings)
    throw ReadFailure(AName);
  // The update bracket lets the list treat the clearing and the additions as one change. The
  // entries replace the old ones and are not appended.
  AStrings.BeginUpdate();
  AStrings.Clear();
  for (auto& s : *strings)
    AStrings.Add(std::move(s));
  AStrings.EndUpdate();
  return true;
}

// Goes through the list form and hands the entries back as one text, the counterpart of the text
// form of WriteMultiString.
bool TRegistryHelper::ReadMultiString(const std::string& AName, std::string& AText) const {
  TStringList strings;
  if (!ReadMultiString(AName, strings))
    return false;
  AText = strings.GetText();
  return true;
}

void TRegistryHelper::WriteMultiString(const std::string& AName, const TStringList& AStrings) {
  std::vector<std::string> strings;
  strings.reserve(static_cast<std::size_t>(AStrings.Count()));
  for (int i = 0; i < AStrings.Count(); ++i)
    strings.push_back(AStrings[i]);
  FRegistry.WriteMultiString(AName, strings);
}

void TRegistryHelper::WriteMultiString(const std::string& AName, const std::string& AText) {
  TStringList strings;
  strings.SetText(AText);
  // The argument is a list, so this calls the overload above and not itself.
  WriteMultiString(AName, strings);
}

// A REG_NONE value without any bytes gives false, just like a missing one, so callers cannot tell
// the two apart.
bool TRegistryHelper::ReadRegNone(const std::string& AName, std::vector<std::uint8_t>& ABytes) const {
  if (FRegistry.GetValueType(AName) != REG_NONE || FRegistry.GetDataSize(AName) <= 0)
    return false;
  auto bytes = FRegistry.ReadBytesValue(AName, REG_NONE);
  if (!bytes)
    throw ReadFailure(AName);
  ABytes = std::move(*bytes);
  return true;
}

void TRegistryHelper::WriteRegNone(const std::string& AName, const std::vector<std::uint8_t>& ABytes) {
  FRegistry.WriteRegNone(AName, ABytes);
}

} // namespace quil
