// The update manager with a scripted update-file servant and update driver.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <set>

#include "platform/rtl/StopSignal.h"
#include "service/update/ClientUpdateManager.h"
#include "service/update/UpdateServices.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/selfupdate/driver/UpdateFixture.h"
#include "tests/service/container/StandinSender.h"

namespace quil {
namespace {

using namespace quil::test;

// Answers DownloadPatch from a set of levels that fail; a gate holds every download until opened.
class TScriptedServant final : public IUpdateFileServant {
public:
  // A full download is recorded as 0, which keeps it apart from the patch levels.
  bool DownloadFull(const TFullUpdateInfo&, bool) override {
    Pass();
    std::lock_guard LGuard(FLock);
    FCalls.push_back(0);
    return true;
  }
  bool DownloadPatch(const TPatch& APatch) override {
    // Pass takes FLock itself, so it must be called before the guard below, or the thread would
    // block on its own lock.
    const bool LOpened = Pass();
    std::lock_guard LGuard(FLock);
    // A download cut at the gate is recorded with its level negated: patch 3 gives 3 when it went
    // through and -3 when it was stopped.
    FCalls.push_back(LOpened ? APatch.GetPatchLevel() : -APatch.GetPatchLevel());
    return LOpened && !FFailing.contains(APatch.GetPatchLevel());
  }
  // Holds the downloads that reach the gate from now on. Those already through are not called
  // back.
  void Close() {
    std::lock_guard LGuard(FLock);
    FOpen = false;
  }
  void Open() {
    {
      std::lock_guard LGuard(FLock);
      FOpen = true;
    }
    FChanged.notify_all();
  }
  // Waits until a download waits at the closed gate.
  void AwaitWaiting() {
    // Call Close first. With an open gate a download counts as waiting only for a moment, and this
    // wait has no time limit.
    std::unique_lock LGuard(FLock);
    FChanged.wait(LGuard, [&] { return FWaiting > 0; });
  }
  std::vector<int> Calls() {
    std::lock_guard LGuard(FLock);
    return FCalls;
  }
  // Set this and FIgnoresStop before a download starts, as tests write them without the lock.
  std::set<int> FFailing;
  // A download stuck where no stop reaches.
  bool FIgnoresStop = false;

private:
  // Like a transfer of the platform, the wait at the gate ends when the thread is stopped.
  bool Pass() {
    std::unique_lock LGuard(FLock);
    ++FWaiting;
    FChanged.notify_all();
    // The wait returns the state of the gate: true once it is open, false if the stop came while
    // it was closed. A default stop_token can never be stopped, so with FIgnoresStop only Open
    // ends the wait.
    const bool LOpened =
        FChanged.wait(LGuard, FIgnoresStop ? std::stop_token() : ThisThreadStopToken(), [&] { return FOpen; });
    --FWaiting;
    return LOpened;
  }
  std::mutex FLock;
  std::condition_variable_any FChanged;
  bool FOpen = true;
  int FWaiting = 0;
  std::vector<int> FCalls;
};

// Answers as told; with a servant, it first fetches patch 1 through it, as the driver does.
class TScriptedUpdater final : public IClientUpdater {
public:
  bool Execute(bool AIsMajorVersionDifferent) override {
    // Recorded before the fetch, so an update whose download is cut still shows up in Calls.
    Calls.push_back(AIsMajorVersionDifferent);
    if (Servant && !Servant->DownloadPatch(*MakePatch(6, 1, 1, TUpdateStatus::usInstalled, "sum")))
      return false;
    return Answer;
  }
  std::vector<bool> Calls;
  bool Answer = true;
  std::shared_ptr<IUpdateFileServant> Servant;
};

class ClientUpdateManagerTest : public ::testing::Test {
protected:
  // Hands over the servant that FServant holds at this moment, so a test that wants another one
  // must replace it first.
  std::shared_ptr<TClientUpdateManager> MakeManager(TUpdateMainThreadPost APost = {}) {
    return std::make_shared<TClientUpdateManager>(FStatus, FServant, nullptr, FUpdater, FDir.Path(), std::move(APost));
  }
  // Keeps the order of the levels, which matters because a parking pass works from the last entry
  // to the first.
  std::vector<std::unique_ptr<TPatch>> Patches(std::initializer_list<int> ALevels) {
    std::vector<std::unique_ptr<TPatch>> LList;
    for (int LLevel : ALevels)
      LList.push_back(MakePatch(6, 1, LLevel, TUpdateStatus::usPublished, "sum"));
    return LList;
  }
  std::string Store() const { return (FDir / "Updates" / "Updates.xml").string(); }

