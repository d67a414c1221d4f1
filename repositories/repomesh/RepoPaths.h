#pragma once
// Repository paths travel with backslashes and are relative to the repository root.

#include <filesystem>
#include <string>

namespace quil {

// The local path of ARepoPath below ARoot. Raises EMalformatedPathException for a path that
// could leave the root: "..", an absolute path, a drive letter or an empty name.
std::filesystem::path JoinRepoPath(const std::filesystem::path& ARoot, const std::string& ARepoPath);

} // namespace quil
