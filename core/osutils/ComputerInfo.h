#pragma once

#include <string>

namespace quil {

// The SID of the local computer account; empty when it cannot be found. Never raises.
std::string GetComputerSID();

} // namespace quil
