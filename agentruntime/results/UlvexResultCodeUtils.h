#pragma once
// Texts of the result codes of server calls and agent operations, for logs and users.

#include <string>

namespace quil {

// The code's text, or "Error(<code>)" for a code without one.
std::string ResultCodeMessage(int ACode);

} // namespace quil
