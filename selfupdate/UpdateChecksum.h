#pragma once
// The sum update files are checked against: the MD5 of the whole file as 32 lower-case
// hexadecimal digits (FileMD5Hex, which raises when the file cannot be read).

#include "core/files/FileMD5.h"

#include <string>

namespace quil {

// A sum already taken equals AExpected ignoring case; blank sums match nothing.
bool MD5Matches(const std::string& AActual, const std::string& AExpected);
// The file exists, can be read, and its sum equals AExpected ignoring case; a blank expected
// sum matches nothing. AActual, when given, gets the sum, or empty when there is none.
bool FileMatchesMD5(const std::string& AFileName, const std::string& AExpected, std::string* AActual = nullptr);

} // namespace quil
