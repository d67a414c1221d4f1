/*
 * Checks that SecureDeleteDir and SecureDeleteDirBlacklist remove what they are given and nothing
 * else. Each fixture test gets a tree holding two symbolic links to an outside folder, and a
 * failure log that already has one line. The tests look at what is left on disk, at the outside
 * file and at the lines added to the log. The log path is process-wide state, so the fixture sets
 * it first and resets it at the end. MatchesFileMask, which decides on file masks, is tested
 * without the fixture.
 */
#include "agentruntime/host/SecureDelete.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace quil {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& AFile) {
  // An output stream does not create folders, so the parents have to exist before the file is
  // opened.
  fs::create_directories(AFile.parent_path());
  std::ofstream(AFile) << "x";
}

std::vector<std::string> ReadLines(const fs::path& AFile) {
  std::vector<std::string> lines;
  std::ifstream file(AFile);
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);
  return lines;
}

// A tree to delete, and an outside folder that links in the tree point to.
class SecureDeleteTest : public ::testing::Test {
protected:
  // The log starts with one line, so a line count of 1 means that nothing failed, and a log that
  // was overwritten instead of appended to would show. One link leads to a folder and one to a
  // file, since the two could be followed in different ways.
  SecureDeleteTest() {
    SetSecureDeleteLogFile(Log);
    std::ofstream(Log) << "[01.01.2026 00:00:00]earlier line - \"/x\"\n";
    Touch(Outside / "precious.txt");
    fs::create_directories(Tree);
    fs::create_directory_symlink(Outside, Tree / "out");
    fs::create_symlink(Outside / "precious.txt", Tree / "precious-link.txt");
  }
  // Runs before Dir is destroyed, so the log setting no longer points into the folder when that
  // goes away.
  ~SecureDeleteTest() override { SetSecureDeleteLogFile({}); }

  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order of declaration.
  test::TempDir Dir;
  fs::path Tree = Dir / "tree";
  fs::path Outside = Dir / "outside";
  fs::path Log = Dir / "SecureDelete.log";
};

TEST_F(SecureDeleteTest, DeletesTheTreeButNothingALinkPointsTo) {
  Touch(Tree / "README");
  Touch(Tree / "sub" / "deep" / "a.bin");
  EXPECT_TRUE(SecureDeleteDir((Tree.string() + "/")));
  // symlink_status looks at the entry itself, so even a link whose target is gone would count as
  // left over.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Tree)));
  EXPECT_TRUE(fs::exists(Outside / "precious.txt"));
  EXPECT_TRUE(SecureDeleteDir(Tree.string())) << "nothing to delete";

  // A link given as the directory is removed as itself.
  fs::create_directory_symlink(Outside, Dir / "alias");
  // With a trailing slash the system resolves a link to the folder behind it, so this spelling
  // would reach Outside if it were used unchanged.
  EXPECT_TRUE(SecureDeleteDir((Dir / "alias").string() + "/"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Dir / "alias")));
  EXPECT_TRUE(fs::exists(Outside / "precious.txt"));
  EXPECT_EQ(ReadLines(Log).size(), 1u) << "nothing failed";
}

TEST_F(SecureDeleteTest, RefusedPathsAreAppendedToTheFailureLog) {
  // The last two rows are other spellings of the root: a doubled slash, and a path that becomes
  // the root only once its dots are resolved.
  const struct {
    std::string Path;
    std::string Message;
  } cases[] = {
      {"", "SecureDeleteDir called with empty parameter"},
      {"temp\\x", "SecureDeleteDir is called with a relative path"},
      {"temp/x", "SecureDeleteDir is called with a relative path"},
      {"/", "SecureDeleteDir is called with the filesystem root"},
      {"//", "SecureDeleteDir is called with the filesystem root"},
      {"/tmp/..", "SecureDeleteDir is called with the filesystem root"},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(SecureDeleteDir(c.Path)) << c.Path;

  const std::vector<std::string> lines = ReadLines(Log);
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  EXPECT_EQ(lines[0], "[01.01.2026 00:00:00]earlier line - \"/x\"");
  const std::regex stamp(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\].*)");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i + 1], stamp)) << lines[i + 1];
    // The stamp with its brackets is 21 characters long: 10 for the date, 1 blank, 8 for the time
    // and 2 brackets. The path is logged as the caller wrote it, so "/tmp/.." appears and not "/".
    EXPECT_EQ(lines[i + 1].substr(21), cases[i].Message + " - \"" + cases[i].Path + "\"");
  }
  EXPECT_TRUE(fs::exists(Outside / "precious.txt"));
}

