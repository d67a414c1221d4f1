/*
 * Runs the path types and the file helpers against real files in a temporary folder and checks
 * both the result and what is left on disk. Operations meant for the next start go into a journal:
 * tests read it with ScheduledFileOperations and play the restart themselves with
 * ReplayScheduledFileOperations. The journal and the working folder belong to the whole process,
 * so the FileUtils fixture resets them around each of its tests. The rename tests also read the
 * log, where the names tried are recorded.
 */
#include "core/osutils/IOUtils.h"
#include "core/osutils/PathTypes.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/FileOps.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace quil {
namespace {

namespace fs = std::filesystem;
using Ops = std::vector<std::pair<std::string, std::string>>;

// The stream is a temporary that closes at the end of its statement, so the text is in the file
// when the function returns.
void Write(const fs::path& APath, const std::string& AText) {
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

// A file that can't be opened reads as "", so comparing with text that isn't empty also proves
// that the file exists.
std::string Read(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PathTypes, PrefixesComeAndGoByTheirRules) {
  struct TCase {
    std::string Path, Long, Native;
  } cases[] = {
      {"\\\\?\\C:\\x", "\\\\?\\C:\\x", "C:\\x"},
      {"C:\\x", "\\\\?\\C:\\x", "C:\\x"},
      {"\\\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x"},
      {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share", "\\\\server\\share"},
      {"/var/lib/quil", "\\\\?\\/var/lib/quil", "/var/lib/quil"},
  };
  // Each path is taken to its long form, then to its native form, and from there back. A network
  // path swaps its two leading backslashes for the UNC prefix, and a path already prefixed must
  // not get a second prefix.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(TPathHelper::GetLongPrefixedPath(c.Path), c.Long);
    EXPECT_EQ(TLongPath(c.Path).ToString(), c.Long);
    EXPECT_EQ(TNativePath(TLongPath(c.Path)).ToString(), c.Native);
    EXPECT_EQ(TLongPath(TNativePath(c.Long)).ToString(), c.Long);
  }
  EXPECT_EQ(TPathHelper::GetNonPrefixedPath("C:\\plain"), "C:\\plain");
  // A long path has to be absolute, so a relative one is completed with the working folder before
  // the prefix is added.
  EXPECT_EQ(TLongPath("relative").ToString(), "\\\\?\\" + (fs::current_path() / "relative").string());
}

// The separator is added only if the left side lacks one, and it follows the left side's style:
// "/srv" and "a" give "/srv/a". A right side with its own drive replaces the left path, yet the
// result still carries the long prefix.
TEST(PathTypes, JoiningKeepsTheLeftPrefix) {
  EXPECT_EQ((TLongPath("C:\\data") + TNativePath("sub\\f.txt")).ToString(), "\\\\?\\C:\\data\\sub\\f.txt");
  EXPECT_EQ((TLongPath("C:\\data\\") + TNativePath("f")).ToString(), "\\\\?\\C:\\data\\f");
  EXPECT_EQ((TLongPath("C:\\data") + TNativePath("D:\\other")).ToString(), "\\\\?\\D:\\other");
  EXPECT_EQ((TLongPath("/srv") + TNativePath("a")).ToString(), "\\\\?\\/srv/a");
}

// Tests change the working folder and schedule operations for the next start: both are put
// back, so that every test starts as the first did.
class FileUtils : public testing::Test {
protected:
  FileUtils() { fs::remove(platform::FileOperationJournalPath()); }
  ~FileUtils() override {
    // The members are destroyed after this body, so the process has left the temporary folder
    // before FDir goes.
    fs::current_path(FWorkingFolder);
    // With an error code the removal can't throw, and an exception leaving a destructor would end
    // the test program.
    std::error_code error;
    fs::remove(platform::FileOperationJournalPath(), error);
  }

  const fs::path FWorkingFolder = fs::current_path();
  test::TempDir FDir;
  std::string P(const std::string& AName) const { return (FDir / AName).string(); }
};

// Each taken name costs one level and adds one dollar sign. "new" fails at level 1 and "new$" at
// level 2; "new$$" is free, so the move succeeds without a level 3 line in the log.
TEST_F(FileUtils, RenameFileExTakesTheFirstFreeDollarName) {
  test::TLogCapture log;
  Write(P("old"), "moving");
  Write(P("new"), "a");
  Write(P("new$"), "b");
  ASSERT_TRUE(RenameFileEx(P("old"), P("new"), false));
  EXPECT_EQ(Read(P("new$$")), "moving");
  EXPECT_EQ(Read(P("new")), "a");
  EXPECT_EQ(Read(P("new$")), "b");
  EXPECT_TRUE(platform::ScheduledFileOperations().empty());
  const std::string text = log.Text();
  EXPECT_NE(text.find("Failed to delete and to rename file " + P("old") + " to " + P("new") + " at level 1"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("to " + P("new$") + " at level 2"), std::string::npos) << text;
  EXPECT_EQ(text.find("at level 3"), std::string::npos) << text;
}

TEST_F(FileUtils, RenameFileExGivesUpAfterTenNames) {
  Write(P("old"), "x");
  // The loop takes "t" and then "t" with one to nine dollar signs, which is ten names. That uses
  // up all ten levels, so the source stays where it was and nothing is scheduled.
  std::string name = P("t");
  for (int i = 0; i < 10; ++i, name += "$")
    Write(name, "taken");
  test::TLogCapture log;
  EXPECT_FALSE(RenameFileEx(P("old"), P("t"), true));
  EXPECT_NE(log.Text().find("Maximum defined recursion level reached: 10"), std::string::npos);
  EXPECT_EQ(Read(P("old")), "x");
  EXPECT_TRUE(platform::ScheduledFileOperations().empty());
}

TEST_F(FileUtils, SafeCopyFileMovesAnOccupyingTargetAsideForDeletionAtRestart) {
  Write(P("src"), "new content");
  fs::create_directories(P("target")); // a name no file can replace
  Write(P("target/inside"), "x");
  ASSERT_TRUE(SafeCopyFile(P("src"), P("target")));
  EXPECT_EQ(Read(P("target")), "new content");
  EXPECT_TRUE(fs::is_directory(P("target$")));
  // An empty second part means deletion. The old folder is only moved aside now, content and all,
  // and goes at the next start.
  EXPECT_EQ(platform::ScheduledFileOperations(), (Ops{{P("target$"), ""}}));
}

// The source has to be checked before the target is touched. Otherwise a copy that can't succeed
// would already have moved the good target to "target$".
TEST_F(FileUtils, SafeCopyFileOfAMissingSourceLeavesTheTargetAlone) {
  Write(P("target"), "keep");
  EXPECT_FALSE(SafeCopyFile(P("missing"), P("target")));
  EXPECT_FALSE(SafeCopyFile("", P("target")));
  EXPECT_EQ(Read(P("target")), "keep");
  EXPECT_FALSE(fs::exists(P("target$")));
}

TEST_F(FileUtils, SafeCopyDirectoryMapsFilesByTheirPlaceBelowTheSource) {
  // The source's name recurs inside it; only the leading part may be mapped.
  fs::current_path(FDir.Path());
  Write("s/a.txt", "1");
  // Replacing each "s" in this path would ruin it. Mapping only the leading part turns
  // "s/sub/s/s.txt" into "dst/sub/s/s.txt".
  Write("s/sub/s/s.txt", "2");
  fs::create_directories("empty");
  ASSERT_TRUE(SafeCopyDirectory("s", "dst"));
  EXPECT_EQ(Read("dst/a.txt"), "1");
  EXPECT_EQ(Read("dst/sub/s/s.txt"), "2");

  // A source folder without files counts as success, but no target folder is made for it. A
  // missing source is a failure.
  EXPECT_TRUE(SafeCopyDirectory("empty", "nothing"));
  EXPECT_FALSE(fs::exists("nothing"));
  EXPECT_FALSE(SafeCopyDirectory("missing", "x"));
}

TEST_F(FileUtils, ReplaceFileSwapsInOneStep) {
  Write(P("file"), "old");
  Write(P("file.new"), "new");
  // The file to be replaced comes first and its replacement second. The replacement is used up by
  // the swap, and no "file.old" stays behind.
  ASSERT_TRUE(ReplaceFile(P("file"), P("file.new")));
  EXPECT_EQ(Read(P("file")), "new");
  EXPECT_FALSE(fs::exists(P("file.new")));
  EXPECT_FALSE(fs::exists(P("file.old")));

  EXPECT_FALSE(ReplaceFile(P("file"), P("missing")));
  EXPECT_EQ(Read(P("file")), "new") << "nothing to put in its place: the file stays";
}

TEST_F(FileUtils, TempFileAndFolders) {
  std::string temp = GetWindowsTempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '/');
  // The call creates the file as well as naming it, which is why both can be measured or removed
  // afterwards.
  std::string a = GetWindowsTempFile(), b = GetWindowsTempFile();
  EXPECT_NE(a, b);
  // A search limited to position 0 tests for a prefix: the name has to start with the temporary
  // folder followed by "tmp".
  EXPECT_EQ(a.rfind(temp + "tmp", 0), 0u);
  EXPECT_EQ(fs::file_size(a), 0u);
  fs::remove(a);
  fs::remove(b);
  std::string system;
  EXPECT_TRUE(GetSystemDirectory(system));
  EXPECT_TRUE(fs::is_directory(system));
}

// The link is removed as an entry of the victim folder. Going through it would delete the content
// of a folder that merely happens to be linked.
TEST_F(FileUtils, DeleteDirectoryRemovesContentButNeverFollowsALink) {
  Write(P("outside/precious"), "keep");
  Write(P("victim/sub/f"), "x");
  fs::create_directory_symlink(P("outside"), P("victim/link"));
  EXPECT_EQ(DeleteDirectory(P("victim"), false), 0);
  EXPECT_FALSE(fs::exists(P("victim")));
  EXPECT_EQ(Read(P("outside/precious")), "keep");

  // The answer is the system's code, as the platform's last error holds it too.
  SetLastError(ERROR_SUCCESS);
  // The code tells which part of the path is absent. Here only the last part is missing; two lines
  // on, "precious" is a file, so nothing can lie below it and the path itself is wrong.
  EXPECT_EQ(DeleteDirectory(P("victim"), true), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeleteDirectory(P("outside/precious/below"), false), ERROR_PATH_NOT_FOUND);
  // The working folder moves here first, so if an empty path were taken as the current folder, the
  // loss would hit this test's own files and show in the check on "precious".
  fs::current_path(FDir.Path());
  EXPECT_EQ(DeleteDirectory("", false), ERROR_INVALID_PARAMETER) << "not the current folder";
  TDirectoryHelper::Delete(TLongPath(""), true);
  EXPECT_TRUE(fs::exists(P("outside/precious")));

  Write(P("long/f"), "x");
  TDirectoryHelper::Delete(TLongPath(P("long")), true);
  EXPECT_FALSE(fs::exists(P("long")));
}

// A folder can be removed only once it is empty, so its files and subfolders must come before it
// in the journal: "d/sub/f2", then "d/sub", then "d". The replay keeps that order.
TEST_F(FileUtils, DeleteOnRebootSchedulesContentBeforeItsFolderAndReplaysInOrder) {
  Write(P("d/f1"), "1");
  Write(P("d/sub/f2"), "2");
  Write(P("moving/f3"), "3");
  ASSERT_TRUE(TDirectoryHelper::DeleteOnReboot(P("d")));
  ASSERT_TRUE(TDirectoryHelper::MoveOnReboot(P("moving"), P("moved")));
  EXPECT_EQ(platform::ScheduledFileOperations(),
            (Ops{{P("d/f1"), ""}, {P("d/sub/f2"), ""}, {P("d/sub"), ""}, {P("d"), ""}, {P("moving"), P("moved")}}));
  EXPECT_TRUE(fs::exists(P("d/f1"))) << "nothing happens before the next start";

  // The five are the four deletions below and including "d" plus the one move.
  EXPECT_EQ(platform::ReplayScheduledFileOperations(), 5);
  EXPECT_FALSE(fs::exists(P("d")));
  EXPECT_EQ(Read(P("moved/f3")), "3");
  EXPECT_TRUE(platform::ScheduledFileOperations().empty());
}

TEST_F(FileUtils, AJournalOthersCouldWriteIsNotReplayed) {
  Write(P("f"), "keep");
  ASSERT_TRUE(TFileHelper::DeleteOnReboot(P("f")));
  ::chmod(platform::FileOperationJournalPath().c_str(), 0666);
  // After the change of mode the group and others may write to the journal too. The replay then
  // carries out none of its entries, and the next attempt to schedule something is refused as
  // well.
  EXPECT_EQ(platform::ReplayScheduledFileOperations(), 0);
  EXPECT_EQ(Read(P("f")), "keep");
  EXPECT_FALSE(TFileHelper::DeleteOnReboot(P("f")));
}

} // namespace
} // namespace quil
