/*
 * Tests the private temporary folder of a process with real processes, because its clean-up
 * depends on who is still alive. A child running temp_holder takes a folder below the base and
 * then stops at two fifos: "ready" lets the test go on once the folder exists, "go" lets the
 * holder end. In between, the test builds its own TPrivateTempDirectory on the same base, which
 * clears out folders of dead processes, and looks at what remains. Both fifos must exist before
 * the child starts, so the fixture makes them in its constructor.
 */
#include "core/osutils/TempFile.h"
#include "core/osutils/IOUtils.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quil {
namespace {

namespace fs = std::filesystem;

// A process that makes its private folder below the base, says so through the "ready" fifo
// and holds the folder until the "go" fifo is opened and closed.
QUIL_CHILD_MAIN(temp_holder) {
  const fs::path base = AArgs.at(0), dir = AArgs.at(1);
  TPrivateTempDirectory temp(base);
  if (temp.Path().empty())
    return 2;
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // test hears that the holder is ready.
  std::ofstream(temp.Path() + "work.dat") << "in use";
  if (AArgs.size() > 2) {
    // A program it starts inherits what is not closed on exec.
    pid_t helper = 0;
    // posix_spawnp takes non-const argument strings, hence arrays instead of literals.
    char program[] = "sleep", seconds[] = "600";
    char* argv[] = {program, seconds, nullptr};
    if (::posix_spawnp(&helper, program, nullptr, nullptr, argv, environ) != 0)
      return 5;
    // Written before the ready signal, so the test can read the pid as soon as StartHolder
    // returns.
    std::ofstream(dir / "helper.pid") << helper;
  }
  // Opening a fifo for writing blocks until the test opens the other end for reading, so neither
  // side has to poll.
  int ready = ::open((dir / "ready").c_str(), O_WRONLY);
  char byte = 'r';
  if (ready < 0 || ::write(ready, &byte, 1) != 1)
    return 3;
  ::close(ready);
  // Blocks until ReleaseHolder opens the fifo for writing; its close without data then makes the
  // read return 0.
  int go = ::open((dir / "go").c_str(), O_RDONLY);
  if (go < 0)
    return 4;
  [[maybe_unused]] auto got = ::read(go, &byte, 1);
  ::close(go);
  // Returning destroys temp, which removes the folder; a killed holder does not get this far.
  return 0;
}

class PrivateTemp : public testing::Test {
protected:
  PrivateTemp() {
    ::mkfifo((FDir / "ready").c_str(), 0600);
    ::mkfifo((FDir / "go").c_str(), 0600);
  }
  test::ChildProcess StartHolder(bool AWithHelper = false) {
    std::vector<std::string> args{FBase.string(), FDir.Path().string()};
    if (AWithHelper)
      args.push_back("helper");
    auto child = test::SpawnChild("temp_holder", args);
    // Blocks until the holder opens its end, which it does only after making the folder and its
    // files.
    int ready = ::open((FDir / "ready").c_str(), O_RDONLY);
    char byte = 0;
    EXPECT_EQ(::read(ready, &byte, 1), 1) << "the holder did not get ready";
    ::close(ready);
    return child;
  }
  void ReleaseHolder() { ::close(::open((FDir / "go").c_str(), O_WRONLY)); }
  fs::path FolderOf(const test::ChildProcess& AChild) const { return FBase / std::to_string(AChild.Pid); }

  // Declared before FBase, whose initialiser uses it.
  test::TempDir FDir;
  fs::path FBase = FDir / "Ulvex";
};

TEST_F(PrivateTemp, TheFolderOfALiveProcessSurvivesCleanUp) {
  auto child = StartHolder();
  const fs::path held = FolderOf(child);
  ASSERT_TRUE(fs::exists(held / "work.dat"));
  {
    // Building a second folder on the same base triggers the clean-up that must spare the
    // holder's.
    TPrivateTempDirectory mine(FBase);
    EXPECT_TRUE(fs::exists(held / "work.dat")) << "its owner is still running";
    EXPECT_EQ(mine.Path(), (FBase / std::to_string(::getpid())).string() + "/");
  }
  EXPECT_FALSE(fs::exists(FBase / std::to_string(::getpid()))) << "removed when it ends";
  ReleaseHolder();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(fs::exists(held)) << "a process that ends cleanly removes its own";
}

TEST_F(PrivateTemp, TheFolderOfAKilledProcessGoesWithoutFollowingLinks) {
  fs::create_directories(FDir / "outside");
  std::ofstream(FDir / "outside" / "precious") << "keep";
  auto child = StartHolder();
  const fs::path dead = FolderOf(child);
  child.Kill(SIGKILL);
  // A death by signal is reported as 128 plus the signal number, here 128 + 9 = 137.
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(dead / "work.dat")) << "nothing ran at its end";
  // Deleting the dead folder must remove this link itself and leave its target alone.
  fs::create_directory_symlink(FDir / "outside", dead / "link");
  // The name looks like a process id, but a link stays in place, unlike the real folder with a
  // non-numeric name made next.
  fs::create_directory_symlink(FDir / "outside", FBase / "4242");
  fs::create_directories(FBase / "not-a-process");

