#pragma once
// The outcome of one validation check, and the validators that produce them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/typeinfo/EnumSet.h"

namespace quil {

class TObject;
class TBulkModificationSelection;

QUIL_ENUM(TValidationType, std::uint8_t, vtValid, vtInformation, vtWarning, vtError);

struct TValidationResult {
  TValidationType ValidationType = TValidationType::vtValid;
  std::int32_t MessageCode = 0;
  std::string ValidationMessage;

  // Valid, code 0, no message.
  static TValidationResult Create() { return {}; }
};

// The messages of the results in order, joined by carriage return and line feed.
std::string MergeValidationMessages(std::span<const TValidationResult> AResults);

class IObjectValidator {
public:
  static constexpr std::string_view IID = "{3CB496A8-5F45-4BBC-99CD-A7C2F12CED94}";
  virtual ~IObjectValidator() = default;
  virtual std::vector<TValidationResult> IsValid(const TObject& AObject) = 0;
};

class IObjectValidatorBulkModification {
public:
  static constexpr std::string_view IID = "{EF762FD4-8C9A-4DA6-B268-84793C7F1CBB}";
  virtual ~IObjectValidatorBulkModification() = default;
  virtual std::vector<TValidationResult> IsValid(const TObject& AObject, bool AIsBulkModeActive,
                                                 std::span<TBulkModificationSelection* const> AActiveSelections) = 0;
};

class INameValidator {
public:
  static constexpr std::string_view IID = "{E76ECD1B-706F-4119-8D81-1EF73BFFC633}";
  virtual ~INameValidator() = default;
  virtual bool IsNameValid(const std::string& AName) = 0;
};

} // namespace quil
