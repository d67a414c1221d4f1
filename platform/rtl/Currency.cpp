#include "platform/rtl/Currency.h"

#include <cmath>
#include <limits>

namespace quil {

TCurrency TCurrency::FromDouble(double AAmount) {
  const double LScaled = std::nearbyint(AAmount * Scale);
  // 2^63 is the first double outside the range
  if (!std::isfinite(LScaled) || LScaled >= 9223372036854775808.0 || LScaled < -9223372036854775808.0)
    throw EConvertError::CreateFmt("{} is not a valid Currency", FloatToStr(AAmount));
  return FromRaw(static_cast<std::int64_t>(LScaled));
}

TCurrency TCurrency::FromInt64(std::int64_t AAmount) {
  std::int64_t LRaw;
  if (__builtin_mul_overflow(AAmount, Scale, &LRaw))
    throw EConvertError::CreateFmt("{} is not a valid Currency", AAmount);
  return FromRaw(LRaw);
}

std::int64_t TCurrency::Round() const noexcept {
  std::int64_t q = FRaw / Scale;
  const std::int64_t r = FRaw % Scale;
  const std::int64_t a = r < 0 ? -r : r;
  if (a > Scale / 2 || (a == Scale / 2 && (q & 1) != 0)) q += r < 0 ? -1 : 1;
  return q;
}

std::string TCurrency::ToString(const TFormatSettings& ASettings) const {
  // unsigned, so that the smallest value has a magnitude
  const bool LNegative = FRaw < 0;
  const std::uint64_t LMagnitude = LNegative ? 0 - static_cast<std::uint64_t>(FRaw) : static_cast<std::uint64_t>(FRaw);
  std::string LText = LNegative ? "-" : "";
  LText += std::to_string(LMagnitude / Scale);
  std::uint64_t LFraction = LMagnitude % Scale;
  if (LFraction != 0) {
    std::string LDigits = std::to_string(LFraction + Scale).substr(1);
    while (LDigits.back() == '0') LDigits.pop_back();
    LText += ASettings.DecimalSeparator;
    LText += LDigits;
  }
  return LText;
}

bool TryStrToCurr(std::string_view S, TCurrency& AValue, const TFormatSettings& ASettings) noexcept {
  std::size_t i = 0, n = S.size();
  while (i < n && static_cast<unsigned char>(S[i]) <= ' ') ++i;
  while (n > i && static_cast<unsigned char>(S[n - 1]) <= ' ') --n;
  bool LNegative = false;
  if (i < n && (S[i] == '-' || S[i] == '+')) LNegative = S[i++] == '-';
  // accumulate the negative magnitude, which reaches the smallest value
  std::int64_t LRaw = 0;
  int LDigits = 0, LDecimals = -1;
  for (; i < n; ++i) {
    const char c = S[i];
    if (c == ASettings.DecimalSeparator && LDecimals < 0) {
      LDecimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (LDecimals >= 0 && ++LDecimals > 4) return false;
    if (__builtin_mul_overflow(LRaw, 10, &LRaw) || __builtin_sub_overflow(LRaw, c - '0', &LRaw)) return false;
    ++LDigits;
  }
  if (LDigits == 0) return false;
  for (int d = LDecimals < 0 ? 0 : LDecimals; d < 4; ++d)
    if (__builtin_mul_overflow(LRaw, 10, &LRaw)) return false;
  if (!LNegative) {
    if (LRaw == std::numeric_limits<std::int64_t>::min()) return false;
    LRaw = -LRaw;
  }
  AValue = TCurrency::FromRaw(LRaw);
  return true;
}

TCurrency StrToCurr(std::string_view S, const TFormatSettings& ASettings) {
  TCurrency LValue;
  if (!TryStrToCurr(S, LValue, ASettings))
    throw EConvertError::CreateFmt("'{}' is not a valid floating point value", S);
  return LValue;
}

} // namespace quil
