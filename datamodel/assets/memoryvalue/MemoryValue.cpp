/*
 * Converts, prints and parses memory amounts with integer arithmetic, where one step between units
 * is a factor of 1024. The unit's ordinal serves as the exponent, so conversions depend on the
 * enum running from Byte to TiB without gaps. Multiplications go through one overflow check. The
 * kilobyte text function at the end stands apart: it accepts fractions and calculates in floating
 * point.
 */
#include "datamodel/assets/memoryvalue/MemoryValue.h"

#include <array>
#include <cmath>
#include <limits>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
constexpr int Ordinal(TMemoryUnit AUnit) noexcept {
  return static_cast<int>(AUnit);
}
// Ten bits per step, at most 40 for TiB. The distance must not be negative, so callers compare the
// ordinals first.
std::int64_t Factor(int AOrdinalDistance) noexcept {
  return std::int64_t{1} << (10 * AOrdinalDistance);
}

[[noreturn]] void RaiseConvert(std::string_view AText, const std::string& AReason) {
  throw EConvertError::CreateFmt("Can not convert {} to MemoryValue: {}", AText, AReason);
}

std::int64_t CheckedMultiply(std::int64_t AValue, std::int64_t AFactor, const TMemoryValue& AWhat) {
  std::int64_t result;
  // The builtin reports overflow without performing a signed overflow. 8388607 TiB still fits in
  // bytes; 8388608 TiB is 2 to the power of 63 and raises.
  if (__builtin_mul_overflow(AValue, AFactor, &result))
    throw EConvertError::CreateFmt("{} does not fit into 64 bits", AWhat.ToString());
  return result;
}
} // namespace

std::int64_t MemoryUnitFactor(TMemoryUnit AUnit) noexcept {
  return Factor(Ordinal(AUnit));
}

const std::string& MemoryUnitToStr(TMemoryUnit AUnit) noexcept {
  static const std::array<std::string, 5> KTexts{"Byte", "KiB", "MiB", "GiB", "TiB"};
  // The texts stand in enum order; the modulo keeps the index inside the array.
  return KTexts[static_cast<std::size_t>(Ordinal(AUnit)) % KTexts.size()];
}

bool TryStrToMemoryUnit(std::string_view AText, TMemoryUnit& AUnit) noexcept {
  const std::string text = Trim(AText);
  for (int i = 0; i <= Ordinal(TMemoryUnit::muTiB); ++i)
    if (SameText(text, MemoryUnitToStr(static_cast<TMemoryUnit>(i)))) {
      AUnit = static_cast<TMemoryUnit>(i);
      return true;
    }
  return false;
}

TMemoryValue TMemoryValue::Create(std::int64_t AValue, TMemoryUnit AUnit) {
  if (AValue < 0)
    throw EConvertError::CreateFmt("{} is not a valid memory amount", AValue);
  return TMemoryValue{AValue, AUnit};
}

std::int64_t TMemoryValue::ToByte() const {
  return CheckedMultiply(Value, MemoryUnitFactor(Unit), *this);
}

TMemoryValue TMemoryValue::ToUnit(TMemoryUnit ATarget) const {
  // Dividing cannot overflow, so only the way to a smaller unit is checked. 1536 MiB becomes 1
  // GiB.
  if (Ordinal(ATarget) > Ordinal(Unit))
    return TMemoryValue{Value / Factor(Ordinal(ATarget) - Ordinal(Unit)), ATarget};
  return TMemoryValue{CheckedMultiply(Value, Factor(Ordinal(Unit) - Ordinal(ATarget)), *this), ATarget};
}

TMemoryValue TMemoryValue::ToBestFit() const {
  // Zero is divisible by every factor and would otherwise turn into 0 TiB.
  if (Value <= 0)
    return *this;
  const std::int64_t bytes = ToByte();
  // Tries the largest unit first. 2048 MiB is no whole number of TiB but exactly 2 GiB; 1536 MiB
  // fits neither and stays as it is.
  for (int u = Ordinal(TMemoryUnit::muTiB); u > Ordinal(Unit); --u)
    if (bytes % Factor(u) == 0)
      return ToUnit(static_cast<TMemoryUnit>(u));
  return *this;
}

