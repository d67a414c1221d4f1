#pragma once
// Which loaded file holds an address.

#include <string>

namespace quil::platform {

// The path of the program or shared library that holds AAddress; empty when none does.
std::string ModulePathOfAddress(const void* AAddress);

} // namespace quil::platform
