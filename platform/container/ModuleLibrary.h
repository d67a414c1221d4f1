#pragma once
// Module libraries that stay loaded for the process's life: the container holds code of
// theirs (factories, destructors of the objects they made).

#include <filesystem>
#include <string>

namespace quil::platform {

// Loads the library for good (RTLD_NODELETE); null, with the loader's reason in AError, on
// failure. Loading a library already loaded answers the same handle.
void* LoadModuleForProcessLife(const std::filesystem::path& AFileName, std::string& AError);
// An export of a library loaded above; null when it has none.
void* ModuleExport(void* AHandle, const char* AName);

} // namespace quil::platform
