/*
 * Turns a repository path into a local path by checking it and then appending its parts to the
 * root one by one.
 */
#include "repositories/repomesh/RepoPaths.h"

#include "repositories/repomesh/SyncErrors.h"

namespace quil {

std::filesystem::path JoinRepoPath(const std::filesystem::path& ARoot, const std::string& ARepoPath) {
  if (ARepoPath.empty())
    throw EMalformatedPathException("empty repository path");
  if (ARepoPath.find('\0') != std::string::npos)
    throw EMalformatedPathException("repository path holds a NUL");
  // Catches a drive prefix such as "C:"; a colon further on, as in "a\b:c", is caught part by part
  // in the loop.
  if (ARepoPath.size() >= 2 && ARepoPath[1] == ':')
    throw EMalformatedPathException(ARepoPath);
  if (ARepoPath.front() == '\\' || ARepoPath.front() == '/')
    throw EMalformatedPathException(ARepoPath);
  std::filesystem::path result = ARoot;
  std::size_t start = 0;
  bool any = false;
  // The bound includes the size, so "a\" yields "a" and then an empty part, which is skipped.
  while (start <= ARepoPath.size()) {
    std::size_t end = ARepoPath.find_first_of("\\/", start);
    if (end == std::string::npos)
      end = ARepoPath.size();
    const std::string part = ARepoPath.substr(start, end - start);
    if (part == "..")
      throw EMalformatedPathException(ARepoPath);
    if (part.find(':') != std::string::npos)
      throw EMalformatedPathException(ARepoPath);
    if (!part.empty() && part != ".") {
      result /= part;
      any = true;
    }
    start = end + 1;
  }
  // Paths such as "." have no real part and would otherwise return the root itself.
  if (!any)
    throw EMalformatedPathException(ARepoPath);
  return result;
}

} // namespace quil
