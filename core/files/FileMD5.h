#pragma once
// The MD5 digest (RFC 1321) of a whole file, the sum update files and settings are checked by.

#include <string>

namespace quil {

// 32 lower-case hexadecimal digits. Raises EFOpenError when the file cannot be opened and
// EStreamError when it cannot be read to its end, so a failure never reads as a sum.
std::string FileMD5Hex(const std::string& AFileName);

} // namespace quil
