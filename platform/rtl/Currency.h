#pragma once
// Currency: a fixed-point amount with four decimals, held as a 64-bit count of ten-thousandths.
// Conversions that cannot hold the result raise EConvertError instead of wrapping.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

namespace quil {

class TCurrency {
public:
  static constexpr std::int64_t Scale = 10000;

  constexpr TCurrency() noexcept = default;
  static constexpr TCurrency FromRaw(std::int64_t ARaw) noexcept {
    TCurrency c;
    c.FRaw = ARaw;
    return c;
  }
  // The amount rounded to four decimals, half to even as the run time rounds.
  static TCurrency FromDouble(double AAmount);
  static TCurrency FromInt64(std::int64_t AAmount);

  constexpr std::int64_t Raw() const noexcept { return FRaw; }
  double ToDouble() const noexcept { return static_cast<double>(FRaw) / Scale; }
  // Rounded to a whole amount, half to even.
  std::int64_t Round() const noexcept;
  // The shortest decimal text: "12.5", "-3", "0.0001".
  std::string ToString(const TFormatSettings& ASettings = FormatSettings()) const;

  constexpr auto operator<=>(const TCurrency&) const noexcept = default;

private:
  std::int64_t FRaw = 0;
};

// Blanks around the text, a sign, digits with at most four decimals after the settings'
// separator; nothing else.
bool TryStrToCurr(std::string_view S, TCurrency& AValue, const TFormatSettings& ASettings = FormatSettings()) noexcept;
TCurrency StrToCurr(std::string_view S, const TFormatSettings& ASettings = FormatSettings());
inline std::string CurrToStr(TCurrency AValue, const TFormatSettings& ASettings = FormatSettings()) {
  return AValue.ToString(ASettings);
}

} // namespace quil
