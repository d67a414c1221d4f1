#pragma once
// Conversions between set values and texts or integers. A set value is its bits: bit n
// stands for the member of ordinal n.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/typeinfo/TypeInfo.h"

namespace quil {

// The set type of a description, or EConvertError "%s is not a set".
const TSetInfo& CheckSetType(const TTypeInfo& AType);

// A text that is a 64-bit integer is taken as the raw bits; otherwise identifiers separated
// by "," (optionally enclosed in "[" and "]"), of which those the type lacks are skipped.
std::uint64_t StringToSet(std::string_view AText, const TTypeInfo& ASetType);
std::uint64_t StringsToSet(const std::vector<std::string>& ATexts, const TTypeInfo& ASetType);
// The identifiers of the members, in ascending ordinal order.
std::vector<std::string> SetToStringArray(std::uint64_t AValue, const TTypeInfo& ASetType);
// Both raise ENotSupportedException when the element type has ordinals above 63.
std::uint64_t OrdValueToSet(std::int64_t AValue, const TTypeInfo& ASetType);
std::int64_t SetToOrdValue(std::uint64_t AValue, const TTypeInfo& ASetType);

} // namespace quil
