/*
 * Converts between local TDateTime values and ISO 8601 texts. Reading runs through Parse, which
 * moves one position across the text by means of ReadDigits and Expect, refuses at the first
 * mismatch and turns a zoned stamp into local time by way of UTC. Writing decodes the value and
 * gets the zone suffix from BiasAt. Both directions keep to the years 1 to 9999 through
 * InYearRange, and the Try variants turn exceptions into false.
 */
#include "datamodel/assets/reporting/ISO8601Time.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {

[[noreturn]] void RaiseInvalid(std::string_view AText) {
  throw EConvertError::CreateFmt("'{}' is not a valid ISO 8601 date-time", AText);
}

// Reads exactly ACount digits at APos.
bool ReadDigits(std::string_view S, std::size_t& APos, std::size_t ACount, int& AValue) noexcept {
  // Needs APos <= S.size(): the subtraction is unsigned and would wrap to a huge count otherwise.
  if (S.size() - APos < ACount)
    return false;
  int v = 0;
  for (std::size_t i = 0; i < ACount; ++i) {
    const char c = S[APos + i];
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
  }
  // Position and value change only after all digits have passed, so a failed read leaves both as
  // they were.
  APos += ACount;
  AValue = v;
  return true;
}

bool Expect(std::string_view S, std::size_t& APos, char AChar) noexcept {
  if (APos >= S.size() || S[APos] != AChar)
    return false;
  ++APos;
  return true;
}

// Minutes to add to local time to get UTC at that local time.
std::int64_t BiasAt(TDateTime ALocal) {
  // on the millisecond timeline: before 1899-12-30 a larger double is an earlier time of day
  const double delta = static_cast<double>(DateTimeToMSecs(LocalToUtc(ALocal)) - DateTimeToMSecs(ALocal));
  // At 10:30 local and 08:30 UTC the delta is -7200000 ms, giving -120: the sign is the reverse of
  // the "+02:00" in the text.
  return std::llround(delta / 60000.0);
}

bool InYearRange(TDateTime AValue) noexcept {
  int y, m, d;
  // Infinities and NaN are stopped before DecodeDate, and y is read only once decoding has
  // succeeded.
  return std::isfinite(AValue) && DecodeDate(AValue, y, m, d) && y >= 1 && y <= 9999;
}

bool Parse(std::string_view S, TDateTime& AValue) {
  std::size_t p = 0;
  int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
  if (!ReadDigits(S, p, 4, y) || !Expect(S, p, '-') || !ReadDigits(S, p, 2, mo) || !Expect(S, p, '-') ||
      !ReadDigits(S, p, 2, d))
    return false;
  TDateTime date;
  if (!TryEncodeDate(y, mo, d, date))
    return false;
  // A date alone ends here without zone conversion; "2024-07-01Z" fails below because a 'T' must
  // follow.
  if (p == S.size()) {
    AValue = date;
    return true;
  }
  if (!Expect(S, p, 'T') || !ReadDigits(S, p, 2, h) || !Expect(S, p, ':') || !ReadDigits(S, p, 2, mi))
    return false;
  if (p < S.size() && S[p] == ':') {
    ++p;
    if (!ReadDigits(S, p, 2, sec))
      return false;
    if (p < S.size() && S[p] == '.') {
      ++p;
      const std::size_t start = p;
      // milliseconds from the first three digits; further digits are read and dropped
      while (p < S.size() && S[p] >= '0' && S[p] <= '9') {
        // Cuts off rather than rounds: ".1239" gives 123.
        if (p - start < 3)
          ms = ms * 10 + (S[p] - '0');
        ++p;
      }
      if (p == start || p - start > 9)
        return false;
      // Scales short fractions up to milliseconds: ".5" is 5, then 50, then 500.
      for (std::size_t n = p - start; n < 3; ++n)
        ms *= 10;
    }
  }
  // dates before 1899-12-30 keep the time as a positive fraction, which a plain sum breaks
  TDateTime stamp;
  if (!TryEncodeDateTime(y, mo, d, h, mi, sec, ms, stamp))
    return false;
  // Besides accepting local stamps, this guarantees that S[p] below exists.
  if (p == S.size()) {
    AValue = stamp;
    return true;
  }
  int offset = 0;
  if (S[p] == 'Z') {
    ++p;
  } else if (S[p] == '+' || S[p] == '-') {
    const int sign = S[p++] == '-' ? -1 : 1;
    int oh, om;
    // The range tests come last because oh and om have no value until both reads succeed.
    if (!ReadDigits(S, p, 2, oh) || !Expect(S, p, ':') || !ReadDigits(S, p, 2, om) || oh > 23 || om > 59)
      return false;
    offset = sign * (oh * 60 + om);
  } else {
    return false;
  }
  if (p != S.size())
    return false;
  // "10:30+02:00" has offset 120, so 120 minutes are taken off to reach 08:30 UTC before going
  // local.
  const TDateTime local = UtcToLocal(IncMinute(stamp, -offset));
  // the zone may move a stamp at either end out of the years 1 to 9999
  if (!InYearRange(local))
    return false;
  AValue = local;
  return true;
}

} // namespace

std::string DateTimeToXMLTime(TDateTime AValue) {
  int y, mo, d, h, mi, s, ms;
  if (!InYearRange(AValue))
    throw EConvertError::CreateFmt("{} is not a valid date", FloatToStr(AValue));
  DecodeDate(AValue, y, mo, d);
  // Exact midnight cannot be told from a date without time, so it is written as the date alone.
  if (AValue == std::trunc(AValue))
    return fmt::format("{:04d}-{:02d}-{:02d}", y, mo, d);
  DecodeDateTime(AValue, y, mo, d, h, mi, s, ms);
  const std::int64_t bias = BiasAt(AValue);
  if (bias == 0)
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}Z", y, mo, d, h, mi, s, ms);
  // The magnitude is split without its sign: a bias of 330 prints "-05:30", one of -120 prints
  // "+02:00".
  const std::int64_t abs = bias < 0 ? -bias : bias;
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}{}{:02d}:{:02d}", y, mo, d, h, mi, s, ms,
                     bias > 0 ? '-' : '+', abs / 60, abs % 60);
}

TDateTime XMLTimeToDateTime(std::string_view AText) {
  TDateTime value;
  if (!Parse(AText, value))
    RaiseInvalid(AText);
  return value;
}

bool TryXMLTimeToDateTime(std::string_view AText, TDateTime& AValue) noexcept {
  // An exception leaving a noexcept function would end the process, so a throwing conversion is
  // answered as false.
  try {
    return Parse(AText, AValue);
  } catch (...) {
    return false;
  }
}

bool TryDateTimeToXMLTime(TDateTime AValue, std::string& AText) noexcept {
  // Cleared first, so that a failure leaves an empty text and not the caller's old one.
  AText.clear();
  try {
    AText = DateTimeToXMLTime(AValue);
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace quil
