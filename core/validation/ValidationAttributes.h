#pragma once
// Property attributes that state the checks a value must pass:
//
//   QUIL_PROPERTY(std::string, Caption, {}, Mapping{}, Mandatory{}, MaxLength{255}, NotAllowedSubString{"\\"});
//
// A failed check fills the result with vtError, its code and a message naming the rule.
// Checks never raise.

#include <concepts>
#include <cstdint>
#include <string>

#include "core/validation/TypedValue.h"
#include "core/validation/ValidationErrorCodes.h"
#include "core/validation/ValidationResult.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

class CustomValidationAttribute : public TCustomAttribute {
public:
  // Resets AValidationResult, then answers whether AValue passes, filling it on failure.
  virtual bool IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const = 0;
};

// Not empty: a text with something besides blanks, a date-time other than "no date", an
// assigned variant or object, an array with elements. Other numbers always pass.
class MandatoryAttribute : public CustomValidationAttribute {
public:
  bool IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const override;
};

// Lengths count UTF-16 code units, as the stored texts do.
class MaxLengthAttribute : public CustomValidationAttribute {
public:
  explicit MaxLengthAttribute(std::int32_t AMaxLength) : FMaxLength(AMaxLength) {}
  std::int32_t GetMaxLength() const noexcept { return FMaxLength; }
  bool IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const override;

private:
  std::int32_t FMaxLength;
};

class MinLengthAttribute : public CustomValidationAttribute {
public:
  explicit MinLengthAttribute(std::int32_t AMinLength) : FMinLength(AMinLength) {}
  std::int32_t GetMinLength() const noexcept { return FMinLength; }
  bool IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const override;

private:
  std::int32_t FMinLength;
};

// Start and end inclusive: integer bounds compare ordinals, floating-point and date-time
// bounds compare numbers; a value of another kind fails.
class InRangeAttribute : public CustomValidationAttribute {
public:
  template <std::integral I>
  InRangeAttribute(I AStart, I AEnd) : FStart(TTypedValue::Ordinal(AStart)), FEnd(TTypedValue::Ordinal(AEnd)) {}
  template <std::floating_point F>
  InRangeAttribute(F AStart, F AEnd) : FStart(TTypedValue::Float(AStart)), FEnd(TTypedValue::Float(AEnd)) {}
  // Date-times: InRangeAttribute(TTypedValue::DateTime(a), TTypedValue::DateTime(b)).
  InRangeAttribute(TTypedValue AStart, TTypedValue AEnd) : FStart(std::move(AStart)), FEnd(std::move(AEnd)) {}
  const TTypedValue& GetStart() const noexcept { return FStart; }
  const TTypedValue& GetEnd() const noexcept { return FEnd; }
  bool IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const override;

private:
  TTypedValue FStart;
  TTypedValue FEnd;
};

// The text must not contain the substring (letters compared with regard to case).
class NotAllowedSubStringAttribute : public CustomValidationAttribute {
public:
  explicit NotAllowedSubStringAttribute(std::string ANotAllowedSubString)
      : FNotAllowedSubString(std::move(ANotAllowedSubString)) {}
  const std::string& GetNotAllowedSubString() const noexcept { return FNotAllowedSubString; }
  bool IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const override;

private:
  std::string FNotAllowedSubString;
};

// Marks the display field of a help-desk record; it checks nothing, so every value passes.
class HDDisplayFieldAttribute : public CustomValidationAttribute {
public:
  explicit HDDisplayFieldAttribute(std::string AFieldID) : FFieldID(std::move(AFieldID)) {}
  const std::string& GetFieldID() const noexcept { return FFieldID; }
  bool IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const override;

private:
  std::string FFieldID;
};

using Mandatory = MandatoryAttribute;
using MaxLength = MaxLengthAttribute;
using MinLength = MinLengthAttribute;
using InRange = InRangeAttribute;
using NotAllowedSubString = NotAllowedSubStringAttribute;
using HDDisplayField = HDDisplayFieldAttribute;

} // namespace quil
