#pragma once
// The message codes of failed validation checks.

#include <cstdint>

namespace quil {

inline constexpr std::int32_t VALIDATION_ERROR_MANDATORY = 1;
inline constexpr std::int32_t VALIDATION_ERROR_MAX_LENGTH = 2;
inline constexpr std::int32_t VALIDATION_ERROR_MIN_LENGTH = 3;
inline constexpr std::int32_t VALIDATION_ERROR_IN_RANGE = 4;
inline constexpr std::int32_t VALIDATION_ERROR_NOT_ALLOWED_SUBSTRING = 5;

} // namespace quil