std::string TMemoryValue::ToString() const {
  return IntToStr(Value) + " " + MemoryUnitToStr(Unit);
}

TMemoryValue TMemoryValue::Parse(std::string_view AText) {
  const std::string text = Trim(AText);
  std::string unitText;
  std::string numberText;
  // Walks back from the end to the last digit. Everything up to that digit is the number, so "-4
  // GiB" keeps its sign for the check below and "1.5 GiB" fails as an integer.
  for (std::size_t i = text.size(); i > 0; --i) {
    const char c = text[i - 1];
    if (c >= '0' && c <= '9') {
      numberText = text.substr(0, i);
      break;
    }
    if (c != ' ')
      unitText.insert(unitText.begin(), c);
  }
  std::int64_t value;
  if (!TryStrToInt64(numberText, value))
    RaiseConvert(AText, fmt::format("{} is not a valid Integer", numberText));
  if (value < 0)
    RaiseConvert(AText, fmt::format("{} is not a valid memory amount", numberText));
  TMemoryUnit unit = TMemoryUnit::muByte;
  if (!unitText.empty() && !TryStrToMemoryUnit(unitText, unit))
    RaiseConvert(AText, fmt::format("{} is not a valid MemoryUnit", unitText));
  return TMemoryValue{value, unit};
}

TMemoryValue TMemoryValue::ParseDef(std::string_view AText, TMemoryValue ADefault) noexcept {
  try {
    return Parse(AText);
  } catch (...) {
    return ADefault;
  }
}

void CalculateMemoryValueRange(TMemoryUnit AUnit, TMemoryValueRange ARange, std::int64_t& AMin, std::int64_t& AMax,
                               TMemoryUnit ABaseUnit) {
  AMin = 0;
  if (Ordinal(AUnit) < Ordinal(ABaseUnit)) {
    AMax = 0;
    return;
  }
  const std::int64_t limit = ARange == TMemoryValueRange::mvrInt32 ? std::numeric_limits<std::int32_t>::max()
                                                                   : std::numeric_limits<std::int64_t>::max();
  // Rounds down: for MiB in bytes with mvrInt32, 2147483647 / 1048576 gives 2047.
  AMax = limit / Factor(Ordinal(AUnit) - Ordinal(ABaseUnit));
}

std::int64_t MemoryTextToKiloBytes(std::string_view AText) {
  std::string text(AText);
  if (auto p = text.find(','); p != std::string::npos)
    text[p] = '.';
  double factor = 1;
  // Shorter text has no room for an ending, and the unsigned size() - 2 would wrap around.
  if (text.size() >= 2) {
    const std::string end = LowerCase(text.substr(text.size() - 2));
    static constexpr std::array<std::pair<const char*, double>, 4> KEndings{
        {{"kb", 1.0}, {"mb", 1024.0}, {"gb", 1048576.0}, {"tb", 1073741824.0}}};
    for (const auto& [name, multiplier] : KEndings)
      if (end == name) {
        factor = multiplier;
        text.resize(text.size() - 2);
        break;
      }
  }
  double number;
  if (!TryStrToFloat(Trim(text), number, TFormatSettings{}))
    return 0;
  if (number < 0)
    throw EConvertError::CreateFmt("{} is not a valid memory amount", AText);
  const double kiloBytes = std::trunc(number * factor);
  // The limit is 2 to the power of 63, the first double beyond the 64-bit range. The negated
  // comparison also rejects NaN.
  if (!(kiloBytes < 9223372036854775808.0))
    throw EConvertError::CreateFmt("{} does not fit into 64 bits", AText);
  return static_cast<std::int64_t>(kiloBytes);
}

} // namespace quil
