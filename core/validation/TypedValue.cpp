/*
 * Builds values tagged with a kind and reads them back by that kind. A factory sets the kind and
 * the one data field that belongs to it; the other fields keep their defaults. OfProperty chooses
 * the factory from the property's type information, and IsEmpty, AsExtended and ToString later
 * branch on the stored kind.
 */
#include "core/validation/TypedValue.h"

#include <fmt/format.h>

#include "platform/rtl/SysUtils.h"

namespace quil {

TTypedValue TTypedValue::Float(double AValue) {
  TTypedValue v(TTypedValueKind::tvFloat);
  v.FFloat = AValue;
  return v;
}

// Uses the same field as Float; only the kind tells a date from a plain number, which decides how
// ToString writes it.
TTypedValue TTypedValue::DateTime(TDateTime AValue) {
  TTypedValue v(TTypedValueKind::tvDateTime);
  v.FFloat = AValue;
  return v;
}

TTypedValue TTypedValue::String(std::string AValue) {
  TTypedValue v(TTypedValueKind::tvString);
  v.FText = std::move(AValue);
  return v;
}

TTypedValue TTypedValue::NullVariant() {
  return TTypedValue(TTypedValueKind::tvVariant);
}

TTypedValue TTypedValue::Array(std::size_t ALength) {
  TTypedValue v(TTypedValueKind::tvArray);
  // Only the length is kept, not the elements.
  v.FLength = ALength;
  return v;
}

TTypedValue TTypedValue::Object(const void* AInstance) {
  TTypedValue v(TTypedValueKind::tvObject);
  // The pointer is borrowed: the value does not own the object, and IsEmpty merely tests it for
  // null.
  v.FObject = AInstance;
  return v;
}

namespace {

// The type is passed apart from the property so that a nullable can call this again with its
// underlying type and still read the same property.
TTypedValue OfType(const TTypeInfo& AType, const TPropertyInfo& AProperty, const TObject& AInstance) {
  switch (AType.Kind()) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64:
  case TTypeKind::tkBoolean:
  case TTypeKind::tkEnumeration:
    return TTypedValue::Ordinal(AProperty.GetOrdinal(AInstance));
  case TTypeKind::tkSet:
    // A set travels as its bits in an ordinal, so IsEmpty answers false even when no element is in
    // it.
    return TTypedValue::Ordinal(AProperty.GetSetBits(AInstance));
  case TTypeKind::tkFloat: {
    const auto type = static_cast<const TFloatInfo&>(AType).FloatType();
    const double value = AProperty.GetFloat(AInstance);
    const bool isDate = type == TFloatType::ftDateTime || type == TFloatType::ftDate || type == TFloatType::ftTime;
    return isDate ? TTypedValue::DateTime(value) : TTypedValue::Float(value);
  }
  case TTypeKind::tkString:
    return TTypedValue::String(AProperty.GetString(AInstance));
  case TTypeKind::tkNullable:
    // Must come before the underlying value is read; otherwise a null would pass for an ordinary
    // value. A nullable integer holding 5 goes on to become Ordinal 5.
    if (AProperty.IsNull(AInstance))
      return TTypedValue::NullVariant();
    return OfType(static_cast<const TNullableInfo&>(AType).UnderlyingType(), AProperty, AInstance);
  case TTypeKind::tkClass:
    return TTypedValue::Object(AProperty.GetObject(AInstance));
  case TTypeKind::tkList:
  case TTypeKind::tkStrings:
  case TTypeKind::tkStream:
    // Only the reference is taken, so a check can tell whether there is a list or stream but not
    // what it contains.
    return TTypedValue::Object(AProperty.Accessor().GetReference(AInstance));
  default:
    return {};
  }
}

} // namespace

TTypedValue TTypedValue::OfProperty(const TPropertyInfo& AProperty, const TObject& AInstance) {
  return OfType(AProperty.PropertyType(), AProperty, AInstance);
}

bool TTypedValue::IsEmpty() const noexcept {
  switch (FKind) {
  case TTypedValueKind::tvEmpty:
  case TTypedValueKind::tvVariant:
    return true;
  case TTypedValueKind::tvObject:
    return FObject == nullptr;
  default:
    return false;
  }
}

long double TTypedValue::AsExtended() const noexcept {
  // Kinds that hold no number give 0, the default of the floating-point field.
  return IsOrdinal() ? static_cast<long double>(FOrdinal) : static_cast<long double>(FFloat);
}

std::string TTypedValue::ToString() const {
  switch (FKind) {
  case TTypedValueKind::tvString:
    return FText;
  case TTypedValueKind::tvOrdinal:
    return IntToStr(FOrdinal);
  case TTypedValueKind::tvFloat:
    return FloatToStr(FFloat);
  case TTypedValueKind::tvDateTime: {
    int y, m, d, h, n, s, z;
    // The milliseconds in z are decoded because the call returns them, but the text stops at whole
    // seconds.
    DecodeDateTime(FFloat, y, m, d, h, n, s, z);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", y, m, d, h, n, s);
  }
  default:
    return {};
  }
}

} // namespace quil
