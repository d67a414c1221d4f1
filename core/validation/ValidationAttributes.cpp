/*
 * Carries out the checks that validation attributes put on property values. An IsValid first
 * replaces the caller's result with a fresh valid one, then tests the value and, if the rule is
 * broken, hands code and message to Fail. The attributes hold only their limits and are not
 * changed by a check, so one instance can serve many values.
 */
#include "core/validation/ValidationAttributes.h"

#include <fmt/format.h>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"

namespace quil {

namespace {

// Answers false so that a check can fill the result and return in one statement.
bool Fail(TValidationResult& AResult, std::int32_t ACode, std::string AMessage) {
  AResult.ValidationType = TValidationType::vtError;
  AResult.MessageCode = ACode;
  AResult.ValidationMessage = std::move(AMessage);
  return false;
}

// Wider than TTypedValue::IsEmpty: a text of blanks, NoDateTime and an array of length 0 count as
// empty too. The ordinal 0 does not.
bool IsEmptyValue(const TTypedValue& AValue) {
  switch (AValue.Kind()) {
  case TTypedValueKind::tvString:
    return Trim(AValue.AsString()).empty();
  case TTypedValueKind::tvDateTime:
    return AValue.AsExtended() == static_cast<long double>(NoDateTime);
  case TTypedValueKind::tvArray:
    return AValue.ArrayLength() == 0;
  default:
    return AValue.IsEmpty();
  }
}

// Measures the text form, so numbers have a length as well: the ordinal 1234 counts 4. Kinds
// without a text form count 0, and a character outside the Basic Multilingual Plane counts 2.
std::int64_t TextLength(const TTypedValue& AValue) {
  return static_cast<std::int64_t>(Utf16Length(AValue.ToString()));
}

} // namespace

bool MandatoryAttribute::IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const {
  AValidationResult = TValidationResult::Create();
  if (IsEmptyValue(AValue))
    return Fail(AValidationResult, VALIDATION_ERROR_MANDATORY, "A value is required.");
  return true;
}

bool MaxLengthAttribute::IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const {
  AValidationResult = TValidationResult::Create();
  // The limit itself passes: with 255, a length of 255 is accepted and 256 fails.
  if (TextLength(AValue) > FMaxLength)
    return Fail(AValidationResult, VALIDATION_ERROR_MAX_LENGTH,
                fmt::format("The text must not be longer than {} characters.", FMaxLength));
  return true;
}

bool MinLengthAttribute::IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const {
  AValidationResult = TValidationResult::Create();
  // A null or empty value has length 0 and so fails against any positive minimum.
  if (TextLength(AValue) < FMinLength)
    return Fail(AValidationResult, VALIDATION_ERROR_MIN_LENGTH,
                fmt::format("The text must be at least {} characters long.", FMinLength));
  return true;
}

bool InRangeAttribute::IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const {
  AValidationResult = TValidationResult::Create();
  bool inRange = false;
  // The kind of the start bound alone picks the comparison. With ordinal bounds 1 and 10, the
  // ordinal 10 passes, 11 fails, and the float 5.0 fails because it is not an ordinal.
  if (FStart.IsOrdinal()) {
    inRange = AValue.IsOrdinal() && FStart.AsInt64() <= AValue.AsInt64() && AValue.AsInt64() <= FEnd.AsInt64();
  } else if (FStart.IsFloat()) {
    // Floating-point bounds also accept ordinals: 2 lies between 0.5 and 2.5. A NaN fails, as its
    // comparisons are false.
    inRange = (AValue.IsOrdinal() || AValue.IsFloat()) && FStart.AsExtended() <= AValue.AsExtended() &&
              AValue.AsExtended() <= FEnd.AsExtended();
  }
  if (!inRange)
    return Fail(AValidationResult, VALIDATION_ERROR_IN_RANGE,
                fmt::format("The value must lie between {} and {}.", FStart.ToString(), FEnd.ToString()));
  return true;
}

bool NotAllowedSubStringAttribute::IsValid(const TTypedValue& AValue, TValidationResult& AValidationResult) const {
  AValidationResult = TValidationResult::Create();
  // An empty substring is found in every text, so without the first test such an attribute would
  // reject all values.
  if (!FNotAllowedSubString.empty() && AValue.ToString().find(FNotAllowedSubString) != std::string::npos)
    return Fail(AValidationResult, VALIDATION_ERROR_NOT_ALLOWED_SUBSTRING,
                fmt::format("The text must not contain \"{}\".", FNotAllowedSubString));
  return true;
}

bool HDDisplayFieldAttribute::IsValid(const TTypedValue&, TValidationResult& AValidationResult) const {
  AValidationResult = TValidationResult::Create();
  return true;
}

std::string MergeValidationMessages(std::span<const TValidationResult> AResults) {
  std::string result;
  for (std::size_t i = 0; i < AResults.size(); ++i) {
    // The separator goes only between entries: "A" and "B" give "A\r\nB", and no results give an
    // empty text. A result without a message still gets its separator.
    if (i > 0)
      result += "\r\n";
    result += AResults[i].ValidationMessage;
  }
  return result;
}

} // namespace quil
