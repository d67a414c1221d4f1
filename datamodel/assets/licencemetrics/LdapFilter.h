#pragma once
// The directory's filter syntax (string representation of search filters): a strict check,
// and the escaping of a value that is to stand in a filter.

#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(ELdapFilterError, EArgumentException);

// Whether the text is exactly one well-formed filter "(...)": brackets balanced and never
// closing below the outer one, attribute descriptions and operators as the syntax has them,
// and every "(", ")", "\" and NUL inside a value escaped as "\" with two hexadecimal digits
// ("*" only where a substring or presence filter takes it). Nesting is limited to 64 levels.
bool IsWellFormedLdapFilter(std::string_view AFilter) noexcept;

// The value with "*", "(", ")", "\" and NUL escaped, to be placed in a filter as a literal.
std::string EscapeLdapFilterValue(std::string_view AValue);

// APrefix (an open "(&..." with its restriction) + the filter + ")": a filter must be one
// well-formed filter, or become one in brackets; an empty one adds nothing; anything else gives
// ELdapFilterError, so no text can close the restriction early.
std::string RestrictedLdapFilter(std::string_view APrefix, const std::string& AFilter);

} // namespace quil