TEST_F(SecureDeleteTest, BlacklistKeepsFoldersAndMaskedFiles) {
  Touch(Tree / "keep" / "a.txt");
  Touch(Tree / "keep" / "sub" / "b.bin");
  Touch(Tree / "x.cfg");
  Touch(Tree / "sub" / "Y.CFG");
  Touch(Tree / "sub" / "z.txt");
  Touch(Tree / "sub" / "deeper" / "w.dat");
  Touch(Tree / "noext");
  Touch(Tree / ".hidden");
  fs::create_directories(Tree / "empty");

  // A folder entry may end in a backslash and keeps everything below it. A mask applies at every
  // depth and ignores case, so sub/Y.CFG stays, and sub stays with it because it is not empty.
  TStringList blacklist;
  blacklist.Add("keep\\");
  blacklist.Add("*.cfg");
  SecureDeleteDirBlacklist(Tree.string(), &blacklist);

  std::vector<std::string> left;
  // The iterator does not descend into linked folders, so a link left behind would be listed as
  // one entry. Neither link is in the expected list, so both must have been removed.
  for (const auto& entry : fs::recursive_directory_iterator(Tree))
    left.push_back(entry.path().lexically_relative(Tree).generic_string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep", "keep/a.txt", "keep/sub", "keep/sub/b.bin", "sub", "sub/Y.CFG",
                                            "x.cfg"}));
  EXPECT_TRUE(fs::exists(Outside / "precious.txt"));

  // Without a blacklist everything inside goes, but the folder itself stays, unlike with
  // SecureDeleteDir.
  SecureDeleteDirBlacklist(Tree.string(), nullptr);
  EXPECT_TRUE(fs::is_directory(Tree));
  EXPECT_TRUE(fs::is_empty(Tree));
  EXPECT_EQ(ReadLines(Log).size(), 1u);
}

TEST_F(SecureDeleteTest, BlacklistRefusesBadPathsAndRaises) {
  // The fourth path exists but is a file, not a folder. Each refusal both raises and adds a line,
  // hence five lines with the earlier one.
  for (const std::string& path : std::vector<std::string>{"", "temp/x", "/", (Outside / "precious.txt").string()}) {
    EXPECT_THROW(SecureDeleteDirBlacklist(path, nullptr), ESecureDeleteError) << path;
  }
  const std::vector<std::string> lines = ReadLines(Log);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].substr(21), "SecureDeleteDirBlacklist called with empty parameter - \"\"");
  EXPECT_EQ(lines[2].substr(21), "SecureDeleteDirBlacklist is called with a relative path - \"temp/x\"");
  EXPECT_EQ(lines[3].substr(21), "SecureDeleteDirBlacklist is called with the filesystem root - \"/\"");
  EXPECT_TRUE(fs::exists(Outside / "precious.txt"));
  // A link to a folder is not walked.
  EXPECT_THROW(SecureDeleteDirBlacklist((Tree / "out").string(), nullptr), ESecureDeleteError);
  EXPECT_TRUE(fs::exists(Outside / "precious.txt"));
}

TEST(FileMaskTest, Wildcards) {
  // A star also matches nothing and runs across slashes; a question mark needs exactly one
  // character. "a.b.c" against "*.?" needs backtracking: if the star stops at "a", the rest
  // matches ".b" and leaves ".c" over, so it has to grow to "a.b".
  const struct {
    const char* Name;
    const char* Mask;
    bool Matches;
  } cases[] = {
      {"a.cfg", "*.cfg", true}, {"sub/a.CFG", "*.cfg", true}, {"a.cfgx", "*.cfg", false},
      {"ab", "a?", true},       {"a", "a?", false},           {"abc", "*", true},
      {"", "*", true},          {"x/y/z.txt", "x/*", true},   {"y/z.txt", "x/*", false},
      {"a.b.c", "*.?", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Matches) << c.Name << " ~ " << c.Mask;
}

} // namespace
} // namespace quil
