/*
 * Checks that a save replaces a file as a whole or leaves it as it was. The content goes into a
 * hidden temporary file beside the target, which is then renamed over it; so the tests look at the
 * target's text and mode and also at the complete folder listing, where a leftover temporary would
 * show. Failures are provoked by a throwing writer, a missing folder, a directory in the way, a
 * killed child process and a full disk.
 */
#include "platform/rtl/AtomicFile.h"

#include "tests/platform/SmallTmpfs.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quil;

namespace {

using quil::test::FileText;

// Hidden files are listed too, which is what reveals a leftover temporary. Sorting is needed
// because a directory iterator gives no fixed order.
std::vector<std::string> Entries(const std::filesystem::path& ADir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(ADir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask keeps the permission bits and the set-id and sticky bits and drops the file type, so
// the result compares directly with values such as 0600.
mode_t ModeOf(const std::string& APath) {
  struct stat st {};
  stat(APath.c_str(), &st);
  return st.st_mode & 07777;
}

} // namespace

TEST(AtomicFile, WritesNewAndReplacesOldFiles) {
  quil::test::TempDir dir;
  const std::string name = dir / "Client.ini";
  AtomicSaveFile(name, "first");
  EXPECT_EQ(FileText(name), "first");
  EXPECT_EQ(ModeOf(name), 0600u);

  // The first save created the file with the default 0600; changing it to 0644 shows that a save
  // without a mode takes over the old file's bits.
  chmod(name.c_str(), 0644);
  AtomicSaveFile(name, [](TStream& s) {
    s.WriteBuffer("sec");
    s.WriteBuffer("ond");
  });
  EXPECT_EQ(FileText(name), "second");
  EXPECT_EQ(ModeOf(name), 0644u); // the replaced file's mode stays

  // An empty text is valid content and gives an empty file. A mode passed in wins over the one the
  // file had, so 0644 becomes 0640.
  AtomicSaveFile(name, std::string_view(), 0640);
  EXPECT_EQ(FileText(name), "");
  EXPECT_EQ(ModeOf(name), 0640u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"Client.ini"});
}

TEST(AtomicFile, AFailingWriterLeavesTheOldFileAndNoTemporary) {
  quil::test::TempDir dir;
  const std::string name = dir / "settings.xml";
  AtomicSaveFile(name, "old content");
  try {
    AtomicSaveFile(name, [](TStream& s) {
      // Part of the new text is already written when the writer throws, so the old content
      // survives only because the target is not touched before the writer has finished.
      s.WriteBuffer("half of the new");
      throw EConvertError("bad value");
    });
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "bad value"); // the writer's error comes through unchanged
  }
  EXPECT_EQ(FileText(name), "old content");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"settings.xml"});
}

TEST(AtomicFile, FailuresNameTheTarget) {
  quil::test::TempDir dir;
  const std::string name = dir / "missing" / "x.txt";
  try {
    AtomicSaveFile(name, "x");
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\". No such file or directory");
  }
  // A folder in the way: the rename fails and the temporary goes.
  std::filesystem::create_directory(dir / "taken");
  // Even an empty directory cannot be replaced by renaming a file onto it, so here the save fails
  // in its last step, with the temporary already written.
  std::filesystem::create_directory(dir / "taken" / "child");
  EXPECT_THROW(AtomicSaveFile(dir / "taken", "x"), EFCreateError);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"taken"});
  EXPECT_THROW(AtomicSaveFile("", "x"), EFCreateError);
}

TEST(AtomicFile, AKilledSaveLeavesNoTemporaryAfterTheNextSave) {
  quil::test::TempDir dir;
  const std::string name = dir / "state.bin";
  AtomicSaveFile(name, "before");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // SIGKILL strikes inside the writer, so no destructor or handler of the child can clean up. The
  // parent then finds the old content, as the rename was not reached.
  if (child == 0) {
    AtomicSaveFile(name, [](TStream& s) {
      s.WriteBuffer(std::string(1 << 20, 'x'));
      ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(FileText(name), "before");

  // A process killed between naming its file and the rename leaves one like this; a save
  // under way holds its file locked and keeps it.
  const std::string stale = dir / ".state.bin.quilsave-Ab12Cd";
  const std::string live = dir / ".state.bin.quilsave-Live00";
  AtomicSaveFile(stale, "stale", 0600);
  // Locks made with flock belong to the open file, not to the process. A save in this same process
  // that opens the file again therefore meets the lock just as if another process held it.
  const int liveFd = ::open(live.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(liveFd, 0);
  ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

  AtomicSaveFile(name, "after");
  EXPECT_EQ(FileText(name), "after");
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{".state.bin.quilsave-Live00", "state.bin"}));
  ::close(liveFd);
}

TEST(AtomicFile, ASaveOntoAFullDiskNamesTheFileAndTheReason) {
  quil::test::TempDir dir;
  quil::test::TSmallTmpfs disk(dir / "disk", "64k");
  if (!disk.Mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Reason();
  const std::string name = disk.Path() / "config.xml";
  AtomicSaveFile(name, "old content");
  try {
    // 1 MiB cannot fit into 64 KiB, so writing the temporary fails. The old file needs no room of
    // its own for that and stays complete.
    AtomicSaveFile(name, std::string(1 << 20, 'x'));
    FAIL() << "the save did not fail";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\". No space left on device");
  }
  EXPECT_EQ(FileText(name), "old content");
  EXPECT_EQ(Entries(disk.Path()), std::vector<std::string>{"config.xml"});
}
