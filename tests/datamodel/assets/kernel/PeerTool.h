#pragma once
// Runs a Debian tool with an argument vector and gives its standard output.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace quil::test {

// The tool's output without the final newline; nothing when it could not run or failed.
inline bool RunTool(const std::vector<std::string>& AArgs, std::string& AOutput) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t LActions;
  posix_spawn_file_actions_init(&LActions);
  posix_spawn_file_actions_adddup2(&LActions, fds[1], 1);
  std::vector<char*> LArgv;
  for (const auto& a : AArgs)
    LArgv.push_back(const_cast<char*>(a.c_str()));
  LArgv.push_back(nullptr);
  pid_t LPid;
  const int LError = posix_spawnp(&LPid, LArgv[0], &LActions, nullptr, LArgv.data(), environ);
  posix_spawn_file_actions_destroy(&LActions);
  ::close(fds[1]);
  AOutput.clear();
  if (LError == 0) {
    char LBuffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], LBuffer, sizeof LBuffer)) > 0)
      AOutput.append(LBuffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (LError != 0)
    return false;
  int LStatus = 0;
  if (::waitpid(LPid, &LStatus, 0) != LPid || !WIFEXITED(LStatus) || WEXITSTATUS(LStatus) != 0)
    return false;
  while (!AOutput.empty() && AOutput.back() == '\n')
    AOutput.pop_back();
  return true;
}

} // namespace quil::test
