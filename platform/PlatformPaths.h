#pragma once
// Where the platform keeps its state. Tests point all of these at temporary folders.

#include <filesystem>

namespace quil::platform {

// QUIL_RUN, default /run/quil: sockets, locks, status files.
std::filesystem::path RunDir();
// QUIL_DATA, default /var/lib/quil: common application data.
std::filesystem::path DataDir();
// QUIL_REGISTRY, default /var/lib/quil/registry.db: the registry store.
std::filesystem::path RegistryPath();
// The folder of the running program: the agent folder.
std::filesystem::path ProgramDir();
// The full path of the running program.
std::filesystem::path ProgramPath();

} // namespace quil::platform
