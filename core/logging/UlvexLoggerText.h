#pragma once
// How the logger renders values, objects and data as the text of its entries.

#include "core/logging/UlvexLogger.h"

#include <concepts>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace quil {

class TLogBackend;
class TStream;
class TStringList;

namespace logtext {

// Files and streams beyond this size are cut: one entry must not fill the queue's memory.
inline constexpr size_t kMaxData = 1024 * 1024;

std::string Value(char AValue);
std::string Value(std::string_view AValue);
std::string Value(std::u16string_view AValue);
std::string Value(const char* AValue);
std::string Value(const char16_t* AValue);
std::string Value(bool AValue);
std::string Value(const void* AValue);
std::string Value(long double AValue);
inline std::string Value(double AValue) {
  return Value(static_cast<long double>(AValue));
}
inline std::string Value(float AValue) {
  return Value(static_cast<long double>(AValue));
}
template <std::integral T>
std::string Value(T AValue) {
  return std::to_string(AValue);
}

// The number followed by its hexadecimal digits at the type's width: "10 (0x0A)".
std::string Hex(uint64_t AValue, int AWidth, std::string ADecimal);
template <std::integral T>
std::string Hex(T AValue) {
  using U = std::make_unsigned_t<T>;
  return Hex(static_cast<uint64_t>(static_cast<U>(AValue)), static_cast<int>(sizeof(T) * 2), std::to_string(AValue));
}
template <std::integral T>
std::string Value(T AValue, bool AIncludeHex) {
  return AIncludeHex ? Hex(AValue) : Value(AValue);
}

std::string CurrencyValue(double AValue);
std::string DateTimeValue(double AValue);
std::string EnumName(TUlvexEnumNames ANames, int AValue);

// Sixteen bytes a row behind their offset; at most kMaxData bytes.
std::string HexDump(const void* APointer, int64_t ASize);
// At most kMaxData bytes of the file; AFound says whether it could be opened.
std::string ReadFileData(std::string_view AFileName, bool& AFound);
// The stream's bytes from its start, at most kMaxData; its position is left as it was.
std::string ReadStreamData(TStream& AStream);

std::string ObjectText(const TLogObject& AInstance);
std::string StringsText(const TStringList* AStrings);
std::string MemoryStatisticText();
std::string SystemText(const TLogBackend& ABackend);
std::string ExceptionText(const std::exception& AException);

} // namespace logtext
} // namespace quil
