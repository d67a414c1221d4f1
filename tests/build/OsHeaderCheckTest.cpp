// The system's code reaches the operating system only through platform/: a script checks the
// includes of the tree, and refuses a tree with a file that breaks the rule.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

struct TRun {
  int ExitCode = -1;
  std::string Output;
};

TRun Check(const std::string& ARoot) {
  const std::string command =
      quil::test::SourcePath("scripts/check-os-headers").string() + " '" + ARoot + "' 2>&1";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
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

TEST(OsHeaderCheck, TheTreeKeepsOperatingSystemHeadersInPlatform) {
  const TRun run = Check(quil::test::SourcePath("").string());
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
}

TEST(OsHeaderCheck, RefusesAnOperatingSystemHeaderOutsidePlatform) {
  const TRun run = Check(quil::test::SourcePath("tests/build/os-headers").string());
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("core/Bad.cpp:3:#include <unistd.h>"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("core/Bad.cpp:4:"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("agentruntime/Bad.h:2:#include <netinet/in.h>"), std::string::npos)
      << run.Output;
  for (const char* allowed : {"Good.cpp", "platform/Fine.cpp", "compression/squash"})
    EXPECT_EQ(run.Output.find(allowed), std::string::npos) << allowed << "\n" << run.Output;
}

} // namespace
