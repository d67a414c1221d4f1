// The layer table of docs/architecture.md is the map of the tree: a script holds it against the
// top-level folders, and refuses a map that leaves one out or names one that is gone.

#include "tests/build/ScriptRun.h"

#include <gtest/gtest.h>
#include <string>

namespace {

quil::test::TScriptRun RunLayerCheck(const std::string& ARoot) {
  return quil::test::RunCheckScript("tests/build/check-layer-table", ARoot);
}

TEST(LayerTable, NamesEveryTopLevelFolderOfTheTree) {
  const quil::test::TScriptRun run = RunLayerCheck(quil::test::SourcePath("").string());
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
}

// The fixture's table leaves out receivers/ (named only in another column and in a later
// table), names a removed gone/, and covers platform/ and core/ through a pattern and a path.
TEST(LayerTable, RefusesAMissingFolderAndAStaleRow) {
  const quil::test::TScriptRun run =
      RunLayerCheck(quil::test::SourcePath("tests/build/layer-table").string());
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("no row for receivers/"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("names gone/, which does not exist"), std::string::npos) << run.Output;
  for (const char *covered : {"for core/", "for platform/", "for docs/"})
    EXPECT_EQ(run.Output.find(covered), std::string::npos) << covered << "\n" << run.Output;
}

} // namespace
