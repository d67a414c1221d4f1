#pragma once
// Identifiers in the GUID form derived from any text. The digest is taken over the
// Windows-1252 bytes of the text, so the identifiers agree with those the platform's other
// programs compute.

#include <string>
#include <string_view>

namespace quil {

// The MD5 digest of the text's Windows-1252 bytes as 32 upper-case hexadecimal digits;
// characters the code page lacks are digested as "?".
std::string MD5Hash(std::string_view AText);
// "{" 8 "-" 4 "-" 4 "-" 4 "-" last 12 "}" of the characters as they are; meant for 32 digits.
std::string HashToGuid(std::string_view AText);
// HashToGuid(MD5Hash(AText)).
std::string GetHashGUID(std::string_view AText);

} // namespace quil
