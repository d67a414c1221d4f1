/*
 * Checks a mutex that is known by name across threads and processes and backed by lock files under
 * the run folder. Ownership belongs to a thread, so rival waits are made from a helper thread or
 * from child processes. The children report over named pipes, which fixes the order of events
 * without sleeping. Several tests count the files in the lock folder, so a handle left open by one
 * would upset another.
 */
#include "platform/windows/NamedMutex.h"

#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/windows/Fifo.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quil;
using quil::test::TFifo;

namespace {

// The calling thread may own the mutex and would then get it again at once, so the wait is made
// from a new thread. That thread must also do the release, or its end would abandon the mutex. An
// abandoned mutex is owned too and needs the same release.
TWaitResult WaitInOtherThread(TNamedMutex& AMutex, std::uint32_t ATimeout = 0) {
  TWaitResult result = TWaitResult::wrError;
  std::thread([&] {
    result = AMutex.WaitFor(ATimeout);
    if (result == TWaitResult::wrSignaled || result == TWaitResult::wrAbandoned)
      AMutex.Release();
  }).join();
  return result;
}

// The folder must exist, or the iterator throws, so a mutex has to have been made before. Sorted
// because a folder is listed in no fixed order.
std::vector<std::string> LockFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(platform::RunDir() / "locks"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

TEST(NamedMutex, OwnershipIsRecursivePerThread) {
  TNamedMutex mutex("Quil Agent");
  EXPECT_FALSE(mutex.AlreadyExisted());
  EXPECT_EQ(mutex.WaitFor(0), TWaitResult::wrSignaled);
  // The owner gets it at once even with an endless wait, but each wait is counted. After one
  // release another thread still times out; only the second frees it.
  EXPECT_EQ(mutex.WaitFor(INFINITE), TWaitResult::wrSignaled);
  EXPECT_EQ(WaitInOtherThread(mutex), TWaitResult::wrTimeout);
  mutex.Release();
  EXPECT_EQ(WaitInOtherThread(mutex, 20), TWaitResult::wrTimeout);
  mutex.Release();
  EXPECT_EQ(WaitInOtherThread(mutex), TWaitResult::wrSignaled);
  try {
    mutex.Release();
    FAIL() << "released a mutex it does not own";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_NOT_OWNER);
  }
}

TEST(NamedMutex, HandlesOfOneNameShareTheMutexWhateverTheNamespacePrefix) {
  TNamedMutex global("Global\\CommunicatorPort", true);
  TNamedMutex plain("CommunicatorPort", true); // exists already: not taken
  TNamedMutex local("Local\\CommunicatorPort");
  // The prefixes are dropped from the name, so all three handles lead to one mutex.
  EXPECT_TRUE(plain.AlreadyExisted());
  EXPECT_TRUE(local.AlreadyExisted());
  EXPECT_EQ(WaitInOtherThread(local), TWaitResult::wrTimeout);
  EXPECT_EQ(plain.WaitFor(0), TWaitResult::wrSignaled); // the same owner, recursively
  plain.Release();
  // Two holds were taken, by the first constructor and by the wait above, and two releases through
  // different handles clear them. Had the second constructor taken one as well, the next wait
  // would time out.
  global.Release();
  EXPECT_EQ(WaitInOtherThread(plain), TWaitResult::wrSignaled);
  EXPECT_EQ(TNamedMutex("Other").AlreadyExisted(), false);
}

TEST(NamedMutex, AThreadThatEndsOwningItAbandonsIt) {
  TNamedMutex mutex("TScannerJobAction");
  std::thread([&] { mutex.Acquire(); }).join();
  // The thread has ended by the time join returns. An abandoned mutex still passes to the waiter,
  // which must release it; the next wait is an ordinary one.
  EXPECT_EQ(mutex.WaitFor(0), TWaitResult::wrAbandoned);
  mutex.Release();
  EXPECT_EQ(mutex.WaitFor(0), TWaitResult::wrSignaled);
  mutex.Release();
}

TEST(NamedMutex, ClosingTheLastHandleReleasesItAndRemovesItsFiles) {
  {
    TNamedMutex mutex("ParkedUpdatesManagerClientMutex", true);
    // One file ends in ".open" and the other in ".lock".
    EXPECT_EQ(LockFiles().size(), 2u);
  }
  EXPECT_TRUE(LockFiles().empty());
  TNamedMutex again("ParkedUpdatesManagerClientMutex");
  // The handle was closed while it owned the mutex, yet the new one is not told of an abandoned
  // owner.
  EXPECT_EQ(again.WaitFor(0), TWaitResult::wrSignaled);
  again.Release();
}

TEST(NamedMutex, NamesBecomeSafeFileNames) {
  // A leading Global or Local prefix is dropped whatever its case. Other special characters become
  // a percent sign and their hex code, dots and slashes too, so a name cannot lead out of the lock
  // folder. The percent sign is itself escaped, as in "100%25", to keep it apart from an escape.
  struct TCase {
    std::string Name, File;
  } cases[] = {
      {"Quil Agent", "Quil%20Agent"},
      {"Global\\ULVEX_QUIL_TEMPLOCK_42", "ULVEX_QUIL_TEMPLOCK_42"},
      {"local\\x", "x"},
      {"..", "%2E%2E"},
      {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"},
      {"a\\b", "a%5Cb"},
      {"100%", "100%25"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::MutexFileName(c.Name), c.File) << c.Name;

  std::string longA(300, 'a'), longB = longA + "b";
  EXPECT_LE(platform::MutexFileName(longA).size(), 180u);
  // The names differ only in the character after the first 300, so plain cutting to 180 would make
  // them one mutex.
  EXPECT_NE(platform::MutexFileName(longA), platform::MutexFileName(longB));

  TNamedMutex escape("Global\\../../x/y");
  for (const auto& name : LockFiles())
    EXPECT_EQ(name.rfind("%2E%2E%2F%2E%2E%2Fx%2Fy.", 0), 0u) << name;
  // Nothing is left after the prefix, and an empty name is refused.
  EXPECT_THROW(TNamedMutex("Global\\"), EArgumentException);
}

// Creates the mutex AArgs[0], owned when AArgs[1] is "own", reports on AArgs[2] and waits
// for AArgs[3] (or to be killed).
QUIL_CHILD_MAIN(MutexHolder) {
  TNamedMutex mutex(AArgs.at(0), AArgs.at(1) == "own");
  if (mutex.AlreadyExisted())
    return 1;
  TFifo ready(AArgs.at(2));
  TFifo gate(AArgs.at(3));
  // Sent once the mutex exists, so the parent cannot look for it too early.
  ready.Signal();
  // The tests open no writing end of this pipe, so the child stays here, holding its handle, until
  // it is killed.
  gate.WaitFor();
  return 0;
}

TEST(NamedMutex, AKilledOwnerLeavesItAbandonedToTheNext) {
  quil::test::TempDir dir;
  TFifo ready(dir / "ready");
  auto child = quil::test::SpawnChild("MutexHolder",
                                      {"Global\\ULVEX_QUIL_TEMPLOCK_7", "own", ready.Path(), (dir / "gate").string()});
  ready.WaitFor();
  TNamedMutex mutex("Global\\ULVEX_QUIL_TEMPLOCK_7");
  EXPECT_TRUE(mutex.AlreadyExisted());
  EXPECT_EQ(mutex.WaitFor(0), TWaitResult::wrTimeout);
  EXPECT_EQ(mutex.WaitFor(30), TWaitResult::wrTimeout);

  // A killed process runs no destructors, so nothing in the child itself can release the mutex.
  child.Kill(SIGKILL);
  // An end by a signal is reported as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  EXPECT_EQ(mutex.WaitFor(INFINITE), TWaitResult::wrAbandoned);
  mutex.Release();
  EXPECT_EQ(mutex.WaitFor(0), TWaitResult::wrSignaled);
  mutex.Release();
}

TEST(NamedMutex, OpenExistingFindsOnlyAMutexWithAnOpenHandle) {
  // Starts at a value that neither outcome gives, so both results show that the call wrote it.
  int error = -1;
  EXPECT_EQ(TNamedMutex::OpenExisting("Global\\ULVEX_QUIL_TEMPLOCK_9", &error), nullptr);
  EXPECT_EQ(error, 2);

  quil::test::TempDir dir;
  TFifo ready(dir / "ready");
  auto child = quil::test::SpawnChild("MutexHolder",
                                      {"Global\\ULVEX_QUIL_TEMPLOCK_9", "open", ready.Path(), (dir / "gate").string()});
  ready.WaitFor();
  {
    // Closed at the end of this block while the child still has its handle, so closing it must
    // leave the files in place.
    auto opened = TNamedMutex::OpenExisting("Global\\ULVEX_QUIL_TEMPLOCK_9", &error);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(opened->WaitFor(0), TWaitResult::wrSignaled); // open, not owned
    opened->Release();
  }
  child.Kill(SIGKILL);
  child.Wait();
  // The killed process left its files; the next look removes them.
  EXPECT_EQ(LockFiles().size(), 2u);
  EXPECT_EQ(TNamedMutex::OpenExisting("Global\\ULVEX_QUIL_TEMPLOCK_9", &error), nullptr);
  EXPECT_EQ(error, 2);
  EXPECT_TRUE(LockFiles().empty());
}

// Adds one to the number in AArgs[1] AArgs[2] times, each under the mutex AArgs[0].
QUIL_CHILD_MAIN(MutexCounter) {
  TNamedMutex mutex(AArgs.at(0));
  int rounds = std::stoi(AArgs.at(2));
  for (int i = 0; i < rounds; ++i) {
    mutex.Acquire();
    int value = 0;
    std::ifstream(AArgs[1]) >> value;
    // The temporary stream closes at the end of the statement, so the number is in the file before
    // the mutex is released. Without the mutex two processes could read the same value and one
    // addition would be lost.
    std::ofstream(AArgs[1], std::ios::trunc) << value + 1;
    mutex.Release();
  }
  return 0;
}

TEST(NamedMutex, ExcludesOtherProcesses) {
  quil::test::TempDir dir;
  std::string counter = (dir / "counter").string();
  std::ofstream(counter) << 0;
  constexpr int Rounds = 300;
  auto a = quil::test::SpawnChild("MutexCounter", {"Global\\Counter", counter, std::to_string(Rounds)});
  // Leaves out the prefix on purpose: both spellings must exclude each other across processes too.
  auto b = quil::test::SpawnChild("MutexCounter", {"Counter", counter, std::to_string(Rounds)});
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  int value = 0;
  std::ifstream(counter) >> value;
  EXPECT_EQ(value, 2 * Rounds);
}

// The lock files are the owner's alone: another user can neither open them nor take a lock
// the agent would wait on, and a file left with a wider mode is closed to others again.
TEST(NamedMutex, AnotherUserCannotTakeTheLocks) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a check as the user 65534";
  const auto locks = platform::RunDir() / "locks";
  const auto open = locks / (platform::MutexFileName("Quil Agent") + ".open");
  const auto lock = locks / (platform::MutexFileName("Quil Agent") + ".lock");
  {
    std::filesystem::create_directories(locks);
    std::ofstream(lock).close();
    // Made in advance with a mode that others can read, so the constructor below has to narrow it
    // to 0600.
    std::filesystem::permissions(lock, std::filesystem::perms(0644));
  }
  TNamedMutex mutex("Quil Agent");
  struct stat info {};
  ASSERT_EQ(0, ::stat(locks.c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);
  for (const auto& file : {open, lock}) {
    ASSERT_EQ(0, ::stat(file.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777) << file;
  }
  // The user may reach the folders above, so that only the lock folder's and files' own
  // modes keep it out.
  for (auto dir = platform::RunDir(); dir.has_relative_path(); dir = dir.parent_path()) {
    // Adds the right to pass through for group and others and keeps the other mode bits. Without
    // it the probe could fail at a folder higher up and prove nothing about the locks.
    if (::stat(dir.c_str(), &info) == 0 && (info.st_mode & 0001) == 0)
      ::chmod(dir.c_str(), (info.st_mode & 07777) | 0011);
  }
  // Exits with the number of files the user could take a lock on.
  const std::string script = "import fcntl, sys\n"
                             "taken = 0\n"
                             "for name in sys.argv[1:]:\n"
                             "    try:\n"
                             "        f = open(name, 'rb')\n"
                             "        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                             "        taken += 1\n"
                             "    except OSError:\n"
                             "        pass\n"
                             "sys.exit(taken)\n";
  // Gives up the user, group and extra groups before Python starts. The lock is tried without
  // waiting, so a held one cannot hang the test, and -1 for a failed start matches neither
  // expected count.
  auto probe = [&](const std::vector<std::string>& AFiles) {
    std::vector<std::string> args{"/usr/bin/setpriv", "--reuid",          "65534", "--regid", "65534",
                                  "--clear-groups",   "/usr/bin/python3", "-c",    script};
    args.insert(args.end(), AFiles.begin(), AFiles.end());
    auto child = platform::StartProcess(args);
    return child.Started() ? child.Wait() : -1;
  };
  EXPECT_EQ(0, probe({open.string(), lock.string()}));
  // The probe itself works: a file the user may read is taken.
  const auto mine = platform::RunDir() / "readable";
  std::ofstream(mine).close();
  std::filesystem::permissions(mine, std::filesystem::perms(0644));
  EXPECT_EQ(1, probe({mine.string()}));
}
