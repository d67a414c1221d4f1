#pragma once
// Setter policies beyond Direct and IgnoreCase, written among a property's attributes:
//
//   QUIL_PROPERTY(TDateTime, LastSend, NoDateTime, AsDateTime, NoDateAtOrBelowZero, SameDay, Mapping{});
//   QUIL_PROPERTY(std::string, Caption, {}, Trimmed, Mapping{});
//
// Adjusting policies change the value before it is compared with the stored one; comparing
// policies decide what counts as the same value (then nothing is stored or marked).

#include <string>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/typeinfo/Record.h"

namespace quil {

namespace rec {
// A date at or below 0 is stored as the empty date.
struct TNoDateAtOrBelowZeroTag : TPolicyTag {
  static void Adjust(double& AValue) noexcept {
    if (AValue <= 0)
      AValue = NoDateTime;
  }
};
// Values on the same day count as the same.
struct TSameDayTag : TPolicyTag {
  static bool Same(double A, double B) noexcept { return SameDate(A, B); }
};
// Blanks and control characters around a text are dropped.
struct TTrimmedTag : TPolicyTag {
  static void Adjust(std::string& AValue) { AValue = Trim(AValue); }
};
} // namespace rec

inline constexpr rec::TNoDateAtOrBelowZeroTag NoDateAtOrBelowZero{};
inline constexpr rec::TSameDayTag SameDay{};
inline constexpr rec::TTrimmedTag Trimmed{};

} // namespace quil
