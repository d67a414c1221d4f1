#pragma once
// The supervisor of a service: QuilServiceSupervisor --service <Name> --report-fd <n> --
// <program> [arguments...]. It leaves the caller's session and process tree, starts the
// program in a session of its own with default signals and no inherited descriptors, tells
// the caller on the report descriptor "OK <pid>" or "ERR <Windows code>", stays the program's
// parent and records in QUIL_RUN/<Name>.supervisor how it ended.
//
// The program's standard output and error go to the event log (syslog, tag <Name>), a line a
// record. When the program ends, its status file says "State=stopped". A program that had
// reported running and then ended without being asked to stop is started again (1 s, 2 s, 4 s
// ... at most 30 s later; at the sixth failure in a row, each within a minute of its start,
// the supervisor gives up). No restart follows a stop (SIGTERM or SIGINT to the supervisor,
// which passes it on), exit status 0, a status file that said "stopped" or "stopping", a
// start that never reached running, or the exit statuses of kNoRestartExitCodes.

#include <string>
#include <vector>

namespace quil::platform {

// Exit statuses that say the service's configuration is bad, so starting it again would fail
// the same way: 2 (its service entry) and 3 (no valid client ID).
inline constexpr int kNoRestartExitCodes[] = {2, 3};
inline constexpr int kMaxRestartsInARow = 5;

// Runs the supervisor with the arguments after the program name; answers the exit code of
// the process that called it (the supervisor itself goes on in a child).
int RunServiceSupervisor(const std::vector<std::string>& AArgs);

} // namespace quil::platform
