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

// The per-run setup folder's name starts so.
inline constexpr const char* kSetupFolderPrefix = "DOQUILCLTINST";

// A new folder of a fresh name (mode 0700, by mkdtemp) in AParent, which must be a folder that
// only its owner (root or this user) may change, or one with the sticky bit; AParent is made
// (mode 0700) when missing, and ACreatedParent then says so. Empty, with the reason logged,
// when that cannot be had.
std::filesystem::path MakePrivateSetupFolder(const std::filesystem::path& AParent, bool& ACreatedParent);
// Deletes the setup folder securely, and its parent when this run made it and it is empty.
void RemoveSetupFolder(const std::filesystem::path& AFolder, bool ACreatedParent);

} // namespace quil::launcher
