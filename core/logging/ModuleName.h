#pragma once
// Which program or library holds a piece of code, as the logging names it.

#include <string>
#include <string_view>

namespace quil {

// Room for a module's file name; longer names are cut.
inline constexpr size_t kModuleNameCapacity = 260;

// The file name, without folder, of the module that contains AAddress, with A-Z in lower case.
// Writes into ABuffer and allocates nothing; keeps errno. Empty when no module holds it.
std::string_view ModuleFileNameLower(const void* AAddress, char (&ABuffer)[kModuleNameCapacity]) noexcept;
std::string ModuleFileNameLower(const void* AAddress);
// The running program's file name with A-Z in lower case.
const std::string& ProgramFileNameLower();

} // namespace quil
