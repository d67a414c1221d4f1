// The system's code reaches the operating system only through platform/: a script checks the
// includes of the tree, and refuses a tree with a file that breaks the rule.

#include "tests/build/ScriptRun.h"

#include <gtest/gtest.h>
#include <string>

namespace {

quil::test::TScriptRun Check(const std::string& ARoot) {
  return quil::test::RunCheckScript("scripts/check-os-headers", ARoot);
}

TEST(OsHeaderCheck, TheTreeKeepsOperatingSystemHeadersInPlatform) {
  const quil::test::TScriptRun run = Check(quil::test::SourcePath("").string());
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
}

TEST(OsHeaderCheck, RefusesAnOperatingSystemHeaderOutsidePlatform) {
  const quil::test::TScriptRun run =
      Check(quil::test::SourcePath("tests/build/os-headers").string());
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("core/Bad.cpp:3:#include <unistd.h>"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("core/Bad.cpp:4:"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("agentruntime/Bad.h:2:#include <netinet/in.h>"), std::string::npos)
      << run.Output;
  for (const char *allowed : {"Good.cpp", "platform/Fine.cpp", "compression/squash"})
    EXPECT_EQ(run.Output.find(allowed), std::string::npos) << allowed << "\n" << run.Output;
}

} // namespace
