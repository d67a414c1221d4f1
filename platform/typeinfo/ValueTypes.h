#pragma once
// Currency and Variant as property types. A currency property is a float of kind
// ftCurrency: its ordinal is the fixed-point count of ten-thousandths, its float the amount.
// A variant property reads and writes as text (VarToStr; a text written becomes a text).

#include "platform/rtl/Currency.h"
#include "platform/rtl/Variant.h"
#include "platform/typeinfo/Record.h"

namespace quil {

const TTypeInfo& VariantTypeInfo();

namespace rec {
template <>
struct TypeInfoTraits<TCurrency> {
  static const TTypeInfo& Get() { return FloatTypeInfo(TFloatType::ftCurrency); }
};
template <>
struct TypeInfoTraits<TVariant> {
  static const TTypeInfo& Get() { return VariantTypeInfo(); }
};

template <>
struct TValueCodec<TCurrency> {
  static constexpr bool Custom = true;
  static std::int64_t ToOrdinal(TCurrency AValue) noexcept { return AValue.Raw(); }
  static TCurrency FromOrdinal(std::int64_t AValue) noexcept { return TCurrency::FromRaw(AValue); }
  static double ToFloat(TCurrency AValue) noexcept { return AValue.ToDouble(); }
  static TCurrency FromFloat(double AValue) { return TCurrency::FromDouble(AValue); }
  static std::string ToString(TCurrency AValue) { return CurrToStr(AValue); }
  static TCurrency FromString(const std::string& AValue) { return StrToCurr(AValue); }
};

template <>
struct TValueCodec<TVariant> {
  static constexpr bool Custom = true;
  static std::int64_t ToOrdinal(const TVariant& AValue) { return AValue.AsInt64(); }
  static TVariant FromOrdinal(std::int64_t AValue) { return TVariant(AValue); }
  static double ToFloat(const TVariant& AValue) { return AValue.AsDouble(); }
  static TVariant FromFloat(double AValue) { return TVariant(AValue); }
  static std::string ToString(const TVariant& AValue) { return VarToStr(AValue); }
  static TVariant FromString(const std::string& AValue) { return TVariant(AValue); }
};
} // namespace rec

} // namespace quil
