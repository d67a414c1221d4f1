#include "core/serialization/UlvexCoreTypeInfo.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {
std::string_view TrimmedIdentifier(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

void CheckOrdinals(const TSetInfo& ASet) {
  if (ASet.ElementType().MaxValue() > 63)
    throw ENotSupportedException("Enum ord value is to high, cant fit into int64");
}

std::uint64_t IncludeIdentifier(std::uint64_t ABits, std::string_view AText, const TSetInfo& ASet) {
  if (auto o = ASet.ElementType().OrdinalOf(TrimmedIdentifier(AText)); o && *o < 64) ABits |= std::uint64_t{1} << *o;
  return ABits;
}
} // namespace

const TSetInfo& CheckSetType(const TTypeInfo& AType) {
  if (AType.Kind() != TTypeKind::tkSet) throw EConvertError::CreateFmt("{} is not a set", AType.Name());
  return static_cast<const TSetInfo&>(AType);
}

std::uint64_t StringToSet(std::string_view AText, const TTypeInfo& ASetType) {
  const auto& LSet = CheckSetType(ASetType);
  std::int64_t LBits;
  if (TryStrToInt64(AText, LBits)) return OrdValueToSet(LBits, LSet);
  if (AText.size() > 1 && AText.front() == '[' && AText.back() == ']') AText = AText.substr(1, AText.size() - 2);
  std::uint64_t LResult = 0;
  while (true) {
    const auto LComma = AText.find(',');
    LResult = IncludeIdentifier(LResult, AText.substr(0, LComma), LSet);
    if (LComma == std::string_view::npos) break;
    AText.remove_prefix(LComma + 1);
  }
  return LResult;
}

std::uint64_t StringsToSet(const std::vector<std::string>& ATexts, const TTypeInfo& ASetType) {
  const auto& LSet = CheckSetType(ASetType);
  std::uint64_t LResult = 0;
  for (const auto& t : ATexts) LResult = IncludeIdentifier(LResult, t, LSet);
  return LResult;
}

std::vector<std::string> SetToStringArray(std::uint64_t AValue, const TTypeInfo& ASetType) {
  const auto& LSet = CheckSetType(ASetType);
  std::vector<std::string> LResult;
  const int LMax = std::min(LSet.ElementType().MaxValue(), 63);
  for (int i = 0; i <= LMax; ++i)
    if ((AValue >> i) & 1u) LResult.push_back(LSet.ElementType().NameOf(i));
  return LResult;
}

std::uint64_t OrdValueToSet(std::int64_t AValue, const TTypeInfo& ASetType) {
  const auto& LSet = CheckSetType(ASetType);
  CheckOrdinals(LSet);
  const int n = LSet.ElementType().Count();
  const std::uint64_t LMask = n >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1);
  return static_cast<std::uint64_t>(AValue) & LMask;
}

std::int64_t SetToOrdValue(std::uint64_t AValue, const TTypeInfo& ASetType) {
  CheckOrdinals(CheckSetType(ASetType));
  return static_cast<std::int64_t>(AValue);
}

} // namespace quil
