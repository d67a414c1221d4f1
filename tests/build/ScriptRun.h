#pragma once
// Runs one of the tree's check scripts on a root folder and keeps what it printed.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace quil::test {

struct TScriptRun {
  int ExitCode = -1;
  std::string Output;
};

// AScript is a path below the source tree; its standard error joins the output.
inline TScriptRun RunCheckScript(const std::string& AScript, const std::string& ARoot) {
  const std::string command = SourcePath(AScript).string() + " '" + ARoot + "' 2>&1";
  TScriptRun run;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return run;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.Output.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

} // namespace quil::test
