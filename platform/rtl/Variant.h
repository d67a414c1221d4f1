#pragma once
// Variant: a value of one of a few simple types, or unassigned, or null. Conversions between
// them follow the run time's rules; one that cannot be made raises EVariantTypeCastError.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EVariantError, Exception);
QUIL_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);

enum class TVarType : std::uint8_t {
  varEmpty,
  varNull,
  varBoolean,
  varInt64,
  varDouble,
  varCurrency,
  varDate,
  varString
};

class TVariant {
public:
  struct TNull {
    bool operator==(const TNull&) const = default;
  };
  struct TDate {
    TDateTime Value;
    bool operator==(const TDate&) const = default;
  };

  TVariant() noexcept = default;
  TVariant(bool AValue) : FValue(AValue) {}                     // NOLINT
  TVariant(int AValue) : FValue(std::int64_t{AValue}) {}        // NOLINT
  TVariant(std::int64_t AValue) : FValue(AValue) {}             // NOLINT
  TVariant(double AValue) : FValue(AValue) {}                   // NOLINT
  TVariant(TCurrency AValue) : FValue(AValue) {}                // NOLINT
  TVariant(std::string AValue) : FValue(std::move(AValue)) {}   // NOLINT
  TVariant(const char* AValue) : FValue(std::string(AValue)) {} // NOLINT
  static TVariant Null() { return TVariant(TNull{}); }
  static TVariant FromDateTime(TDateTime AValue) { return TVariant(TDate{AValue}); }

  TVarType VarType() const noexcept { return static_cast<TVarType>(FValue.index()); }
  bool IsEmpty() const noexcept { return VarType() == TVarType::varEmpty; }
  bool IsNull() const noexcept { return VarType() == TVarType::varNull; }
  // Unassigned or null.
  bool IsEmptyOrNull() const noexcept { return IsEmpty() || IsNull(); }
  bool IsNumeric() const noexcept;

  // Unassigned converts to false, 0 and ""; null converts to nothing but raises.
  bool AsBoolean() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  TCurrency AsCurrency() const;
  TDateTime AsDateTime() const;
  std::string AsString() const;

  // Same type and same value.
  bool operator==(const TVariant&) const = default;

private:
  explicit TVariant(TNull AValue) : FValue(AValue) {}
  explicit TVariant(TDate AValue) : FValue(AValue) {}
  [[noreturn]] void CastError(TVarType ATarget) const;

  std::variant<std::monostate, TNull, bool, std::int64_t, double, TCurrency, TDate, std::string> FValue;
};

// The run time's type name: "Empty", "Null", "Boolean", "Int64", "Double", "Currency", "Date",
// "UnicodeString".
std::string_view VarTypeName(TVarType AType) noexcept;
// "" for unassigned and null, otherwise the value as text.
std::string VarToStr(const TVariant& AValue);
// Unassigned equals unassigned, null equals null; otherwise both are compared as numbers
// when both are numbers (texts that read as numbers included), else as texts.
bool VarSameValue(const TVariant& A, const TVariant& B);

} // namespace quil
