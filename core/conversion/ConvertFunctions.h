#pragma once
// Small conversions between the textual forms that inventory data, WMI and the management
// server use: IPv4 addresses dotted and zero-filled, base-2 digits, Boolean texts, set
// values, WMI time stamps, locale names and path segments.

#include "platform/rtl/DateUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

class TStringList;

// ---- IPv4 texts ---------------------------------------------------------------------------

// "192.168.1.20" -> "192168001020": four decimal parts of 0 to 255, each padded to three
// digits. AResult is written only on success.
bool TryConvertDottedDecimalIP(std::string_view AText, std::string& AResult);
// The zero-filled form, or the text unchanged (with an error logged) when it is no address.
std::string ConvertDottedDecimalIP(std::string_view AText);
// "192168001020 010000000001" -> "192.168.1.20, 10.0.0.1"; parts separated by blanks or
// commas, parts that are not 12 characters or hold a "." are kept as they are.
std::string ConvertZeroFilledIP(std::string_view AText);
// The first address of a quoted, comma-separated list in zero-filled form.
std::string TranslateIP(std::string_view AText);

// ---- Digits, Booleans, sets ---------------------------------------------------------------

// The first ACount characters as a base-2 number, most significant first; only "1" counts.
std::int32_t BinToInt(std::string_view ADigits, int ACount);
// Bits AHighBit down to 0 of AValue as "1" and "0" (AHighBit + 1 characters).
std::string IntToBin(std::int32_t AValue, int AHighBit);

// Clears AList and adds the non-empty segments of APath between delimiters, in order.
void ParsePath(std::string_view APath, TStringList& AList, char ADelimiter);

constexpr int BoolToInt(bool AValue) noexcept {
  return AValue ? 1 : 0;
}
constexpr char16_t BoolToChar(bool AValue) noexcept {
  return AValue ? u'1' : u'0';
}
constexpr char BoolToAnsiChar(bool AValue) noexcept {
  return AValue ? '1' : '0';
}

// A set value in its stored bytes. The storage size is that of the set type: 1, 2 or 4 bytes;
// any other size reads as 0 and writes nothing.
std::int32_t SetToInt(std::size_t ASetSize, const void* ASetValue) noexcept;
void IntToSet(std::size_t ASetSize, std::int32_t AValue, void* ASetValue) noexcept;

// The text read as hexadecimal digits (no prefix); raises EConvertError when it is none.
std::int64_t HexToInt64(std::string_view AText);

// ---- WMI times ----------------------------------------------------------------------------

// 100-nanosecond intervals since 1601-01-01 00:00 UTC.
inline constexpr std::int64_t WMIIntervalsPerSecond = 10000000;
inline constexpr std::int64_t WMIDaysBefore1899 = 109205;

// AKeepUTC false converts the result to local time.
TDateTime WMIIntTimeToDateTime(std::int64_t AValue, bool AKeepUTC);
// Decimal text; a text that is no integer reads as 0.
TDateTime WMIIntTimeStringToDateTime(std::string_view AText, bool AKeepUTC);
// Hexadecimal text; raises EConvertError when it is none.
TDateTime WMIHexTimeStringToDateTime(std::string_view AText, bool AKeepUTC);
// AFromLocalTime true takes the date-time as local time. Note the opposite sense of the flag
// of the functions above. A date-time outside the range of the count gives 0.
std::int64_t WMIDateTimeToWMIIntTime(TDateTime AValue, bool AFromLocalTime);
// A WMI date-time text ("yyyymmddHHMMSS.mmmmmmsUUU") as local date-time; raises
// EConvertError for a text of another form.
TDateTime WmiDateTimeToTDateTime(std::string_view AValue);

// ---- Other texts --------------------------------------------------------------------------

// The text read with the process's date and time formats and "." for decimals; -1.0 when it
// is no date-time.
TDateTime GetReadableDateTime(std::string_view AText);
// 1 for true, 0 for false, -1 for anything else: "true"/"false" in any case or a number.
int ConvertTextBoolValue(std::string_view AText);
// 1 and 0 for the integers 1 and 0, -1 for anything else.
int ConvertNumberBoolValue(std::string_view AText);
// The locale information of ALCType for the locale ALocale (a Windows locale ID), trimmed;
// empty when there is none.
std::string ConvertLanguageIdToString(std::uint32_t ALocale, std::uint32_t ALCType);

} // namespace quil
