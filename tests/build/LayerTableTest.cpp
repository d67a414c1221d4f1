// The layer table of docs/architecture.md is the map of the tree: a script holds it against the
// top-level folders, and refuses a map that leaves one out or names one that is gone.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

struct TLayerCheck {
  int ExitCode = -1;
  std::string Output;
};

TLayerCheck RunLayerCheck(const std::string& ARoot) {
  const std::string command =
      quil::test::SourcePath("tests/build/check-layer-table").string() + " '" + ARoot + "' 2>&1";
  TLayerCheck run;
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

TEST(LayerTable, NamesEveryTopLevelFolderOfTheTree) {
  const TLayerCheck run = RunLayerCheck(quil::test::SourcePath("").string());
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
}

// The fixture's table leaves out receivers/ (named only in another column and in a later
// table), names a removed gone/, and covers platform/ and core/ through a pattern and a path.
TEST(LayerTable, RefusesAMissingFolderAndAStaleRow) {
  const TLayerCheck run = RunLayerCheck(quil::test::SourcePath("tests/build/layer-table").string());
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("no row for receivers/"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("names gone/, which does not exist"), std::string::npos) << run.Output;
  for (const char* covered : {"for core/", "for platform/", "for docs/"})
    EXPECT_EQ(run.Output.find(covered), std::string::npos) << covered << "\n" << run.Output;
}

} // namespace
