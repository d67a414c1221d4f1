// The rule for local names holds in the product's folders: a script finds a local in the
// system's old form there and leaves tests/ and bench/ alone.

#include "tests/build/ScriptRun.h"

#include <gtest/gtest.h>
#include <string>

namespace {

quil::test::TScriptRun RunLocalNameCheck(const std::string& ARoot) {
  return quil::test::RunCheckScript("tests/build/check-local-names", ARoot);
}

TEST(LocalNames, EveryLocalOfTheProductIsPlainLowerCamelCase) {
  const quil::test::TScriptRun run = RunLocalNameCheck(quil::test::SourcePath("").string());
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
}

// The fixture's old form: L-prefixed locals declared with a plain, a reference, a template and
// a range-for type, and single-capital loop and catch variables. Its plain file holds names
// that only look old (LOCK_EX, LDAPFilter, a use of a local in a call).
TEST(LocalNames, RefusesTheOldFormOutsideTestsAndBenchmarks) {
  const quil::test::TScriptRun run =
      RunLocalNameCheck(quil::test::SourcePath("tests/build/local-names").string());
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  for (const char *refused : {"core/Old.cpp:3:", "core/Old.cpp:4:", "core/Old.cpp:5:", "core/Old.cpp:6:",
                              "core/Old.cpp:7:", "core/Old.cpp:10:"})
    EXPECT_NE(run.Output.find(refused), std::string::npos) << refused << "\n" << run.Output;
  for (const char *allowed : {"Plain.cpp", "tests/", "bench/", "Old.cpp:9:"})
    EXPECT_EQ(run.Output.find(allowed), std::string::npos) << allowed << "\n" << run.Output;
}

} // namespace
