#pragma once
// Runs a shell command of the test and answers what it printed.

#include <cstdio>
#include <string>

namespace quil::test {

inline std::string ShellOutput(const std::string& ACommand) {
  std::string out;
  FILE* pipe = ::popen(ACommand.c_str(), "r");
  if (pipe == nullptr)
    return out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

} // namespace quil::test
