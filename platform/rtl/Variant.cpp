/*
 * Converts a TVariant to each simple type by visiting the alternative it holds, and compares two
 * variants across types. VarType casts the index of that alternative to TVarType, so the
 * enumeration and the alternatives of FValue must keep the same order. In the conversions an
 * unassigned value gives the target's zero or empty value, while null and unreadable texts end in
 * CastError. VarToStr and VarSameValue deal with null before they convert, because the conversions
 * raise on it.
 */
#include "platform/rtl/Variant.h"

#include <cmath>

namespace quil {

namespace {
// Joins several lambdas into one callable, so that std::visit picks the one whose parameter fits
// the held alternative.
template <class... F>
struct TOverload : F... {
  using F::operator()...;
};
template <class... F>
TOverload(F...) -> TOverload<F...>;
} // namespace

std::string_view VarTypeName(TVarType AType) noexcept {
  switch (AType) {
  case TVarType::varEmpty:
    return "Empty";
  case TVarType::varNull:
    return "Null";
  case TVarType::varBoolean:
    return "Boolean";
  case TVarType::varInt64:
    return "Int64";
  case TVarType::varDouble:
    return "Double";
  case TVarType::varCurrency:
    return "Currency";
  case TVarType::varDate:
    return "Date";
  case TVarType::varString:
    return "UnicodeString";
  }
  // Reached only with a value outside the enumeration.
  return "Unknown";
}

// Never returns, which is why the null lambdas below can declare a result type and yet return
// nothing.
void TVariant::CastError(TVarType ATarget) const {
  throw EVariantTypeCastError::CreateFmt("Could not convert variant of type ({}) into type ({})",
                                         VarTypeName(VarType()), VarTypeName(ATarget));
}

bool TVariant::IsNumeric() const noexcept {
  // Boolean counts as numeric, but a date does not, nor does a text that reads as a number.
  const auto t = VarType();
  return t == TVarType::varInt64 || t == TVarType::varDouble || t == TVarType::varCurrency || t == TVarType::varBoolean;
}

bool TVariant::AsBoolean() const {
  return std::visit(TOverload{[](std::monostate) { return false; },
                              [this](TNull) -> bool { CastError(TVarType::varBoolean); }, [](bool v) { return v; },
                              [](std::int64_t v) { return v != 0; }, [](double v) { return v != 0; },
                              [](TCurrency v) { return v.Raw() != 0; }, [](TDate v) { return v.Value != 0; },
                              [this](const std::string& v) {
                                bool b;
                                // b is read only after a successful parse, because CastError
                                // leaves the function otherwise.
                                if (!TryStrToBool(v, b))
                                  CastError(TVarType::varBoolean);
                                return b;
                              }},
                    FValue);
}

std::int64_t TVariant::AsInt64() const {
  auto fromDouble = [this](double v) {
    // Rounds by the current floating-point mode; in the default one halves go to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(v);
    // The upper bound is 2^63 itself, hence >=: the largest Int64 has no exact double.
    // Out-of-range values must be stopped here, since casting them is undefined behaviour.
    if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
      CastError(TVarType::varInt64);
    return static_cast<std::int64_t>(r);
  };
  // True becomes -1, not 1, here as in AsDouble and AsCurrency.
  return std::visit(TOverload{[](std::monostate) -> std::int64_t { return 0; },
                              [this](TNull) -> std::int64_t { CastError(TVarType::varInt64); },
                              [](bool v) -> std::int64_t { return v ? -1 : 0; }, [](std::int64_t v) { return v; },
                              [&](double v) { return fromDouble(v); }, [](TCurrency v) { return v.Round(); },
                              [&](TDate v) { return fromDouble(v.Value); },
                              [&](const std::string& v) {
                                std::int64_t i;
                                // Read as an integer first to keep every digit: 9007199254740993
                                // would lose its last one as a double. Only then is the text tried
                                // as a floating-point number and rounded.
                                if (TryStrToInt64(v, i))
                                  return i;
                                double d;
                                if (!TryStrToFloat(v, d))
                                  CastError(TVarType::varInt64);
                                return fromDouble(d);
                              }},
                    FValue);
}

double TVariant::AsDouble() const {
  // An Int64 beyond 2^53 may be rounded to the nearest double.
  return std::visit(
      TOverload{[](std::monostate) { return 0.0; }, [this](TNull) -> double { CastError(TVarType::varDouble); },
                [](bool v) { return v ? -1.0 : 0.0; }, [](std::int64_t v) { return static_cast<double>(v); },
                [](double v) { return v; }, [](TCurrency v) { return v.ToDouble(); }, [](TDate v) { return v.Value; },
                [this](const std::string& v) {
                  double d;
                  if (!TryStrToFloat(v, d))
                    CastError(TVarType::varDouble);
                  return d;
                }},
      FValue);
}

TCurrency TVariant::AsCurrency() const {
  // An EConvertError raised by a conversion leaves as a cast error, so callers have one type to
  // catch. What CastError throws inside the block is no EConvertError and passes through
  // unchanged.
  try {
    return std::visit(TOverload{[](std::monostate) { return TCurrency(); },
                                [this](TNull) -> TCurrency { CastError(TVarType::varCurrency); },
                                [](bool v) { return TCurrency::FromInt64(v ? -1 : 0); },
                                [](std::int64_t v) { return TCurrency::FromInt64(v); },
                                [](double v) { return TCurrency::FromDouble(v); }, [](TCurrency v) { return v; },
                                [](TDate v) { return TCurrency::FromDouble(v.Value); },
                                [this](const std::string& v) {
                                  TCurrency c;
                                  if (!TryStrToCurr(v, c))
                                    CastError(TVarType::varCurrency);
                                  return c;
                                }},
                      FValue);
  } catch (const EConvertError&) {
    CastError(TVarType::varCurrency);
  }
}

TDateTime TVariant::AsDateTime() const {
  // Numbers are taken as the TDateTime value itself. A boolean raises here, although the other
  // numeric conversions accept it.
  return std::visit(TOverload{[](std::monostate) { return 0.0; },
                              [this](TNull) -> TDateTime { CastError(TVarType::varDate); },
                              [this](bool) -> TDateTime { CastError(TVarType::varDate); },
                              [](std::int64_t v) { return static_cast<double>(v); }, [](double v) { return v; },
                              [](TCurrency v) { return v.ToDouble(); }, [](TDate v) { return v.Value; },
                              [this](const std::string& v) {
                                TDateTime d;
                                if (!TryStrToDateTime(v, d))
                                  CastError(TVarType::varDate);
                                return d;
                              }},
                    FValue);
}

std::string TVariant::AsString() const {
  return std::visit(TOverload{[](std::monostate) { return std::string(); },
                              [this](TNull) -> std::string { CastError(TVarType::varString); },
                              [](bool v) { return BoolToStr(v, true); }, [](std::int64_t v) { return IntToStr(v); },
                              [](double v) { return FloatToStr(v); }, [](TCurrency v) { return CurrToStr(v); },
                              [](TDate v) { return DateTimeToStr(v.Value); }, [](const std::string& v) { return v; }},
                    FValue);
}

std::string VarToStr(const TVariant& AValue) {
  // Only null needs the test; AsString already gives "" for unassigned.
  return AValue.IsNull() ? std::string() : AValue.AsString();
}

bool VarSameValue(const TVariant& A, const TVariant& B) {
  // Unassigned and null are not equal to each other. Settling both here also means that no
  // conversion below meets a null.
  if (A.IsEmpty() || B.IsEmpty())
    return A.IsEmpty() && B.IsEmpty();
  if (A.IsNull() || B.IsNull())
    return A.IsNull() && B.IsNull();
  // Puts the value into d and returns true if it can be compared as a double; a text must read as
  // a number.
  auto number = [](const TVariant& v, double& d) {
    if (v.VarType() == TVarType::varString)
      return TryStrToFloat(v.AsString(), d);
    if (v.VarType() == TVarType::varCurrency)
      return false;
    d = v.AsDouble();
    return true;
  };
  // exact for two currencies, which a double may not hold
  if (A.VarType() == TVarType::varCurrency && B.VarType() == TVarType::varCurrency)
    return A.AsCurrency() == B.AsCurrency();
  // One currency: the other side is converted to currency too, and a value that cannot be
  // converted counts as different instead of raising.
  if (A.VarType() == TVarType::varCurrency || B.VarType() == TVarType::varCurrency) {
    try {
      return A.AsCurrency() == B.AsCurrency();
    } catch (const EVariantError&) {
      return false;
    }
  }
  double a, b;
  // a and b are compared only when both calls have filled them. A boolean counts as -1 or 0, so
  // true equals -1 but not 1.
  if (number(A, a) && number(B, b))
    return a == b;
  // Reached when at least one side is a text that is no number. Case matters here, unlike in
  // SameText.
  return A.AsString() == B.AsString();
}

} // namespace quil
