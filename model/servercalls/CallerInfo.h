#pragma once
// Which program of the platform the code runs in.

#include <string_view>

namespace quil {

// True inside the management server's program.
bool IsQuilServer();
// True when the program file's name without folder and extension is "QuilServer", ignoring case.
bool IsQuilServerProgram(std::string_view AProgramPath);

} // namespace quil
