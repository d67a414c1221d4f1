#pragma once
// Running a system tool by argument vector with its input given and its output collected,
// as the installer and firewall stand-ins call their tools.

#include <cstddef>
#include <string>
#include <vector>

namespace quil::platform {

struct TToolResult {
  // The exit code, 128 + the signal that ended it, or -1 when the tool could not start.
  int ExitCode = -1;
  int StartError = 0; // errno of a failed start
  std::string Output, Errors;
  bool Truncated = false; // more output than the limit; the rest was read and dropped
};

// Starts AArgs[0] (looked for in PATH without a slash, never through a shell), writes AInput
// to its standard input, and collects at most ALimit bytes of each output stream.
TToolResult RunTool(const std::vector<std::string>& AArgs, const std::string& AInput = {},
                    std::size_t ALimit = 16u << 20);

} // namespace quil::platform
