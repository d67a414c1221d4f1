/*
 * Moves amounts between the raw scaled count and doubles, whole numbers and text. FromRaw is
 * reached only after the range has been checked, so an amount that does not fit raises or is
 * refused. TryStrToCurr does the parsing, and StrToCurr turns its refusal into an exception.
 */
#include "platform/rtl/Currency.h"

#include <cmath>
#include <limits>

namespace quil {

TCurrency TCurrency::FromDouble(double AAmount) {
  // Under the default rounding mode a tie goes to the even count. NaN and infinity pass through
  // here and fail the test below, which must precede the cast.
  const double scaled = std::nearbyint(AAmount * Scale);
  // 2^63 is the first double outside the range
  if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
    throw EConvertError::CreateFmt("{} is not a valid Currency", FloatToStr(AAmount));
  return FromRaw(static_cast<std::int64_t>(scaled));
}

TCurrency TCurrency::FromInt64(std::int64_t AAmount) {
  std::int64_t raw;
  if (__builtin_mul_overflow(AAmount, Scale, &raw))
    throw EConvertError::CreateFmt("{} is not a valid Currency", AAmount);
  return FromRaw(raw);
}

std::int64_t TCurrency::Round() const noexcept {
  std::int64_t q = FRaw / Scale;
  const std::int64_t r = FRaw % Scale;
  const std::int64_t a = r < 0 ? -r : r;
  // The remainder decides, and a tie moves only an odd quotient: raw 25000 stays 2, 35000 becomes
  // 4, -35000 becomes -4.
  if (a > Scale / 2 || (a == Scale / 2 && (q & 1) != 0))
    q += r < 0 ? -1 : 1;
  return q;
}

std::string TCurrency::ToString(const TFormatSettings& ASettings) const {
  // unsigned, so that the smallest value has a magnitude
  const bool negative = FRaw < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(FRaw) : static_cast<std::uint64_t>(FRaw);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / Scale);
  std::uint64_t fraction = magnitude % Scale;
  if (fraction != 0) {
    // Adding Scale keeps the leading zeros: 500 becomes "10500", then "0500", and trimming leaves
    // "05". The fraction is not zero, so the trimming stops at a digit.
    std::string digits = std::to_string(fraction + Scale).substr(1);
    while (digits.back() == '0')
      digits.pop_back();
    text += ASettings.DecimalSeparator;
    text += digits;
  }
  return text;
}

bool TryStrToCurr(std::string_view S, TCurrency& AValue, const TFormatSettings& ASettings) noexcept {
  std::size_t i = 0, n = S.size();
  while (i < n && static_cast<unsigned char>(S[i]) <= ' ')
    ++i;
  while (n > i && static_cast<unsigned char>(S[n - 1]) <= ' ')
    --n;
  bool negative = false;
  if (i < n && (S[i] == '-' || S[i] == '+'))
    negative = S[i++] == '-';
  // accumulate the negative magnitude, which reaches the smallest value
  std::int64_t raw = 0;
  int digits = 0, decimals = -1;
  for (; i < n; ++i) {
    const char c = S[i];
    if (c == ASettings.DecimalSeparator && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9')
      return false;
    // A fifth decimal is refused even when it is a zero.
    if (decimals >= 0 && ++decimals > 4)
      return false;
    if (__builtin_mul_overflow(raw, 10, &raw) || __builtin_sub_overflow(raw, c - '0', &raw))
      return false;
    ++digits;
  }
  // Refuses blank text, a lone sign and a lone separator, while "5." and ".5" pass.
  if (digits == 0)
    return false;
  // Pads to four decimals: "12.5" arrives as -125 with one decimal, and three steps make it
  // -125000.
  for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d)
    if (__builtin_mul_overflow(raw, 10, &raw))
      return false;
  if (!negative) {
    // The smallest value has no positive counterpart, so negating it would overflow.
    if (raw == std::numeric_limits<std::int64_t>::min())
      return false;
    raw = -raw;
  }
  AValue = TCurrency::FromRaw(raw);
  return true;
}

TCurrency StrToCurr(std::string_view S, const TFormatSettings& ASettings) {
  TCurrency value;
  if (!TryStrToCurr(S, value, ASettings))
    throw EConvertError::CreateFmt("'{}' is not a valid floating point value", S);
  return value;
}

} // namespace quil
