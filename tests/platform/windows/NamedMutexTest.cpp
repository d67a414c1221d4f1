#include "platform/windows/NamedMutex.h"

#include "platform/PlatformPaths.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/windows/Fifo.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>

using namespace quil;
using quil::test::TFifo;

namespace {

TWaitResult WaitInOtherThread(TNamedMutex& AMutex, std::uint32_t ATimeout = 0) {
  TWaitResult result = TWaitResult::wrError;
  std::thread([&] {
    result = AMutex.WaitFor(ATimeout);
    if (result == TWaitResult::wrSignaled || result == TWaitResult::wrAbandoned)
      AMutex.Release();
  }).join();
  return result;
}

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
  EXPECT_TRUE(plain.AlreadyExisted());
  EXPECT_TRUE(local.AlreadyExisted());
  EXPECT_EQ(WaitInOtherThread(local), TWaitResult::wrTimeout);
  EXPECT_EQ(plain.WaitFor(0), TWaitResult::wrSignaled); // the same owner, recursively
  plain.Release();
  global.Release();
  EXPECT_EQ(WaitInOtherThread(plain), TWaitResult::wrSignaled);
  EXPECT_EQ(TNamedMutex("Other").AlreadyExisted(), false);
}

TEST(NamedMutex, AThreadThatEndsOwningItAbandonsIt) {
  TNamedMutex mutex("TScannerJobAction");
  std::thread([&] { mutex.Acquire(); }).join();
  EXPECT_EQ(mutex.WaitFor(0), TWaitResult::wrAbandoned);
  mutex.Release();
  EXPECT_EQ(mutex.WaitFor(0), TWaitResult::wrSignaled);
  mutex.Release();
}

TEST(NamedMutex, ClosingTheLastHandleReleasesItAndRemovesItsFiles) {
  {
    TNamedMutex mutex("ParkedUpdatesManagerClientMutex", true);
    EXPECT_EQ(LockFiles().size(), 2u);
  }
  EXPECT_TRUE(LockFiles().empty());
  TNamedMutex again("ParkedUpdatesManagerClientMutex");
  EXPECT_EQ(again.WaitFor(0), TWaitResult::wrSignaled);
  again.Release();
}

TEST(NamedMutex, NamesBecomeSafeFileNames) {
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
  EXPECT_NE(platform::MutexFileName(longA), platform::MutexFileName(longB));

  TNamedMutex escape("Global\\../../x/y");
  for (const auto& name : LockFiles())
    EXPECT_EQ(name.rfind("%2E%2E%2F%2E%2E%2Fx%2Fy.", 0), 0u) << name;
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
  ready.Signal();
  gate.WaitFor();
  return 0;
}

TEST(NamedMutex, AKilledOwnerLeavesItAbandonedToTheNext) {
  quil::test::TempDir dir;
  TFifo ready(dir / "ready");
  auto child = quil::test::SpawnChild("MutexHolder", {"Global\\ULVEX_QUIL_TEMPLOCK_7", "own",
                                                      ready.Path(), (dir / "gate").string()});
  ready.WaitFor();
  TNamedMutex mutex("Global\\ULVEX_QUIL_TEMPLOCK_7");
  EXPECT_TRUE(mutex.AlreadyExisted());
  EXPECT_EQ(mutex.WaitFor(0), TWaitResult::wrTimeout);
  EXPECT_EQ(mutex.WaitFor(30), TWaitResult::wrTimeout);

  child.Kill(SIGKILL);
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  EXPECT_EQ(mutex.WaitFor(INFINITE), TWaitResult::wrAbandoned);
  mutex.Release();
  EXPECT_EQ(mutex.WaitFor(0), TWaitResult::wrSignaled);
  mutex.Release();
}

TEST(NamedMutex, OpenExistingFindsOnlyAMutexWithAnOpenHandle) {
  int error = -1;
  EXPECT_EQ(TNamedMutex::OpenExisting("Global\\ULVEX_QUIL_TEMPLOCK_9", &error), nullptr);
  EXPECT_EQ(error, 2);

  quil::test::TempDir dir;
  TFifo ready(dir / "ready");
  auto child = quil::test::SpawnChild("MutexHolder", {"Global\\ULVEX_QUIL_TEMPLOCK_9", "open",
                                                      ready.Path(), (dir / "gate").string()});
  ready.WaitFor();
  {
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
  auto a =
      quil::test::SpawnChild("MutexCounter", {"Global\\Counter", counter, std::to_string(Rounds)});
  auto b = quil::test::SpawnChild("MutexCounter", {"Counter", counter, std::to_string(Rounds)});
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  int value = 0;
  std::ifstream(counter) >> value;
  EXPECT_EQ(value, 2 * Rounds);
}
