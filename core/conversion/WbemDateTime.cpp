/*
 * Converts a time stamp between the 25-character WMI text, a pair of microseconds and UTC offset,
 * and TDateTime. The pair is the hub: the setters fill it, the getters compute from it. The
 * microseconds count the clock time as written, so the offset is subtracted only where UTC is
 * asked for. Both setters check their input before they write a field, so a refused value leaves
 * the object as it was.
 */
#include "core/conversion/WbemDateTime.h"

#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <fmt/format.h>

namespace quil {

namespace {

constexpr std::int64_t MicrosPerMilli = 1000;
constexpr std::int64_t MicrosPerMinute = 60 * 1000 * MicrosPerMilli;
constexpr std::size_t ValueLength = 25;

[[noreturn]] void RaiseInvalid(std::string_view AValue) {
  throw EConvertError(fmt::format("\"{}\" is not a valid WMI date-time", AValue));
}

// The decimal digits at AFrom, or -1 when one of them is no digit.
int DigitsAt(std::string_view AText, std::size_t AFrom, std::size_t ACount) {
  // There is no bounds check: the caller must have made sure that AFrom + ACount lies within the
  // text.
  int value = 0;
  for (std::size_t i = AFrom; i < AFrom + ACount; ++i) {
    const char c = AText[i];
    if (c < '0' || c > '9')
      return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Rounds towards minus infinity, so that times before 1899-12-30 split correctly.
std::int64_t FloorDiv(std::int64_t A, std::int64_t B) {
  const std::int64_t q = A / B;
  // C++ division truncates towards zero, so -1 / 1000 gives 0; the correction makes it -1, which
  // leaves a remainder of 999 instead of -1.
  return (A % B != 0 && (A < 0) != (B < 0)) ? q - 1 : q;
}

std::int64_t MinutesBetweenLocalAndUtc(TDateTime ALocal) {
  // The difference is a fraction of a day: one hour ahead of UTC is 1/24, times MinsPerDay 60.
  // Rounding removes the floating-point error that truncation could turn into 59.
  return static_cast<std::int64_t>(std::llround((ALocal - LocalToUtc(ALocal)) * MinsPerDay));
}

} // namespace

void TSWbemDateTime::SetValue(std::string_view AValue) {
  if (AValue.size() != ValueLength || AValue[14] != '.' || (AValue[21] != '+' && AValue[21] != '-'))
    RaiseInvalid(AValue);
  const int year = DigitsAt(AValue, 0, 4), month = DigitsAt(AValue, 4, 2), day = DigitsAt(AValue, 6, 2),
            hour = DigitsAt(AValue, 8, 2), minute = DigitsAt(AValue, 10, 2), second = DigitsAt(AValue, 12, 2),
            micros = DigitsAt(AValue, 15, 6), offset = DigitsAt(AValue, 22, 3);
  TDateTime date = 0;
  TDateTime time = 0;
  // A bad digit in a date or time field arrives as -1 and is left to the two encoders to refuse;
  // the fraction and the offset pass through neither, so they are tested here.
  if (micros < 0 || offset < 0 || !TryEncodeDate(year, month, day, date) ||
      !TryEncodeTime(hour, minute, second, 0, time))
    RaiseInvalid(AValue);
  FMicroseconds = DateTimeToMSecs(date + time) * MicrosPerMilli + micros;
  FUtcOffsetMinutes = AValue[21] == '-' ? -offset : offset;
}

std::string TSWbemDateTime::GetValue() const {
  const std::int64_t millis = FloorDiv(FMicroseconds, MicrosPerMilli);
  const auto micros = static_cast<int>(FMicroseconds - millis * MicrosPerMilli);
  int year, month, day, hour, minute, second, milli;
  DecodeDateTime(MSecsToDateTime(millis), year, month, day, hour, minute, second, milli);
  // The fraction is put together from both parts: 123 milliseconds and 456 microseconds print as
  // 123456. A zero offset prints as "+000", even if it was read as "-000".
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}.{:06}{}{:03}", year, month, day, hour, minute, second,
                     milli * 1000 + micros, FUtcOffsetMinutes < 0 ? '-' : '+', std::abs(FUtcOffsetMinutes));
}

TDateTime TSWbemDateTime::GetVarDate(bool AIsLocal) const {
  const std::int64_t utcMicros = FMicroseconds - FUtcOffsetMinutes * MicrosPerMinute;
  // Adding half a millisecond before the floor rounds to the nearest one: 1500 microseconds become
  // 2 milliseconds, 1499 become 1.
  const TDateTime utc = MSecsToDateTime(FloorDiv(utcMicros + MicrosPerMilli / 2, MicrosPerMilli));
  return AIsLocal ? UtcToLocal(utc) : utc;
}

void TSWbemDateTime::SetVarDate(TDateTime AValue, bool AIsLocal) {
  // NaN compares false with both limits, so it needs the isfinite test.
  if (!std::isfinite(AValue) || AValue < MinDateTime || AValue > MaxDateTime)
    throw EConvertError(fmt::format("{} is not a valid date-time", FloatToStr(AValue)));
  FUtcOffsetMinutes = AIsLocal ? static_cast<int>(MinutesBetweenLocalAndUtc(AValue)) : 0;
  FMicroseconds = DateTimeToMSecs(AValue) * MicrosPerMilli;
}

} // namespace quil
