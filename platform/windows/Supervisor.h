#pragma once
// The supervisor of a service: QuilServiceSupervisor --service <Name> --report-fd <n> --
// <program> [arguments...]. It leaves the caller's session and process tree, starts the
// program in a session of its own with default signals and no inherited descriptors, tells
// the caller on the report descriptor "OK <pid>" or "ERR <Windows code>", stays the program's
// parent and records in QUIL_RUN/<Name>.supervisor how it ended.

#include <string>
#include <vector>

namespace quil::platform {

// Runs the supervisor with the arguments after the program name; answers the exit code of
// the process that called it (the supervisor itself goes on in a child).
int RunServiceSupervisor(const std::vector<std::string>& AArgs);

} // namespace quil::platform
