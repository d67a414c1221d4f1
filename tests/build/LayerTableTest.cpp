// The layer table of docs/architecture.md is the map of the tree: a script holds it against the
// top-level folders, and refuses a map that leaves one out or names one that is gone; another
// refuses an include that points up the table or up a chain of folders inside a row; a third
// holds the map's file:line pointers against the code.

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

quil::test::TScriptRun RunIncludeCheck(const std::string& ARoot) {
  return quil::test::RunCheckScript("tests/build/check-include-layers", ARoot);
}

TEST(LayerTable, NoIncludeOfTheTreePointsUp) {
  const quil::test::TScriptRun run = RunIncludeCheck(quil::test::SourcePath("").string());
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
}

// The fixture's platform base includes the platform above it, and core/ includes service/;
// a row without a layer name shares the one above, a row naming a file outranks its folder's
// pattern, tests/ may include anything, and an include of no file of the tree is not counted.
TEST(LayerTable, RefusesAnIncludeOfAHigherLayer) {
  const quil::test::TScriptRun run =
      RunIncludeCheck(quil::test::SourcePath("tests/build/include-layers").string());
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("platform/rtl/Errors.cpp:2: includes platform/windows/Registry.inc"),
            std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("core/Data.cpp:3: includes service/Intf.inc"), std::string::npos)
      << run.Output;
  for (const char *allowed : {"Posix.inc", "model/Job.inc", "tests/Any.cpp", "Gone.inc", "vector"})
    EXPECT_EQ(run.Output.find(allowed), std::string::npos) << allowed << "\n" << run.Output;
}

// Inside a row the order table ranks folders: core/ below model/, serialization below mapping
// (a chain inside core/ that leaves core/data/ out), and three steps of datamodel/ families, the
// lowest with two folders that include each other. Only an include up a chain is refused.
TEST(LayerTable, RefusesAnIncludeUpAChainInsideARow) {
  const quil::test::TScriptRun run =
      RunIncludeCheck(quil::test::SourcePath("tests/build/row-order").string());
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  for (const char *refused :
       {"core/mapping/Mapper.inc:2: includes model/Job.inc, of model/ above core/ inside its row",
        "core/serialization/Writer.inc:1: includes core/mapping/Mapper.inc, of core/mapping/ above core/serialization/",
        "datamodel/deployment/Query.inc:2: includes datamodel/assets/Asset.inc, of datamodel/assets/ above"})
    EXPECT_NE(run.Output.find(refused), std::string::npos) << refused << "\n" << run.Output;
  for (const char *allowed : {"core/data/", "model/Job.inc:", "Mapper.inc:1:", "Query.inc:1:", "Asset.inc:",
                              "Base.inc:", "Value.inc:"})
    EXPECT_EQ(run.Output.find(allowed), std::string::npos) << allowed << "\n" << run.Output;
}

} // namespace

// The map's file:line pointers: the fixture holds one that is right, one whose line moved with
// its name after it and one with its name before it, and one into a file that is gone.
TEST(DocLines, EveryPointerOfTheMapHoldsWhatItNames) {
  const quil::test::TScriptRun tree =
      quil::test::RunCheckScript("tests/build/check-doc-lines", quil::test::SourcePath("").string());
  EXPECT_EQ(tree.ExitCode, 0) << tree.Output;

  const quil::test::TScriptRun fixture =
      quil::test::RunCheckScript("tests/build/check-doc-lines", quil::test::SourcePath("tests/build/doc-lines").string());
  EXPECT_EQ(fixture.ExitCode, 1) << fixture.Output;
  EXPECT_EQ(fixture.Output.find("Kept"), std::string::npos) << fixture.Output;
  EXPECT_NE(fixture.Output.find("src/Unit.cpp:4 does not hold Moved (it is on line 5)"), std::string::npos)
      << fixture.Output;
  EXPECT_NE(fixture.Output.find("src/Unit.cpp:3 does not hold Moved (it is on line 5)"), std::string::npos)
      << fixture.Output;
  EXPECT_NE(fixture.Output.find("src/Gone.cpp does not exist"), std::string::npos) << fixture.Output;
}
