#pragma once
// Starting a program that outlives its starter: the service stops itself through what it
// starts here, so the child must not share its session, process group, signals or descriptors.

#include <filesystem>
#include <string>
#include <vector>

namespace quil::platform {

// Runs AArgs[0] (a path) with the arguments AArgs[1...] in a session of its own, in AWorkDir,
// with no blocked or ignored signals, standard input and output on /dev/null and no other
// descriptors; nobody waits for it. False when it could not be started.
[[nodiscard]] bool StartDetachedProcess(const std::vector<std::string>& AArgs, const std::filesystem::path& AWorkDir);

} // namespace quil::platform
