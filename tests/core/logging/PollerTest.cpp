/*
 * Tests the poller that watches a logging configuration file and applies it to a back end. Most
 * tests replace its timer with one fired by hand, so each look at the file happens at a known
 * moment and write times can be chosen freely. Two tests use the real thing: one waits for the
 * poller's own thread to load a file, the other starts and stops the process-wide poller from
 * registry settings.
 */
#include "core/logging/UlvexLogger.h"
#include "core/logging/UlvexLoggerConfig.h"
#include "core/logging/UlvexLoggerState.h"
#include "platform/windows/Registry.h"
#include "tests/core/logging/ProcessLogging.h"
#include "tests/support/TestSupport.h"

#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>

using namespace quil;
namespace fs = std::filesystem;

namespace {

// A timer the test fires by hand.
class TManualTimer : public TUlvexLoggerCustomTimer {
public:
  // Hands its address to the test before ownership passes to the poller. The pointer is valid only
  // while that poller lives.
  explicit TManualTimer(TManualTimer** ASelf) { *ASelf = this; }
  void Run() override { ++FRuns; }
  void Stop() override {}
  void Fire() { FTrigger(); }
  int FRuns = 0;
};

// Sets the write time explicitly, after the content, so that newer and older files do not depend
// on how fast the test runs.
void WriteConfig(const fs::path& AFile, const std::string& ALevel, fs::file_time_type AWhen) {
  std::ofstream(AFile) << "level = " << ALevel << "\n";
  fs::last_write_time(AFile, AWhen);
}

} // namespace

TEST(UlvexLoggerConfigTimer, LoadsTheFileOncePerNewerWriteTimeAndResetsWhenItGoes) {
  quil::test::TempDir dir;
  const fs::path file = dir / "agent.sic";
  // One hour back, so that the later times of ten and twenty minutes after t0 still lie in the
  // past.
  const auto t0 = fs::file_time_type::clock::now() - std::chrono::hours(1);
  TLogBackend backend("app");
  TManualTimer* timer = nullptr;
  TUlvexLoggerConfigTimer poller(&backend, file.string(), 9500, std::make_unique<TManualTimer>(&timer));
  int loaded = 0, resets = 0;
  poller.SetOnConfigLoaded([&] { ++loaded; });
  poller.SetOnResetConfig([&] { ++resets; });
  EXPECT_EQ(1, timer->FRuns);
  EXPECT_EQ(9500u, timer->GetPeriod());

  timer->Fire();
  EXPECT_EQ(0, loaded);
  EXPECT_EQ(0, resets) << "no file seen yet: nothing to reset";

  WriteConfig(file, "error", t0 + std::chrono::minutes(10));
  // The first look loads the file; the second sees the same write time and must not load it again.
  timer->Fire();
  timer->Fire();
  EXPECT_EQ(1, loaded);
  EXPECT_EQ(TLogLevel::Error, backend.Level());

  WriteConfig(file, "warning", t0 + std::chrono::minutes(20));
  timer->Fire();
  EXPECT_EQ(2, loaded);
  EXPECT_EQ(TLogLevel::Warning, backend.Level());

  WriteConfig(file, "fatal", t0); // a copy with an older write time
  timer->Fire();
  EXPECT_EQ(2, loaded);
  EXPECT_EQ(TLogLevel::Warning, backend.Level());

  fs::remove(file);
  // The first look after the removal resets, the second finds the file still gone and must not
  // repeat it.
  timer->Fire();
  timer->Fire();
  EXPECT_EQ(1, resets);
}

TEST(UlvexLoggerConfigTimer, LoadsAFilePresentAtTheStartWithoutCallingBack) {
  quil::test::TempDir dir;
  WriteConfig(dir / "a.sic", "fatal", fs::file_time_type::clock::now());
  TLogBackend backend("app");
  TManualTimer* timer = nullptr;
  TUlvexLoggerConfigTimer poller(&backend, (dir / "a.sic").string(), 100, std::make_unique<TManualTimer>(&timer));
  int loaded = 0;
  // The constructor has already loaded the file by now, so this callback cannot see that load.
  // Firing the timer on the unchanged file must not report it late.
  poller.SetOnConfigLoaded([&] { ++loaded; });
  EXPECT_EQ(TLogLevel::Fatal, backend.Level());
  timer->Fire();
  EXPECT_EQ(0, loaded);
}

TEST(UlvexLoggerConfigTimer, RefusesAMissingBackEndAndAZeroPeriod) {
  TLogBackend backend("app");
  // Written as try and catch because the message is checked too, which EXPECT_THROW alone would
  // not do.
  try {
    TUlvexLoggerConfigTimer poller(nullptr, "a.sic", 10);
    FAIL();
  } catch (const ELogBackendError& error) {
    EXPECT_STREQ("ASmartInspect is not assigned", error.what());
  }
  try {
    TUlvexLoggerConfigTimer poller(&backend, "a.sic", 0);
    FAIL();
  } catch (const ELogBackendError& error) {
    EXPECT_STREQ("APeriod is zero", error.what());
  }
}

TEST(UlvexLoggerConfigTimer, ItsThreadLoadsANewFileAndStopsAtOnce) {
  quil::test::TempDir dir;
  TLogBackend backend("app");
  // The lock, the condition and the counter stand outside the block because the poller's thread
  // uses them until the poller is destroyed.
  std::mutex lock;
  std::condition_variable changed;
  int loaded = 0;
  {
    TUlvexLoggerConfigTimer poller(&backend, (dir / "b.sic").string(), 1);
    poller.SetOnConfigLoaded([&] {
      std::lock_guard guard(lock);
      ++loaded;
      changed.notify_all();
    });
    WriteConfig(dir / "b.sic", "error", fs::file_time_type::clock::now());
    // Declared after the poller, so it is released first at the end of the block. A callback
    // waiting for the lock can then finish while the poller is being destroyed. The predicate also
    // covers a load that came before the wait.
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return loaded > 0; });
  }
  EXPECT_EQ(TLogLevel::Error, backend.Level());
}

TEST(UlvexLoggerConfigTimer, TheExportsStartOnePollerThatAConfigFileSwitchesOn) {
  quil::test::TFreshProcessLogging fresh;
  quil::test::TempDir dir;
  TRegistry key(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(key.OpenKey(kUlvexLoggerSettingsKey, true));
  key.WriteString("ConfigFileName", (dir / "c.sic").string());
  key.WriteInteger("ConfigPeriod", 0); // mended to the default period
  StopUlvexLoggerConfigTimer();
  StartUlvexLoggerConfigTimer();
  // A second start, like the second stop below, must be harmless.
  StartUlvexLoggerConfigTimer();
  EXPECT_TRUE(UlvexLoggingIsOff());
  std::ofstream(dir / "c.sic") << "enabled = true\n";
  StopUlvexLoggerConfigTimer();
  StopUlvexLoggerConfigTimer();
  EXPECT_TRUE(UlvexLoggingIsOff()) << "the poller was stopped before its first look";
}
