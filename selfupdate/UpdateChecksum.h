#pragma once
// The sum update files are checked against: the MD5 of the whole file as 32 lower-case
// hexadecimal digits.

#include <string>

namespace quil {

// Empty when the file cannot be read.
std::string FileMD5Hex(const std::string& AFileName);
// The file exists and its sum equals AExpected ignoring case; a blank expected sum matches nothing.
bool FileMatchesMD5(const std::string& AFileName, const std::string& AExpected);

} // namespace quil