  TLogCapture FLog;
  TempDir FDir;
  std::shared_ptr<TRecordingStatus> FStatus = std::make_shared<TRecordingStatus>();
  std::shared_ptr<TScriptedServant> FServant = std::make_shared<TScriptedServant>();
  std::shared_ptr<TScriptedUpdater> FUpdater = std::make_shared<TScriptedUpdater>();
};

TEST_F(ClientUpdateManagerTest, AParkingPassParksWhatItCanAndEndsOnTheMainThread) {
  std::deque<std::function<void()>> LMainThread;
  std::mutex LMainLock;
  // The handlers are queued instead of run, so the test plays the main thread and decides when the
  // end of the pass is handled. The lock is there because the parking thread does the posting.
  auto LManager = MakeManager([&](std::function<void()> AHandler) {
    std::lock_guard LGuard(LMainLock);
    LMainThread.push_back(std::move(AHandler));
  });
  int LFinished = 0;
  auto LSubscription = LManager->GetOnFinishedParking().Subscribe([&](TObject* ASender) {
    EXPECT_EQ(ASender, LManager.get());
    ++LFinished;
  });

  // An empty list is only logged and starts no thread.
  LManager->ParkUpdates(false, nullptr, {});
  EXPECT_EQ(LManager->GetLastParkingThread(), nullptr);
  EXPECT_NE(FLog.Text().find("No updates for parking available"), std::string::npos);

  FServant->FFailing = {4};
  FServant->Close();
  LManager->ParkUpdates(false, nullptr, Patches({3, 4, 5}));
  // From here the first pass is surely at work, held at patch 5, so the job with patch 9 must be
  // turned away.
  FServant->AwaitWaiting();
  LManager->ParkUpdates(false, nullptr, Patches({9}));
  EXPECT_NE(FLog.Text().find("A parking thread is already running.The new park job is canceled"), std::string::npos);
  FServant->Open();
  auto LThread = LManager->GetLastParkingThread();
  ASSERT_NE(LThread, nullptr);
  // Once the thread has ended, its results and the queue can be read without a lock.
  LThread->WaitFor();
  EXPECT_EQ(FServant->Calls(), (std::vector<int>{5, 4, 3})) << "from the last entry to the first";
  // Parked patches leave the thread's list, so of 3, 4 and 5 only the failed 4 remains, and the
  // store holds the other two.
  ASSERT_EQ(LThread->GetPatchList().size(), 1u);
  EXPECT_EQ(LThread->GetPatchList()[0]->GetPatchLevel(), 4);
  auto LAgent = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  ASSERT_TRUE(LAgent->LoadFromFile(Store()));
  EXPECT_EQ(LAgent->GetPatchCount(), 2);
  EXPECT_NE(LAgent->GetPatch(6, 1, 5), nullptr);

  EXPECT_TRUE(LManager->IsParkingInProgress()) << "until the main thread handles the end";
  EXPECT_EQ(LFinished, 0);
  ASSERT_EQ(LMainThread.size(), 1u);
  // Running the queued handler raises the event and ends the state of parking.
  LMainThread.front()();
  EXPECT_EQ(LFinished, 1);
  EXPECT_FALSE(LManager->IsParkingInProgress());
}

// A download that sees the thread's stop, as the platform's transfers do, is cut and parks
// nothing; one that does not see it completes. Either way no further file is fetched.
TEST_F(ClientUpdateManagerTest, AStopCutsTheFileInWorkOrEndsThePassAfterIt) {
  struct TCase {
    bool SeesStop;
    std::vector<int> Calls;
    int Parked;
  };
  // Patch 3 is last in the list and so is the file in work when the stop comes. It is either cut,
  // giving -3 and nothing parked, or completed, giving 3 and one parked. Patches 2 and 1 must not
  // appear in either case.
  for (const TCase& c : {TCase{true, {-3}, 0}, TCase{false, {3}, 1}}) {
    SCOPED_TRACE(c.SeesStop ? "a download that sees the stop" : "one that does not");
    // Both rounds share FDir, so the store of the round before has to go.
    fs::remove_all(FDir / "Updates");
    FServant = std::make_shared<TScriptedServant>();
    FServant->FIgnoresStop = !c.SeesStop;
    auto LManager = MakeManager();
    FServant->Close();
    LManager->ParkUpdates(false, nullptr, Patches({1, 2, 3}));
    FServant->AwaitWaiting();
    // StopParking waits for the pass to end, so it needs a thread of its own while the test
    // handles the gate.
    std::thread LStopper([&] { LManager->StopParking(); });
    // The gate may open only after the stop has been requested. Otherwise patch 3 could finish
    // early and patch 2 would be fetched as well.
    while (!LManager->GetLastParkingThread()->GetTerminated())
      std::this_thread::yield();
    if (!c.SeesStop)
      FServant->Open();
    LStopper.join();
    EXPECT_EQ(FServant->Calls(), c.Calls);
    EXPECT_FALSE(LManager->IsParkingInProgress());
    // The result of loading is ignored, because in the first round nothing was parked.
    auto LAgent = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
    (void)LAgent->LoadFromFile(Store());
    EXPECT_EQ(LAgent->GetPatchCount(), c.Parked);
  }
}

TEST_F(ClientUpdateManagerTest, AStopWaitsAtMost3000MsForADownloadThatHangs) {
  auto LClock = std::make_shared<TFakeClock>();
  TClockOverride LOverride(LClock);
  auto LManager = MakeManager();
  std::chrono::milliseconds LWaited{0};
  // Each pause moves the fake clock instead of sleeping, so the 3000 ms limit is reached without
  // real waiting. Without the advance the limit would never come.
  LManager->SetPause([&](std::chrono::milliseconds AStep) {
    LWaited += AStep;
    LClock->Advance(AStep);
  });
  FServant->FIgnoresStop = true;
  FServant->Close();
  LManager->ParkUpdates(false, nullptr, Patches({1, 2}));
  FServant->AwaitWaiting();
  LManager->StopParking();
  EXPECT_GE(LWaited, std::chrono::milliseconds(3000));
  // Leaves room for the last step to overshoot the limit by less than 100 ms.
  EXPECT_LT(LWaited, std::chrono::milliseconds(3100));
  EXPECT_NE(FLog.Text().find("did not stop within 3000 ms"), std::string::npos);
  auto LThread = LManager->GetLastParkingThread();
  // StopParking has given up waiting, but the thread is still held at the gate. Opening it lets
  // the thread finish patch 2 and end before the fixture is destroyed.
  EXPECT_FALSE(LThread->GetFinished());
  FServant->Open();
  LThread->WaitFor();
  EXPECT_EQ(FServant->Calls(), std::vector<int>{2}) << "the stop still ends the pass after its file";
}

TEST_F(ClientUpdateManagerTest, AnUpdateWaitsForTheParkingAndStartsClean) {
  // Parked: patches 1 and 2 with their folders; "Ready.dat" is there.
  auto LManager = MakeManager();
  LManager->SetForExternalsFullInstalled(true);
  ASSERT_TRUE(fs::exists(FDir / "Ready.dat"));
  FServant->Close();
  LManager->ParkUpdates(false, nullptr, Patches({1, 2}));
  FServant->AwaitWaiting();
  // Written while the pass is held at the gate, so that the update finds patch folders to clear
  // away.
  WriteText(FDir / "Updates/Patches/1/Client.zip", "1");
  WriteText(FDir / "Updates/Patches/2/Client.zip", "2");
  // Opens the gate only after the log shows that the update is waiting for the parking, which
  // makes sure that this path is taken.
  std::thread LOpener([&] {
    while (FLog.Text().find("Client is currently parking updates") == std::string::npos)
      std::this_thread::yield();
    FServant->Open();
  });
  FUpdater->Answer = false;
  EXPECT_FALSE(LManager->StartUpdate(true)) << "the update goes on on a thread of its own";
  auto LUpdate = LManager->GetLastUpdateThread();
  ASSERT_NE(LUpdate, nullptr);
  LUpdate->WaitFor();
  EXPECT_FALSE(LUpdate->GetUpdateStarted()) << "what the driver answered";
  LOpener.join();
  EXPECT_EQ(FServant->Calls(), (std::vector<int>{2, 1})) << "the parking ended before the update";
  EXPECT_EQ(FUpdater->Calls, std::vector<bool>{true});
  EXPECT_TRUE(fs::exists(FDir / "Ready.dat")) << "an update that did not start leaves the agent ready";
  EXPECT_EQ(FStatus->Texts(), std::vector<std::string>{"Updating"});
  // The parked patches are cleared even though the driver answered no. Only "Ready.dat" depends on
  // that answer.
  EXPECT_FALSE(fs::exists(FDir / "Updates/Patches/1"));
  EXPECT_FALSE(fs::exists(FDir / "Updates/Patches/2"));
  auto LAgent = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  ASSERT_TRUE(LAgent->LoadFromFile(Store()));
  EXPECT_EQ(LAgent->GetPatchCount(), 0);

  FUpdater->Answer = true;
  (void)LManager->StartUpdate(false); // the update thread is what the test follows
  LManager->GetLastUpdateThread()->WaitFor();
  EXPECT_FALSE(fs::exists(FDir / "Ready.dat")) << "the flag goes once the update runs";
}

// Its caller, the registration, does not wait for the update's downloads; a stop cuts them.
TEST_F(ClientUpdateManagerTest, AnUpdateIsPreparedOnAThreadOfItsOwnAndAStopCutsItsDownload) {
  auto LManager = MakeManager();
  // With a servant set, the driver fetches patch 1 through the closed gate, which holds the update
  // in its preparation.
  FUpdater->Servant = FServant;
  FServant->Close();
  EXPECT_FALSE(LManager->StartUpdate(false));
  FServant->AwaitWaiting();
  // The first update is surely in its download by now, so both a second update and a parking job
  // must be refused.
  EXPECT_FALSE(LManager->StartUpdate(true));
  EXPECT_NE(FLog.Text().find("An update is already being prepared; it is not started again"), std::string::npos);
  LManager->ParkUpdates(false, nullptr, Patches({2}));
  EXPECT_NE(FLog.Text().find("An update is being prepared.The new park job is canceled"), std::string::npos);
  EXPECT_EQ(LManager->GetLastParkingThread(), nullptr);

  // StopParking also ends an update in preparation. The gate is never opened in this test, so only
  // the stop can end the download.
  LManager->StopParking();
  auto LUpdate = LManager->GetLastUpdateThread();
  ASSERT_NE(LUpdate, nullptr);
  EXPECT_TRUE(LUpdate->GetFinished());
  EXPECT_FALSE(LUpdate->GetUpdateStarted());
  EXPECT_EQ(FServant->Calls(), std::vector<int>{-1}) << "the download saw the stop";
  EXPECT_EQ(FUpdater->Calls, std::vector<bool>{false}) << "the second update was not started";
  // The update thread ended by itself, without the time limit being reached.
  EXPECT_EQ(FLog.Text().find("did not stop within"), std::string::npos);
}

TEST_F(ClientUpdateManagerTest, TheServicesResolveFromTheContainer) {
  TContainer LContainer;
  LContainer.RegisterInstance<IClientStatusReporter>(FStatus);
  LContainer.RegisterInstance<IServerRequestSender>(std::make_shared<TStandinSender>(0));
  LContainer.RegisterInstance<IClientUpdater>(FUpdater);
  RegisterClientUpdateServices(LContainer, nullptr, {}, FDir.Path());
  LContainer.Build();
  auto LManager = LContainer.Resolve<IClientUpdateManager>();
  // Both calls must give the same object, as the update thread is looked up on it afterwards.
  EXPECT_EQ(LManager, LContainer.Resolve<IClientUpdateManager>());
  EXPECT_FALSE(LManager->StartUpdate(false));
  auto LUpdate = std::dynamic_pointer_cast<TClientUpdateManager>(LManager)->GetLastUpdateThread();
  // Wait for the thread before reading its answer or the updater's Calls, which are written on it.
  LUpdate->WaitFor();
  EXPECT_TRUE(LUpdate->GetUpdateStarted());
  EXPECT_EQ(FUpdater->Calls, std::vector<bool>{false});
  EXPECT_FALSE(LContainer.Resolve<IUpdateFileServant>()->DownloadPatch(TPatch())) << "no connector, no download";
}

} // namespace
} // namespace quil
