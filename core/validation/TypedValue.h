#pragma once
// A value together with the kind of its type, as validation attributes see the value of a
// property.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/rtl/DateUtils.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

enum class TTypedValueKind : std::uint8_t {
  tvEmpty,   // no value at all
  tvOrdinal, // integers, Booleans, enumerations, sets
  tvFloat,
  tvDateTime, // a TDateTime (also a date or a time)
  tvString,
  tvVariant, // a variant that may be null or unassigned
  tvArray,
  tvObject, // an object or an interface, possibly none
};

class TTypedValue {
public:
  TTypedValue() = default;
  template <class I>
  requires std::is_integral_v<I>
  static TTypedValue Ordinal(I AValue) {
    TTypedValue v(TTypedValueKind::tvOrdinal);
    v.FOrdinal = static_cast<std::int64_t>(AValue);
    return v;
  }
  static TTypedValue Float(double AValue);
  static TTypedValue DateTime(TDateTime AValue);
  static TTypedValue String(std::string AValue);
  // A variant without a value: null or unassigned.
  static TTypedValue NullVariant();
  static TTypedValue Array(std::size_t ALength);
  static TTypedValue Object(const void* AInstance);
  // The current value of a property of AInstance; a nullable without a value is a null variant.
  static TTypedValue OfProperty(const TPropertyInfo& AProperty, const TObject& AInstance);

  TTypedValueKind Kind() const noexcept { return FKind; }
  bool IsOrdinal() const noexcept { return FKind == TTypedValueKind::tvOrdinal; }
  bool IsFloat() const noexcept { return FKind == TTypedValueKind::tvFloat || FKind == TTypedValueKind::tvDateTime; }
  // No value: empty, a null variant or no object. Numbers, texts and arrays are never empty here.
  bool IsEmpty() const noexcept;
  std::int64_t AsInt64() const noexcept { return FOrdinal; }
  // Ordinals and floating-point values as a number.
  long double AsExtended() const noexcept;
  const std::string& AsString() const noexcept { return FText; }
  std::size_t ArrayLength() const noexcept { return FLength; }
  // The value's text form: the text itself, numbers as the run time writes them, date-times
  // as "yyyy-mm-dd hh:nn:ss"; empty for other kinds.
  std::string ToString() const;

private:
  explicit TTypedValue(TTypedValueKind AKind) : FKind(AKind) {}

  TTypedValueKind FKind = TTypedValueKind::tvEmpty;
  std::int64_t FOrdinal = 0;
  double FFloat = 0;
  std::string FText;
  std::size_t FLength = 0;
  const void* FObject = nullptr;
};

} // namespace quil
