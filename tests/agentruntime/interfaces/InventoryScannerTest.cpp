/*
 * Checks the behaviour TInventoryScanner gives to its descendants, and the process-wide values in
 * GlobalTypes and GlobalInterfaceInstancesClient. A probe scanner overrides the scan methods to
 * record their arguments and overrides Sleep to advance a fake clock, so the waiting tests take no
 * real time. Calls go in through IAgentTask or WaitSeconds and are judged by what the probe
 * recorded. The globals are set, read and cleared, including one whose object reads the global
 * again while it is being destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/interfaces/InventoryScanner.h"
#include "model/jobactions/ScannerJobAction.h"
#include "platform/rtl/Clock.h"

namespace quil::test {
namespace {

using namespace std::chrono_literals;

// Records what the base hands on; its sleeps move a fake clock instead of waiting.
class TProbeScanner final : public TInventoryScanner {
public:
  explicit TProbeScanner(std::shared_ptr<TFakeClock> AClock)
      : TInventoryScanner(nullptr, nullptr), FClock(std::move(AClock)) {}
  using TInventoryScanner::WaitSeconds;

  bool ExecuteScan(const std::string& AClientId, TScannerJobAction& AJobAction,
                   const TCanContinueProcessing& ACanContinueProcessing) override {
    ScannedFor = AClientId;
    // Keeps the address and not a copy, so the test can prove that the caller's own object
    // arrived. It is valid only while that object lives.
    ScannedAction = &AJobAction;
    return ACanContinueProcessing();
  }
  bool ScanOnly(const std::string&, TScannerJobAction&, const TCanContinueProcessing&,
                const std::string& ATargetDir) override {
    return ATargetDir == "/tmp/scan";
  }
  std::string GetAgentTaskId() override { return "{F21E8F93-BA40-41E7-A9FB-A0771FA3480B}"; }

  std::string ScannedFor;
  TScannerJobAction* ScannedAction = nullptr;
  std::vector<std::chrono::milliseconds> Sleeps;

protected:
  void Sleep(std::chrono::milliseconds ADuration) override {
    Sleeps.push_back(ADuration);
    // The clock has to move along with the recorded sleep, so that code reading the time sees the
    // wait as having passed.
    FClock->Advance(ADuration);
  }

private:
  std::shared_ptr<TFakeClock> FClock;
};

class InventoryScanner : public ::testing::Test {
protected:
  // The clock comes first because the override and the scanner are both built from it; they are
  // also destroyed before it.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FOverride{FClock};
  TProbeScanner FScanner{FClock};
};

TEST_F(InventoryScanner, TaskOperationsReachTheScanner) {
  TScannerJobAction LAction;
  // Calling through the interface shows that Execute ends up in the overridden ExecuteScan and
  // that its result comes back unchanged.
  IAgentTask& LTask = FScanner;
  EXPECT_TRUE(LTask.Execute("client-1", LAction, [] { return true; }));
  EXPECT_EQ("client-1", FScanner.ScannedFor);
  EXPECT_EQ(&LAction, FScanner.ScannedAction);
  EXPECT_FALSE(LTask.Execute("client-1", LAction, [] { return false; })) << "the scan's own answer";
  EXPECT_TRUE(LTask.ScanOnly(
      "client-1", LAction, [] { return true; }, "/tmp/scan"));
  EXPECT_EQ("{F21E8F93-BA40-41E7-A9FB-A0771FA3480B}", LTask.GetAgentTaskId());
  EXPECT_EQ("TInventoryScanner", TInventoryScanner::StaticClassInfo().Name());
  EXPECT_TRUE(FScanner.InheritsFrom<TInventoryScanner>());
}

TEST_F(InventoryScanner, WaitSecondsAsksBeforeEverySecond) {
  int LAsked = 0;
  // The callback counts its calls and keeps answering true. Three seconds must give three
  // questions and three sleeps of one second, not one long sleep during which a stop would go
  // unnoticed.
  FScanner.WaitSeconds(3, [&] { return ++LAsked > 0; });
  EXPECT_EQ(3, LAsked);
  EXPECT_EQ((std::vector<std::chrono::milliseconds>{1s, 1s, 1s}), FScanner.Sleeps);
}

TEST_F(InventoryScanner, WaitSecondsEndsWhenTheAnswerTurnsFalse) {
  // With StopAfter 2 the callback answers true at counts 0 and 1 and false at 2, so two of the ten
  // seconds are slept. With 0 the first answer is already false and there is no sleep, which shows
  // that the question comes before the sleep.
  struct {
    int StopAfter;
    std::size_t Sleeps;
  } const LCases[] = {{0, 0}, {2, 2}};
  for (const auto& c : LCases) {
    SCOPED_TRACE(c.StopAfter);
    FScanner.Sleeps.clear();
    int LAsked = 0;
    FScanner.WaitSeconds(10, [&] { return LAsked++ < c.StopAfter; });
    EXPECT_EQ(c.Sleeps, FScanner.Sleeps.size());
  }
}

TEST_F(InventoryScanner, WaitSecondsWithNothingToWaitFor) {
  int LAsked = 0;
  // Zero and negative times return without asking, and an empty callback means no wait at all
  // instead of a call into nothing.
  FScanner.WaitSeconds(0, [&] { return ++LAsked > 0; });
  FScanner.WaitSeconds(-5, [&] { return ++LAsked > 0; });
  FScanner.WaitSeconds(5, nullptr);
  EXPECT_EQ(0, LAsked);
  EXPECT_TRUE(FScanner.Sleeps.empty());
}

// An interface whose release reads the global it was held in, as a connector shutting down may.
class TReadsBackOnRelease final : public IRepoLink {
public:
  // Get must already return null at this point. If the global dropped its reference while holding
  // a lock that is not recursive, this read would hang.
  ~TReadsBackOnRelease() override { SeenOnRelease = GRepoLink.Get() == nullptr; }
  bool DownloadFile(TDfrContentType, const std::string&, const std::string&) override { return false; }
  bool FileExistsInRepo(TDfrContentType, const std::string&) override { return false; }
  TDistribFileRepo* GetCurrentFileRepo(TDfrContentType) override { return nullptr; }
  void LoadFileRepos(const std::string&) override {}
  std::string GetRemoteBasePath(TDfrContentType) override { return {}; }
  bool RequestConnection(TDfrContentType) override { return false; }
  void ReleaseConnection(TDfrContentType) override {}
  // Static because the test reads it after the object is gone.
  static inline bool SeenOnRelease = false;
};

TEST(ProcessGlobals, HoldAndReleaseTheirValues) {
  GClientId.Set("{11111111-2222-4333-8444-555555555555}");
  GPrimaryMac.Set("00:11:22:33:44:55");
  EXPECT_EQ("{11111111-2222-4333-8444-555555555555}", GClientId.Get());
  EXPECT_EQ("00:11:22:33:44:55", GPrimaryMac.Get());
  GClientId.Clear();
  GPrimaryMac.Clear();
  EXPECT_EQ("", GClientId.Get());

  auto LLink = std::make_shared<TReadsBackOnRelease>();
  // A weak reference watches the object without keeping it alive. The strong one is moved into the
  // global, so Clear releases the last owner and the destructor runs inside that call.
  std::weak_ptr<IRepoLink> LWatch = LLink;
  GRepoLink.Set(std::move(LLink));
  EXPECT_EQ(LWatch.lock(), GRepoLink.Get());
  GRepoLink.Clear();
  EXPECT_TRUE(LWatch.expired());
  EXPECT_TRUE(TReadsBackOnRelease::SeenOnRelease) << "released outside the lock, after the value was gone";
  // This test sets neither of these two, so they must read as null and not fail.
  EXPECT_EQ(nullptr, GWumJobListProvider.Get());
  EXPECT_EQ(nullptr, GServerListProvider.Get());
}

} // namespace
} // namespace quil::test
