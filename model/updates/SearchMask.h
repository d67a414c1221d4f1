#pragma once
// Wildcard search masks: "*" for any run of characters, "?" for one, letter case ignored,
// matched against the whole text.

#include <string_view>

namespace quil {

bool MatchesSearchMask(std::string_view AText, std::string_view AMask) noexcept;

} // namespace quil
