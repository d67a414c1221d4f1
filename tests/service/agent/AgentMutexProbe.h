#pragma once
// Tells from the outside whether an agent process waits for the agent's mutex.

#include "platform/PlatformPaths.h"
#include "platform/windows/NamedMutex.h"

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace quil::test {

// True when the process has opened the agent's mutex: it holds its byte lock on the mutex's
// ".open" file, and waits, stoppable, for the mutex itself.
inline bool HasOpenedTheAgentMutex(int APid) {
  struct stat info {};
  const auto file = platform::RunDir() / "locks" / (platform::MutexFileName("Quil Agent") + ".open");
  if (::stat(file.c_str(), &info) != 0)
    return false;
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find("POSIX") != std::string::npos && line.find(inode) != std::string::npos &&
        line.find(" " + std::to_string(APid) + " ") != std::string::npos)
      return true;
  return false;
}

} // namespace quil::test
