// The tree's layout is the one .clang-format describes: scripts/check-format refuses a file laid
// out otherwise and formats it with --fix, and the map's file:line pointers follow the lines
// that a reformat moves.

#include "tests/build/ScriptRun.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

quil::test::TScriptRun RunFormatCheck(const fs::path& ARoot, const std::string& AOption = {}) {
  return quil::test::RunCheckScript("scripts/check-format", ARoot.string(), AOption);
}

void WriteText(const fs::path& APath, const std::string& AText) {
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

// Switched on by the commit that formats the tree.
TEST(Format, EveryFileOfTheTreeIsLaidOutAsClangFormatSays) {
  const quil::test::TScriptRun run = RunFormatCheck(quil::test::SourcePath(""));
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
}

// The fixture holds one file laid out as the style says and one with a right-bound pointer on
// a line over the limit; after --fix on a copy, the check passes and the kept file is as it was.
TEST(Format, RefusesAPlantedLayoutAndFixesIt) {
  const fs::path fixture = quil::test::SourcePath("tests/build/format");
  const quil::test::TScriptRun planted = RunFormatCheck(fixture);
  EXPECT_EQ(planted.ExitCode, 1) << planted.Output;
  EXPECT_NE(planted.Output.find("Planted.h: not laid out"), std::string::npos) << planted.Output;
  EXPECT_EQ(planted.Output.find("Kept.cpp"), std::string::npos) << planted.Output;

  quil::test::TempDir copy;
  fs::copy(fixture, copy.Path(), fs::copy_options::recursive);
  const quil::test::TScriptRun fixed = RunFormatCheck(copy.Path(), "--fix");
  ASSERT_EQ(fixed.ExitCode, 0) << fixed.Output;
  const quil::test::TScriptRun after = RunFormatCheck(copy.Path());
  EXPECT_EQ(after.ExitCode, 0) << after.Output;
  EXPECT_EQ(quil::test::FileText(copy / "Kept.cpp"), quil::test::FileText(fixture / "Kept.cpp"));
  EXPECT_NE(quil::test::FileText(copy / "Planted.h").find("const std::string& AText, const char* ASuffix"),
            std::string::npos);
}

// A reformat moves the lines the map points at. The map points at the second of two lines
// naming Moved; three lines come in above both, and the nearest line naming it is now the
// first, so only the work tree's diff tells where the pointed line went.
TEST(DocLines, FixFollowsTheLinesAReformatMoved) {
  quil::test::TempDir tree;
  const std::string before = "void Kept() {}\n\nvoid Moved() {}\n\n// Moved once more\n";
  WriteText(tree / "src/Unit.cpp", before);
  WriteText(tree / "docs/architecture.md",
            "- `src/Unit.cpp:1` `Kept()`, `src/Unit.cpp:5` `Moved`;\n- `Moved` (`src/Unit.cpp:3`).\n");
  const std::string git = "git -C '" + tree.Path().string() + "' ";
  ASSERT_EQ(std::system((git + "init -q && " + git + "add -A && " + git +
                         "-c user.name=t -c user.email=t@t commit -qm fixture")
                            .c_str()),
            0);
  WriteText(tree / "src/Unit.cpp", "// three\n// lines\n// above\n" + before);

  const quil::test::TScriptRun fixed =
      quil::test::RunCheckScript("tests/build/check-doc-lines", tree.Path().string(), "--fix");
  EXPECT_EQ(fixed.ExitCode, 0) << fixed.Output;
  EXPECT_EQ(quil::test::FileText(tree / "docs/architecture.md"),
            "- `src/Unit.cpp:4` `Kept()`, `src/Unit.cpp:8` `Moved`;\n- `Moved` (`src/Unit.cpp:6`).\n");
  const quil::test::TScriptRun check =
      quil::test::RunCheckScript("tests/build/check-doc-lines", tree.Path().string());
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

} // namespace
