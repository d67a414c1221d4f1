#pragma once
// Memory sizes as one value type: a non-negative amount with a power-of-1024 unit, convertible
// to bytes and to other units, printable and parseable. Every conversion checks that the
// result fits 64 bits and raises EConvertError when it does not.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TMemoryUnit, std::uint8_t, muByte, muKiB, muMiB, muGiB, muTiB);
using TMemoryUnits = EnumSet<TMemoryUnit>;
QUIL_ENUM(TMemoryValueRange, std::uint8_t, mvrInt32, mvrInt64);

// 1024 to the power of the unit's ordinal.
std::int64_t MemoryUnitFactor(TMemoryUnit AUnit) noexcept;
// "Byte", "KiB", "MiB", "GiB", "TiB".
const std::string& MemoryUnitToStr(TMemoryUnit AUnit) noexcept;
// The text without surrounding blanks compared with the unit texts ignoring case.
bool TryStrToMemoryUnit(std::string_view AText, TMemoryUnit& AUnit) noexcept;

struct TMemoryValue {
  std::int64_t Value = 0;
  TMemoryUnit Unit = TMemoryUnit::muByte;

  // Refuses negative amounts.
  static TMemoryValue Create(std::int64_t AValue, TMemoryUnit AUnit);
  // A byte count.
  static TMemoryValue FromBytes(std::int64_t ABytes) { return Create(ABytes, TMemoryUnit::muByte); }

  std::int64_t ToByte() const;
  // To a larger unit the remainder is dropped.
  TMemoryValue ToUnit(TMemoryUnit ATarget) const;
  // The largest unit, not smaller than its own, that holds the amount without remainder.
  TMemoryValue ToBestFit() const;
  // "512 MiB".
  std::string ToString() const;

  // "4 GiB", "4GiB", "4 g i b", "4096": a whole number and an optional unit; blanks inside
  // the unit are dropped, case is ignored.
  static TMemoryValue Parse(std::string_view AText);
  // Parse, or ADefault for any failure.
  static TMemoryValue ParseDef(std::string_view AText, TMemoryValue ADefault) noexcept;

  bool operator==(const TMemoryValue&) const = default;
};

// AMin is 0; AMax the largest amount in AUnit whose conversion to ABaseUnit fits the range
// (0 when AUnit is smaller than ABaseUnit).
void CalculateMemoryValueRange(TMemoryUnit AUnit, TMemoryValueRange ARange, std::int64_t& AMin, std::int64_t& AMax,
                               TMemoryUnit ABaseUnit = TMemoryUnit::muByte);

// The memory text typed into a memory field, in kilobytes: a number with "," or "." as the
// decimal separator and an optional "kb", "mb", "gb" or "tb" (any case). The amount is
// multiplied before it is truncated, so "1.5 GB" is 1572864. Unreadable numbers give 0;
// negative amounts and results beyond 64 bits raise EConvertError.
std::int64_t MemoryTextToKiloBytes(std::string_view AText);

} // namespace quil