  TPrivateTempDirectory mine(FBase);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(FBase / "not-a-process"));
  EXPECT_TRUE(fs::exists(FDir / "outside" / "precious"));
  EXPECT_TRUE(fs::is_symlink(FBase / "4242")) << "a link is no folder of a process";
}

TEST_F(PrivateTemp, AProgramStartedByAKilledProcessDoesNotKeepItAlive) {
  auto child = StartHolder(true);
  const fs::path dead = FolderOf(child);
  // The helper lives on after this, so a mark of use it had inherited from the holder would still
  // protect the folder during the clean-up.
  child.Kill(SIGKILL);
  child.Wait();
  pid_t helper = 0;
  std::ifstream(FDir / "helper.pid") >> helper;
  ASSERT_GT(helper, 0);
  {
    TPrivateTempDirectory mine(FBase);
    EXPECT_FALSE(fs::exists(dead));
  }
  ::kill(helper, SIGKILL);
  ::waitpid(helper, nullptr, 0);
}

TEST_F(PrivateTemp, ABaseOthersCouldTamperWithIsRefused) {
  struct TCase {
    const char* What;
    std::function<void(const fs::path&)> Prepare;
  } cases[] = {
      {"open to others",
       [](const fs::path& ABase) {
         fs::create_directory(ABase);
         ::chmod(ABase.c_str(), 0777);
       }},
      {"a link",
       [this](const fs::path& ABase) {
         // The target is private and owned by this user, so the link is the only ground for
         // refusal.
         fs::create_directories(FDir / "elsewhere");
         ::chmod((FDir / "elsewhere").c_str(), 0700);
         fs::create_directory_symlink(FDir / "elsewhere", ABase);
       }},
      {"another user's",
       [](const fs::path& ABase) {
         fs::create_directory(ABase);
         ::chmod(ABase.c_str(), 0700);
         // Root gives the folder to uid 65534; an ordinary user tries uid 0, which normally fails
         // and leads to the group-writable mode.
         if (::chown(ABase.c_str(), ::geteuid() == 0 ? 65534 : 0, -1) != 0)
           ::chmod(ABase.c_str(), 0770); // cannot give it away: make it unsafe another way
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path base = FDir / ("base" + std::to_string(index++));
    c.Prepare(base);
    TPrivateTempDirectory temp(base);
    // A refused base still leaves a usable object: its path is empty, and asking for a file name
    // raises.
    EXPECT_EQ(temp.Path(), "");
    EXPECT_THROW(temp.GetTempFilename(), EInOutError);
    EXPECT_FALSE(fs::exists(FDir / "elsewhere" / std::to_string(::getpid())));
  }
}

TEST_F(PrivateTemp, NamesAndFoldersInsideThePrivateFolder) {
  TPrivateTempDirectory temp(FBase);
  const std::string folder = temp.Path();
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  // lstat does not follow links, so this is the mode of the base itself.
  ASSERT_EQ(::lstat(FBase.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string a = temp.GetTempFilename(), b = temp.GetTempFilename();
  EXPECT_NE(a, b);
  // rfind with start 0 can match only at the beginning, which makes it a prefix test.
  EXPECT_EQ(a.rfind(folder + "{", 0), 0u);
  EXPECT_EQ(a.back(), '}');
  EXPECT_FALSE(fs::exists(a)) << "only a name";

  std::string dir = temp.GetTempDir();
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(fs::is_directory(dir));

  fs::remove_all(folder);
  EXPECT_EQ(temp.Path(), folder) << "made again when it has gone";
  EXPECT_TRUE(fs::is_directory(folder));
}

// The process's folder is made on first use and kept: a fresh process shows where it goes.
QUIL_CHILD_MAIN(private_temp_path) {
  ::setenv("TMPDIR", AArgs.at(0).c_str(), 1);
  // TMPDIR has to be set before this first call, because the path is kept from then on.
  const std::string path = PrivateTempPath();
  const bool right = path == (TPrivateTempDirectory::DefaultBase() / std::to_string(::getpid())).string() + "/" &&
                     path.rfind(AArgs[0], 0) == 0 && GetBaseTempDir() == path &&
                     GetTempFilename().rfind(path, 0) == 0 && fs::is_directory(GetTempDir());
  std::cout << path << std::endl;
  return right ? 0 : 1;
}

// Runs in a child so that the environment and the kept path of the test process stay untouched.
TEST(PrivateTempPath, TheProcessFolderLivesInTheTemporaryFolder) {
  test::TempDir tmp;
  EXPECT_EQ(test::RunChild("private_temp_path", {tmp.Path().string()}), 0);
}

} // namespace
} // namespace quil
