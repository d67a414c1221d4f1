#pragma once
// The sum update files are checked against: the MD5 of the whole file as 32 lower-case
// hexadecimal digits.

#include <string>

namespace quil {

// Empty when the file cannot be read.
std::string FileMD5Hex(const std::string& AFileName);
// A sum already taken equals AExpected ignoring case; blank sums match nothing.
bool MD5Matches(const std::string& AActual, const std::string& AExpected);
// The file exists and its sum equals AExpected ignoring case; a blank expected sum matches nothing.
bool FileMatchesMD5(const std::string& AFileName, const std::string& AExpected);

} // namespace quil
