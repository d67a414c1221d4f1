#pragma once
// Two text checks.

#include <string_view>

namespace quil {

// True when nothing but spaces and control characters is left after trimming.
bool IsEmptyStr(std::string_view AText) noexcept;
// True for an empty or blank text, or a plausible mail address of at most 254 characters;
// linear in the text's length.
bool IsValidEmail(std::string_view AText);

} // namespace quil
