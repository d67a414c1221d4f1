#include "datamodel/assets/memoryvalue/MemoryValue.h"

#include <array>
#include <cmath>
#include <limits>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
constexpr int Ordinal(TMemoryUnit AUnit) noexcept { return static_cast<int>(AUnit); }
std::int64_t Factor(int AOrdinalDistance) noexcept { return std::int64_t{1} << (10 * AOrdinalDistance); }

[[noreturn]] void RaiseConvert(std::string_view AText, const std::string& AReason) {
  throw EConvertError::CreateFmt("Can not convert {} to MemoryValue: {}", AText, AReason);
}

std::int64_t CheckedMultiply(std::int64_t AValue, std::int64_t AFactor, const TMemoryValue& AWhat) {
  std::int64_t LResult;
  if (__builtin_mul_overflow(AValue, AFactor, &LResult))
    throw EConvertError::CreateFmt("{} does not fit into 64 bits", AWhat.ToString());
  return LResult;
}
} // namespace

std::int64_t MemoryUnitFactor(TMemoryUnit AUnit) noexcept { return Factor(Ordinal(AUnit)); }

const std::string& MemoryUnitToStr(TMemoryUnit AUnit) noexcept {
  static const std::array<std::string, 5> KTexts{"Byte", "KiB", "MiB", "GiB", "TiB"};
  return KTexts[static_cast<std::size_t>(Ordinal(AUnit)) % KTexts.size()];
}

bool TryStrToMemoryUnit(std::string_view AText, TMemoryUnit& AUnit) noexcept {
  const std::string LText = Trim(AText);
  for (int i = 0; i <= Ordinal(TMemoryUnit::muTiB); ++i)
    if (SameText(LText, MemoryUnitToStr(static_cast<TMemoryUnit>(i)))) {
      AUnit = static_cast<TMemoryUnit>(i);
      return true;
    }
  return false;
}

TMemoryValue TMemoryValue::Create(std::int64_t AValue, TMemoryUnit AUnit) {
  if (AValue < 0) throw EConvertError::CreateFmt("{} is not a valid memory amount", AValue);
  return TMemoryValue{AValue, AUnit};
}

std::int64_t TMemoryValue::ToByte() const { return CheckedMultiply(Value, MemoryUnitFactor(Unit), *this); }

TMemoryValue TMemoryValue::ToUnit(TMemoryUnit ATarget) const {
  if (Ordinal(ATarget) > Ordinal(Unit)) return TMemoryValue{Value / Factor(Ordinal(ATarget) - Ordinal(Unit)), ATarget};
  return TMemoryValue{CheckedMultiply(Value, Factor(Ordinal(Unit) - Ordinal(ATarget)), *this), ATarget};
}

TMemoryValue TMemoryValue::ToBestFit() const {
  if (Value <= 0) return *this;
  const std::int64_t LBytes = ToByte();
  for (int u = Ordinal(TMemoryUnit::muTiB); u > Ordinal(Unit); --u)
    if (LBytes % Factor(u) == 0) return ToUnit(static_cast<TMemoryUnit>(u));
  return *this;
}

std::string TMemoryValue::ToString() const { return IntToStr(Value) + " " + MemoryUnitToStr(Unit); }

TMemoryValue TMemoryValue::Parse(std::string_view AText) {
  const std::string LText = Trim(AText);
  std::string LUnitText;
  std::string LNumberText;
  for (std::size_t i = LText.size(); i > 0; --i) {
    const char c = LText[i - 1];
    if (c >= '0' && c <= '9') {
      LNumberText = LText.substr(0, i);
      break;
    }
    if (c != ' ') LUnitText.insert(LUnitText.begin(), c);
  }
  std::int64_t LValue;
  if (!TryStrToInt64(LNumberText, LValue)) RaiseConvert(AText, fmt::format("{} is not a valid Integer", LNumberText));
  if (LValue < 0) RaiseConvert(AText, fmt::format("{} is not a valid memory amount", LNumberText));
  TMemoryUnit LUnit = TMemoryUnit::muByte;
  if (!LUnitText.empty() && !TryStrToMemoryUnit(LUnitText, LUnit))
    RaiseConvert(AText, fmt::format("{} is not a valid MemoryUnit", LUnitText));
  return TMemoryValue{LValue, LUnit};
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
  const std::int64_t LLimit = ARange == TMemoryValueRange::mvrInt32 ? std::numeric_limits<std::int32_t>::max()
                                                                    : std::numeric_limits<std::int64_t>::max();
  AMax = LLimit / Factor(Ordinal(AUnit) - Ordinal(ABaseUnit));
}

std::int64_t MemoryTextToKiloBytes(std::string_view AText) {
  std::string LText(AText);
  if (auto p = LText.find(','); p != std::string::npos) LText[p] = '.';
  double LFactor = 1;
  if (LText.size() >= 2) {
    const std::string LEnd = LowerCase(LText.substr(LText.size() - 2));
    static constexpr std::array<std::pair<const char*, double>, 4> KEndings{
        {{"kb", 1.0}, {"mb", 1024.0}, {"gb", 1048576.0}, {"tb", 1073741824.0}}};
    for (const auto& [LName, LMultiplier] : KEndings)
      if (LEnd == LName) {
        LFactor = LMultiplier;
        LText.resize(LText.size() - 2);
        break;
      }
  }
  double LNumber;
  if (!TryStrToFloat(Trim(LText), LNumber, TFormatSettings{})) return 0;
  if (LNumber < 0) throw EConvertError::CreateFmt("{} is not a valid memory amount", AText);
  const double LKiloBytes = std::trunc(LNumber * LFactor);
  if (!(LKiloBytes < 9223372036854775808.0))
    throw EConvertError::CreateFmt("{} does not fit into 64 bits", AText);
  return static_cast<std::int64_t>(LKiloBytes);
}

} // namespace quil
