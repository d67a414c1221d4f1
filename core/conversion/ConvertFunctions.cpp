/*
 * Converts values between their text, bit and numeric forms, mostly as free functions that keep no
 * state. Malformed input is answered in different ways: some functions return a fallback such as
 * the input text, 0 or -1, some log an error as well, and the hexadecimal and WMI text readers
 * raise. The WMI functions funnel into one calculation between interval counts and day-based
 * date-times, with UTC as the common middle form.
 */
#include "core/conversion/ConvertFunctions.h"

#include "core/conversion/LocaleInfo.h"
#include "core/conversion/TextParts.h"
#include "core/conversion/WbemDateTime.h"
#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <vector>

namespace quil {

using textparts::Split;

namespace {

bool TryDecimalUpTo(std::string_view AText, int AMax, int& AValue) {
  return textparts::TryDecimal(AText, std::string_view::npos, 0, AMax, AValue);
}

} // namespace

// ---- IPv4 texts ---------------------------------------------------------------------------

bool TryConvertDottedDecimalIP(std::string_view AText, std::string& AResult) {
  if (AText.empty())
    return false;
  const auto parts = Split(AText, '.');
  if (parts.size() != 4)
    return false;
  int octets[4];
  for (std::size_t i = 0; i < 4; ++i)
    if (!TryDecimalUpTo(parts[i], 255, octets[i]))
      return false;
  AResult = fmt::format("{:03}{:03}{:03}{:03}", octets[0], octets[1], octets[2], octets[3]);
  return true;
}

std::string ConvertDottedDecimalIP(std::string_view AText) {
  // Starts as the input, because a failed conversion leaves the result untouched. Empty text comes
  // back empty without a log entry.
  std::string result(AText);
  if (!AText.empty() && !TryConvertDottedDecimalIP(AText, result))
    UlvexLogger()->LogError("Could not convert dotted decimal IP \"%s\"", AText);
  return result;
}

std::string ConvertZeroFilledIP(std::string_view AText) {
  std::string prepared = Trim(AText);
  // Blanks become commas so that one split handles both separators. "a, b" then holds an empty
  // part between two commas, which the loop skips.
  for (char& c : prepared)
    if (c == ' ')
      c = ',';
  std::string result;
  for (const std::string_view rawPart : Split(prepared, ',')) {
    const std::string part = Trim(rawPart);
    if (part.empty())
      continue;
    if (!result.empty())
      result += ", ";
    if (part.size() != 12 || part.find('.') != std::string::npos) {
      result += part;
      continue;
    }
    int groups[4];
    for (std::size_t i = 0; i < 4; ++i) {
      if (!TryDecimalUpTo(std::string_view(part).substr(i * 3, 3), 999, groups[i])) {
        auto log = UlvexLogger();
        log->LogString("IP to convert", part);
        log->LogException(EConvertError(fmt::format("'{}' is not a valid integer value", part.substr(i * 3, 3))), "");
        log->LogError("Could not convert dotted decimal IP");
        // One unreadable group gives up the whole list: the answer is the trimmed input with
        // commas for blanks, not the parts converted so far.
        return prepared;
      }
    }
    // Printing the groups as numbers drops the zero padding: 010000000001 gives 10.0.0.1.
    result += fmt::format("{}.{}.{}.{}", groups[0], groups[1], groups[2], groups[3]);
  }
  return result;
}

std::string TranslateIP(std::string_view AText) {
  std::string text;
  for (const char c : AText)
    if (c != '"')
      text += c;
  if (const std::size_t comma = text.find(','); comma != std::string::npos)
    text.resize(comma);
  return ConvertDottedDecimalIP(text);
}

// ---- Digits, Booleans, sets ---------------------------------------------------------------

std::int32_t BinToInt(std::string_view ADigits, int ACount) {
  const std::size_t count = ACount <= 0 ? 0 : std::min<std::size_t>(ACount, ADigits.size());
  // Unsigned, so that shifting into the top bit is well defined: 32 ones come out as -1, and "101"
  // as 5. Beyond 32 digits the leading ones are shifted out.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value = (value << 1) | (ADigits[i] == '1' ? 1u : 0u);
  return static_cast<std::int32_t>(value);
}

std::string IntToBin(std::int32_t AValue, int AHighBit) {
  std::string result;
  if (AHighBit < 0)
    return result;
  const auto value = static_cast<std::uint32_t>(AValue);
  result.reserve(static_cast<std::size_t>(AHighBit) + 1);
  // Positions above 31 print "0" without shifting, since a shift by 32 or more is undefined. Value
  // 5 with high bit 3 gives "0101".
  for (int bit = AHighBit; bit >= 0; --bit)
    result += bit < 32 && ((value >> bit) & 1u) != 0 ? '1' : '0';
  return result;
}

void ParsePath(std::string_view APath, TStringList& AList, char ADelimiter) {
  AList.Clear();
  if (Trim(APath).empty())
    return;
  // The blank check above guarantees a first character here.
  if (APath.front() == ADelimiter)
    APath.remove_prefix(1);
  for (const std::string_view segment : Split(APath, ADelimiter))
    if (!segment.empty())
      AList.Add(std::string(segment));
}

// One- and two-byte sets are zero-extended and never negative; a four-byte set with its top bit in
// use reads as a negative number. Copying by memcpy puts no alignment demand on the address.
std::int32_t SetToInt(std::size_t ASetSize, const void* ASetValue) noexcept {
  switch (ASetSize) {
  case 1: {
    std::uint8_t v;
    std::memcpy(&v, ASetValue, 1);
    return v;
  }
  case 2: {
    std::uint16_t v;
    std::memcpy(&v, ASetValue, 2);
    return v;
  }
  case 4: {
    std::int32_t v;
    std::memcpy(&v, ASetValue, 4);
    return v;
  }
  default:
    return 0;
  }
}

void IntToSet(std::size_t ASetSize, std::int32_t AValue, void* ASetValue) noexcept {
  const auto bits = static_cast<std::uint32_t>(AValue);
  switch (ASetSize) {
  case 1: {
    // Higher bits are dropped: 0x1FF stores 0xFF in a one-byte set.
    const auto v = static_cast<std::uint8_t>(bits);
    std::memcpy(ASetValue, &v, 1);
    break;
  }
  case 2: {
    const auto v = static_cast<std::uint16_t>(bits);
    std::memcpy(ASetValue, &v, 2);
    break;
  }
  case 4:
    std::memcpy(ASetValue, &bits, 4);
    break;
  default:
    break;
  }
}

std::int64_t HexToInt64(std::string_view AText) {
  // "$" is the run time's prefix for hexadecimal numbers, so the caller's text must come without
  // one.
  std::string text = "$";
  text += AText;
  return StrToInt64(text);
}

// ---- WMI times ----------------------------------------------------------------------------

TDateTime WMIIntTimeToDateTime(std::int64_t AValue, bool AKeepUTC) {
  // Intervals become days, then the origin moves from 1601-01-01 to 1899-12-30, day zero of a
  // date-time. A count of 0 gives -109205.0, and 94353120000000000 gives 0.0.
  const TDateTime utc =
      static_cast<double>(AValue) / SecsPerDay / WMIIntervalsPerSecond - static_cast<double>(WMIDaysBefore1899);
  return AKeepUTC ? utc : UtcToLocal(utc);
}

TDateTime WMIIntTimeStringToDateTime(std::string_view AText, bool AKeepUTC) {
  // The fallback 0 is a valid count, so unreadable text yields the start of 1601 rather than an
  // error.
  return WMIIntTimeToDateTime(StrToInt64Def(AText, 0), AKeepUTC);
}

TDateTime WMIHexTimeStringToDateTime(std::string_view AText, bool AKeepUTC) {
  return WMIIntTimeToDateTime(HexToInt64(AText), AKeepUTC);
}

std::int64_t WMIDateTimeToWMIIntTime(TDateTime AValue, bool AFromLocalTime) {
  const TDateTime utc = AFromLocalTime ? LocalToUtc(AValue) : AValue;
  // Days are shifted to the 1601 origin before scaling, the reverse of the function above. The
  // range check that follows is written as a negation so that NaN, which fails every comparison,
  // also gives 0; its bound lies just below 2^63.
  const double intervals = (static_cast<double>(WMIDaysBefore1899) + utc) * static_cast<double>(SecsPerDay) *
                           static_cast<double>(WMIIntervalsPerSecond);
  // A double beyond the 64-bit range has no truncated value.
  if (!(std::fabs(intervals) < 9.2e18))
    return 0;
  return static_cast<std::int64_t>(intervals);
}

TDateTime WmiDateTimeToTDateTime(std::string_view AValue) {
  TSWbemDateTime wmiDate;
  wmiDate.SetValue(AValue);
  return wmiDate.GetVarDate(true);
}

// ---- Other texts --------------------------------------------------------------------------

TDateTime GetReadableDateTime(std::string_view AText) {
  // The decimal separator is changed in a local copy, which leaves the process's own settings
  // alone.
  TFormatSettings settings = FormatSettings();
  settings.DecimalSeparator = '.';
  TDateTime result = 0;
  return TryStrToDateTime(AText, result, settings) ? result : -1.0;
}

// Three-way answer: test for 1 or 0 explicitly, because the -1 for unreadable text would count as
// true in a condition.
int ConvertTextBoolValue(std::string_view AText) {
  bool value = false;
  if (!TryStrToBool(AText, value))
    return -1;
  return value ? 1 : 0;
}

int ConvertNumberBoolValue(std::string_view AText) {
  int value = 0;
  // Integers other than 0 and 1 are refused too, so "2" gives -1.
  if (!TryStrToInt(AText, value) || (value != 0 && value != 1))
    return -1;
  return value;
}

std::string ConvertLanguageIdToString(std::uint32_t ALocale, std::uint32_t ALCType) {
  const auto info = GetLocaleInfo(ALocale, ALCType);
  return info ? Trim(*info) : std::string();
}

} // namespace quil
