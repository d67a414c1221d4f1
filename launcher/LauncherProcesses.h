#pragma once
// The programs the launcher runs as root, and the private folder it sets the agent up in.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quil::launcher {

// A regular file that root owns and neither its group nor others may change, in a folder of
// the same kind: what root may run or install from. The reason is logged when it is not.
bool IsTrustedProgram(const std::filesystem::path& AProgram);

// Runs AArgs[0] with the arguments AArgs[1...] and waits at most ATimeout for it to end,
// ending it after that ("Terminating %s"). The exit code; none when it could not start
// ("Failed to start process") or had to be ended.
std::optional<int> RunAndWait(const std::vector<std::string>& AArgs, std::chrono::milliseconds ATimeout);

// A new folder (mode 0700) below AParent, which must be a folder that only this process's
// user may enter or change and no link (made so when missing); AParent must itself lie in a
// folder that others cannot rename it in. Whatever earlier runs left in AParent is removed
// first, links as themselves. Empty, with the reason logged, when that cannot be had.
std::filesystem::path MakePrivateSetupFolder(const std::filesystem::path& AParent);

} // namespace quil::launcher
