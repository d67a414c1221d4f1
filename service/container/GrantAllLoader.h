#pragma once
// Grants every user access to a file or folder through the permission library, loaded for
// each call from the agent folder's "Plugins/Sys" and freed after it.

#include <filesystem>
#include <string>

namespace quil {

// Read and execute for everybody, write too when asked, inherited below a folder. Every
// failure is logged; nothing is raised. AAgentDir is the program's folder unless given. True
// when the rights were granted.
bool SetAllRightsForEverybody(const std::string& ADirOrFileName, bool AIncludeWritePrivilege,
                              const std::filesystem::path& AAgentDir = {});

} // namespace quil
