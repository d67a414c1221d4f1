/*
 * Converts sets between bit masks, integers and identifier texts. Each public function first
 * passes the type through CheckSetType, which raises for other kinds. Identifier input goes
 * through IncludeIdentifier, which skips unknown names, while integer input goes through
 * OrdValueToSet, which raises for element types too large for 64 bits.
 */
#include "core/serialization/UlvexCoreTypeInfo.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {
std::string_view TrimmedIdentifier(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.remove_suffix(1);
  return s;
}

void CheckOrdinals(const TSetInfo& ASet) {
  if (ASet.ElementType().MaxValue() > 63)
    throw ENotSupportedException("Enum ord value is to high, cant fit into int64");
}

std::uint64_t IncludeIdentifier(std::uint64_t ABits, std::string_view AText, const TSetInfo& ASet) {
  // Ordinals from 64 up are skipped like unknown names, because shifting a 64-bit value that far
  // is undefined.
  if (auto o = ASet.ElementType().OrdinalOf(TrimmedIdentifier(AText)); o && *o < 64)
    ABits |= std::uint64_t{1} << *o;
  return ABits;
}
} // namespace

const TSetInfo& CheckSetType(const TTypeInfo& AType) {
  if (AType.Kind() != TTypeKind::tkSet)
    throw EConvertError::CreateFmt("{} is not a set", AType.Name());
  return static_cast<const TSetInfo&>(AType);
}

std::uint64_t StringToSet(std::string_view AText, const TTypeInfo& ASetType) {
  const auto& set = CheckSetType(ASetType);
  std::int64_t bits;
  // Integers are tried first, so "5" gives the bits of ordinals 0 and 2 and never reaches the name
  // lookup.
  if (TryStrToInt64(AText, bits))
    return OrdValueToSet(bits, set);
  if (AText.size() > 1 && AText.front() == '[' && AText.back() == ']')
    AText = AText.substr(1, AText.size() - 2);
  std::uint64_t result = 0;
  while (true) {
    const auto comma = AText.find(',');
    // Without a comma, substr takes the whole rest, so the last identifier is included before the
    // loop ends.
    result = IncludeIdentifier(result, AText.substr(0, comma), set);
    if (comma == std::string_view::npos)
      break;
    AText.remove_prefix(comma + 1);
  }
  return result;
}

std::uint64_t StringsToSet(const std::vector<std::string>& ATexts, const TTypeInfo& ASetType) {
  const auto& set = CheckSetType(ASetType);
  std::uint64_t result = 0;
  for (const auto& t : ATexts)
    result = IncludeIdentifier(result, t, set);
  return result;
}

std::vector<std::string> SetToStringArray(std::uint64_t AValue, const TTypeInfo& ASetType) {
  const auto& set = CheckSetType(ASetType);
  std::vector<std::string> result;
  // Members above ordinal 63 have no bit, so they are left out here instead of raising.
  const int max = std::min(set.ElementType().MaxValue(), 63);
  for (int i = 0; i <= max; ++i)
    if ((AValue >> i) & 1u)
      result.push_back(set.ElementType().NameOf(i));
  return result;
}

std::uint64_t OrdValueToSet(std::int64_t AValue, const TTypeInfo& ASetType) {
  const auto& set = CheckSetType(ASetType);
  CheckOrdinals(set);
  const int n = set.ElementType().Count();
  // Drops bits beyond the element count: with 3 elements the mask is 7, so 13 becomes 5 and -1
  // becomes 7. A count of 64 needs its own case, as the shift would be undefined.
  const std::uint64_t mask = n >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1);
  return static_cast<std::uint64_t>(AValue) & mask;
}

std::int64_t SetToOrdValue(std::uint64_t AValue, const TTypeInfo& ASetType) {
  CheckOrdinals(CheckSetType(ASetType));
  // No mask is applied here, and a set holding ordinal 63 comes out negative.
  return static_cast<std::int64_t>(AValue);
}

} // namespace quil
