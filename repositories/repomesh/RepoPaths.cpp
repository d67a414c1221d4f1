#include "repositories/repomesh/RepoPaths.h"

#include "repositories/repomesh/SyncErrors.h"

namespace quil {

std::filesystem::path JoinRepoPath(const std::filesystem::path& ARoot, const std::string& ARepoPath) {
  if (ARepoPath.empty()) throw EMalformatedPathException("empty repository path");
  if (ARepoPath.find('\0') != std::string::npos) throw EMalformatedPathException("repository path holds a NUL");
  if (ARepoPath.size() >= 2 && ARepoPath[1] == ':') throw EMalformatedPathException(ARepoPath);
  if (ARepoPath.front() == '\\' || ARepoPath.front() == '/') throw EMalformatedPathException(ARepoPath);
  std::filesystem::path LResult = ARoot;
  std::size_t LStart = 0;
  bool LAny = false;
  while (LStart <= ARepoPath.size()) {
    std::size_t LEnd = ARepoPath.find_first_of("\\/", LStart);
    if (LEnd == std::string::npos) LEnd = ARepoPath.size();
    const std::string LPart = ARepoPath.substr(LStart, LEnd - LStart);
    if (LPart == "..") throw EMalformatedPathException(ARepoPath);
    if (LPart.find(':') != std::string::npos) throw EMalformatedPathException(ARepoPath);
    if (!LPart.empty() && LPart != ".") {
      LResult /= LPart;
      LAny = true;
    }
    LStart = LEnd + 1;
  }
  if (!LAny) throw EMalformatedPathException(ARepoPath);
  return LResult;
}

} // namespace quil
