// The job service on a fake clock: passes driven one at a time, sleeps that move the clock
// instead of waiting, wake-ups, the five-minute pause after a denied start, bounded stops and
// the run that waits for its jobs.
#include "tests/jobpipeline/service/PipelineSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

#include "model/jobs/StartConditions.h"
#include "model/jobs/SystemRunInfo.h"
#include "model/pipeline/CustomJobProcessor.h"

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class JobServiceTest : public ::testing::Test {
protected:
  // Every step of a wait moves the fake clock instead of sleeping.
  TWaitStep FakeStep() {
    return [this](std::unique_lock<std::mutex>&, std::condition_variable&, std::chrono::milliseconds AStep) {
      ++FSteps;
      FClock->Advance(AStep);
    };
  }
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::atomic<int> FSteps{0};
};

TEST_F(JobServiceTest, APullRequestWakesTheLoopAndThePassAfterSleepsTheDefaultAgain) {
  TTestPipeline P;
  P.Service->SetWaitStep(FakeStep());
  P.Service->RunPass();
  EXPECT_EQ(60s, P.Service->GetTimeLeft());

  P.Provider->SetLoadListFromServerOnNextFetch(false);
  P.Provider->GetOnPullRequestReceived().Invoke(nullptr);
  EXPECT_TRUE(P.Provider->GetLoadListFromServerOnNextFetch());
  EXPECT_EQ(0, P.Service->GetTimeOut());
  EXPECT_EQ(0ms, P.Service->GetTimeLeft()) << "the sleep under way ends";

  // a manual job queued meanwhile also wakes the loop, and the pass starts it
  P.Provider->SetLoadListFromServerOnNextFetch(false);
  P.Add(ManualJob("{J1}"));
  P.Service->RunPass();
  EXPECT_EQ(P.Running(), (std::vector<std::string>{"{J1}"}));
  EXPECT_EQ(0ms, P.Service->GetTimeLeft());
  P.Service->PrepareStop(); // the wait returns at once when not running
  P.Service->WaitForNextPass();
  EXPECT_EQ(60, P.Service->GetTimeOut()) << "the pass after sleeps the default again";
  P.Service->RunPass();
  EXPECT_EQ(60s, P.Service->GetTimeLeft());
  P.ProcessorOf("{J1}")->Finish();
  EXPECT_EQ(0ms, P.Service->GetTimeLeft()) << "a finished job starts the next pass at once";
}

TEST_F(JobServiceTest, ADeniedStartPausesFiveMinutesAndReloadsTheList) {
  auto LServant = std::make_shared<TTestServant>();
  LServant->StartAllowed = false;
  TTestPipeline P(LServant);
  P.Service->SetWaitStep(FakeStep());
  P.Add(ManualJob("{J1}"));
  P.Provider->SetLoadListFromServerOnNextFetch(false);
  // the loop on this thread: one pass and its sleep, then the stop
  std::atomic<bool> LStopAsked{false};
  P.Service->SetWaitStep(
      [&](std::unique_lock<std::mutex>& ALock, std::condition_variable&, std::chrono::milliseconds A) {
        ALock.unlock();
        FClock->Advance(A);
        if (++FSteps == 1) {
          EXPECT_EQ(300, P.Service->GetTimeOut());
          EXPECT_TRUE(P.Provider->GetLoadListFromServerOnNextFetch());
          EXPECT_EQ(300s, A) << "the sleep lasts five minutes";
        }
        if (!LStopAsked.exchange(true))
          P.Service->PrepareStop();
        ALock.lock();
      });
  P.Service->Start();
  EXPECT_EQ(1, FSteps.load()) << "one sleep, which the stop ends";
  EXPECT_EQ(P.Queued(), (std::vector<std::string>{"{J1}"})) << "the job waits for its next chance";
}

TEST_F(JobServiceTest, AStopGivesUpOnAHangingLoopAfterThirtySecondsAndStillSavesTheManualJobs) {
  TTestPipeline P;
  std::promise<void> LRelease;
  auto LReleased = LRelease.get_future().share();
  std::promise<void> LEntered;
  struct THangingScheduler final : IJobScheduler {
    std::shared_future<void> Release;
    std::promise<void>* Entered;
    std::atomic<bool> Returned{false};
    std::int32_t UpdateQueue(TConditions) override {
      Entered->set_value();
      Release.wait();
      Returned = true;
      return 0;
    }
  };
  auto LScheduler = std::make_shared<THangingScheduler>();
  LScheduler->Release = LReleased;
  LScheduler->Entered = &LEntered;
  struct TCountingSaver final : TObject, IManualJobSaver {
    std::atomic<int> Saves{0};
    std::int32_t SaveItem(TJob&) override { return 0; }
    std::int32_t SaveItems(std::span<TJob* const>) override {
      ++Saves;
      return 0;
    }
    TNotifyEvent& GetAfterSave() override { return E; }
    TAfterSaveItemEvent<TJob>& GetAfterSaveItem() override { return EI; }
    const TClassInfo& GetItemClass() const override { return TJob::StaticClassInfo(); }
    TNotifyEvent E;
    TAfterSaveItemEvent<TJob> EI;
  };
  auto LSaver = std::make_shared<TCountingSaver>();
  auto LProvider = std::make_shared<TAgentTaskJobListProvider>(
      nullptr, TLazy<IAgentTaskDispatcher>{}, [] { return std::string(); }, nullptr, LSaver, nullptr);
  auto LService = std::make_shared<TJobService>(P.Dispatcher, LScheduler, LProvider, P.Pool, nullptr, P.Queue, nullptr,
                                                60, "Hanging");
  LService->SetWaitStep(FakeStep());
  LService->StartAsync(TThreadPriority::tpNormal);
  LEntered.get_future().wait();
  LService->Stop();
  EXPECT_EQ(30, FSteps.load()) << "30 s in steps of a second, then the stop returns";
  EXPECT_EQ(1, LSaver->Saves.load());

  // the hang ends only while the service goes: its end waits for the loop, so nothing the
  // loop uses (this fixture's wait step among it) is gone while it runs
  bool LReleasing = false;
  LService->SetWaitStep(
      [&](std::unique_lock<std::mutex>& ALock, std::condition_variable&, std::chrono::milliseconds A) {
        if (!std::exchange(LReleasing, true))
          LRelease.set_value();
        ALock.unlock();
        FClock->Advance(A);
        ALock.lock();
      });
  LService.reset();
  EXPECT_TRUE(LScheduler->Returned);
  EXPECT_EQ(1, LScheduler.use_count()) << "the loop holds nothing of the service any more";
}

// The jobs waiting at start are fetched at the starter's priority; the passes after run at idle
// priority.
TEST_F(JobServiceTest, AnIdleServiceRunsItsFirstPassAtTheStartersPriorityAndTheLaterOnesAtNice19) {
  TTestPipeline P;
  struct TPriorityScheduler final : IJobScheduler {
    std::mutex Lock;
    std::vector<int> Nice;
    std::promise<void> Third;
    std::int32_t UpdateQueue(TConditions) override {
      const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
      std::lock_guard guard(Lock);
      Nice.push_back(nice);
      if (Nice.size() == 3)
        Third.set_value();
      return 0;
    }
  };
  auto LScheduler = std::make_shared<TPriorityScheduler>();
  auto LService = std::make_shared<TJobService>(P.Dispatcher, LScheduler, P.Provider, P.Pool, nullptr, P.Queue, nullptr,
                                                60, "Idle");
  LService->SetWaitStep(FakeStep());
  const int starter = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  ASSERT_LT(starter, 19);
  LService->StartAsync(TThreadPriority::tpIdle);
  LScheduler->Third.get_future().wait();
  LService->Stop();
  std::lock_guard guard(LScheduler->Lock);
  EXPECT_EQ(starter, LScheduler->Nice[0]);
  EXPECT_EQ(19, LScheduler->Nice[1]);
  EXPECT_EQ(19, LScheduler->Nice[2]);
}

TEST_F(JobServiceTest, ALoopThatLetsGoOfItsServiceMidPassTouchesNothingOfItAfter) {
  TTestPipeline P;
  // The scheduler holds the last reference and drops it in the pass, on the loop's thread.
  struct TReleasingScheduler final : IJobScheduler {
    std::shared_ptr<TJobService> Service;
    std::shared_future<void> HandedOver;
    std::int32_t UpdateQueue(TConditions) override {
      HandedOver.wait();
      Service.reset();
      return 0;
    }
  };
  std::promise<void> LHandedOver, LSchedulerGone;
  auto* LRaw = new TReleasingScheduler;
  LRaw->HandedOver = LHandedOver.get_future().share();
  // the pass's end is where the scheduler goes once the service is gone
  std::shared_ptr<TReleasingScheduler> LScheduler(LRaw, [&LSchedulerGone](TReleasingScheduler* A) {
    delete A;
    LSchedulerGone.set_value();
  });
  auto LService = std::make_shared<TJobService>(P.Dispatcher, LScheduler, P.Provider, P.Pool, nullptr, P.Queue, nullptr,
                                                60, "Releasing");
  LService->SetWaitStep(FakeStep());
  LRaw->Service = LService;
  LScheduler.reset();
  LService->StartAsync(TThreadPriority::tpNormal);
  LService.reset();
  LHandedOver.set_value();

  auto LGone = LSchedulerGone.get_future();
  EXPECT_EQ(std::future_status::ready, LGone.wait_for(20s));
}

// A burst of manual jobs moves from the provider into the queue and, as far as processors take
// them, on to run: the pass writes each job file once, the queue's first, so that whenever the
// provider's file no longer holds a waiting job the queue's file does.
TEST_F(JobServiceTest, APassWritesEachJobFileOnceAndAWaitingJobIsAlwaysInOne) {
  TempDir LDir;
  TTestPipeline P(nullptr, 60, LDir.Path());
  std::vector<std::string> LWaiting;
  for (int i = 0; i < 40; ++i) {
    const std::string LId = "{J" + std::to_string(i) + "}";
    // the parallel jobs run; of the serial ones after them one runs, the others wait
    P.Add(ManualJob(LId, i < 20));
    if (i > 20)
      LWaiting.push_back(LId);
  }
  const auto LProviderSaves = P.Provider->ManualJobSaveCount();
  const auto LQueueSaves = P.Queue->SaveCount();
  std::vector<std::string> LMissing;
  auto LCheck = P.ProviderSaver->GetAfterSave().Subscribe([&](TObject*) {
    const std::string LQueueFile = test::FileText(LDir / "ManualJobsInJobQueue.xml");
    for (const auto& LId : LWaiting)
      if (LQueueFile.find(LId) == std::string::npos)
        LMissing.push_back(LId);
  });
  P.Service->RunPass();
  EXPECT_EQ(21u, P.Running().size());
  auto LQueued = P.Queued();
  std::sort(LQueued.begin(), LQueued.end());
  std::sort(LWaiting.begin(), LWaiting.end());
  EXPECT_EQ(LWaiting, LQueued);
  EXPECT_EQ(1u, P.Queue->SaveCount() - LQueueSaves);
  EXPECT_EQ(1u, P.Provider->ManualJobSaveCount() - LProviderSaves);
  EXPECT_TRUE(LMissing.empty()) << LMissing.front();
  EXPECT_EQ(std::string::npos, test::FileText(LDir / "ManualJobsInJobListProvider.xml").find("{J21}"));

  // the condition states of the jobs that ended are in their file by the end of the stop
  for (const auto& LId : P.Running())
    P.ProcessorOf(LId)->Finish();
  P.Service->Stop();
  EXPECT_TRUE(fs::exists(LDir / "ConditionStorage.xml"));
}

TEST_F(JobServiceTest, RunAndWaitReturnsAtOnceWithNothingDueAndWaitsForTheJobsItStarted) {
  TTestPipeline P;
  P.Service->SetWaitStep(FakeStep());
  std::int32_t LCount = -1;
  P.Service->RunAndWaitForJobs([&](std::int32_t A) { LCount = A; }, nullptr, false, TConditions::All());
  EXPECT_EQ(0, LCount);
  EXPECT_EQ(0, FSteps.load());

  // a job that starts, a second of the same content that the queue refuses: only the first
  // is waited for, and its end lets the wait go
  P.Add(ManualJob("{J1}"));
  P.Service->SetWaitStep(
      [&](std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition, std::chrono::milliseconds) {
        ++FSteps;
        ALock.unlock();
        if (auto* LProcessor = P.ProcessorOf("{J1}"); LProcessor && FSteps == 3)
          LProcessor->Finish();
        ALock.lock();
        ACondition.wait_for(ALock, 1ms); // lets the follow-up dispatch of the finished job run
      });
  P.Service->RunAndWaitForJobs(
      nullptr, [&](TObject* ASender) { EXPECT_EQ(P.Service.get(), ASender); }, true, TConditions::All());
  EXPECT_GE(FSteps.load(), 3);
  EXPECT_TRUE(P.Running().empty());
}

TEST_F(JobServiceTest, AShutdownRunsOnlyShutdownJobsAndLetsThePoolWorkAgain) {
  TTestPipeline P;
  P.Service->SetWaitStep(FakeStep());
  TSystemRunInfo LInfo;
  P.Service->SetSystemRunInfo(&LInfo);
  auto LShutdownJob = ManualJob("{SD}");
  LShutdownJob->SetNextExecution(CNextExecutionNotComputed);
  LShutdownJob->GetCondition().GetConditions().Add(std::make_unique<TStartConditionOnShutDown>());
  auto LOther = ManualJob("{ST}");
  LOther->SetNextExecution(CNextExecutionNotComputed);
  LOther->GetCondition().GetConditions().Add(std::make_unique<TStartConditionOnStartUp>());
  P.Add(std::move(LShutdownJob));
  P.Add(std::move(LOther));
  P.Pool->WaitForJobs(0); // as a stop leaves it
  LInfo.SetIsShuttingDown(true);
  P.Service->SetWaitStep(
      [&](std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition, std::chrono::milliseconds) {
        ALock.unlock();
        if (auto* LProcessor = P.ProcessorOf("{SD}")) {
          EXPECT_EQ(P.Running(), (std::vector<std::string>{"{SD}"}));
          EXPECT_TRUE(P.Pool->CanContinueWork());
          LProcessor->Finish();
        }
        ALock.lock();
        ACondition.wait_for(ALock, 1ms); // lets the follow-up dispatch of the finished job run
      });
  LInfo.GetSystemShutdown().Invoke(nullptr);
  EXPECT_FALSE(LInfo.GetIsShuttingDown());
  EXPECT_TRUE(P.Running().empty());
  EXPECT_EQ(1u, P.Provider->ManualJobCount()) << "the start-up job stays";
  P.Service->SetSystemRunInfo(nullptr);
}

// A processor that reports its job's start and end under a new execution ID and runs nothing.
class TReportingProcessor final : public TCustomJobProcessorOf<TScannerJobAction>, public IAgentTaskJobProcessor {
public:
  ~TReportingProcessor() override { WaitForExecution(); }

protected:
  TJobResult InternalProcessJob() override { return TJobResult::jrSuccessful; }
};

// Notes what "ConditionStorage.xml" holds when the end of an execution is reported.
class TFileAtEndReporter final : public IJobExecStateReporter {
public:
  explicit TFileAtEndReporter(fs::path AFile) : FFile(std::move(AFile)) {}
  void AddOrSetJobLog(const std::string&, const std::string&, const std::string&, const std::string&, TJobOrigin,
                      TQuilItemKind, const std::string&, const std::string&, const std::string&) override {}
  void ReportSending(const std::string&, const std::string&, const std::string&) override {}
  void ReportSending(std::span<const std::string>, const std::string&, std::span<const std::string>) override {}
  void ReportReceived(const std::string&, const std::string&, const std::string&) override {}
  TJobStartResult ReportStarted(const std::string&, const std::string&, const std::string&) override {
    return TJobStartResult::srAllowed;
  }
  void ReportFinished(const std::string&, const std::string&, TJobResult, const std::string&) override {
    std::lock_guard LGuard(FLock);
    FFileAtEnd = test::FileText(FFile);
    FEnded.notify_all();
  }
  void ReportAborted(const std::string&, const std::string&, const std::string&) override {}
  std::optional<std::string> WaitForEnd() {
    std::unique_lock LGuard(FLock);
    FEnded.wait_for(LGuard, 60s, [this] { return FFileAtEnd.has_value(); });
    return FFileAtEnd;
  }

private:
  fs::path FFile;
  std::mutex FLock;
  std::condition_variable FEnded;
  std::optional<std::string> FFileAtEnd;
};

// An automatic job due at start-up gets its already-run flag at its end: the flag is in the
// file before the end is reported, so a restart after the server learnt of the end would not
// run the job again.
TEST_F(JobServiceTest, AnAutomaticJobsAlreadyRunFlagIsOnDiskBeforeItsEndIsReported) {
  TempDir LDir;
  TJobServer LServer(LDir,
                     {{"jobs", {ServerJob("{A1}", "{F5C78CFA-15A8-434E-812F-6FB8908CB015}", false, {"coStartUp"})}}});
  const fs::path LFile = LDir / "ConditionStorage.xml";
  auto LReporter = std::make_shared<TFileAtEndReporter>(LFile);
  auto LProvider = MakeProvider(LServer.Sender(), std::make_shared<TFileStartConditionStorageManager>(LFile.string()));
  auto LPool = std::make_shared<TAgentTaskJobProcessorPool>(
      LReporter, []() -> IAgentTaskJobProcessorPtr { return std::make_shared<TReportingProcessor>(); });
  auto LQueue = std::make_shared<TAgentTaskJobQueue>(nullptr, nullptr, nullptr);
  auto LService = std::make_shared<TJobService>(std::make_shared<TJobDispatcher>(LQueue, LPool, nullptr, LProvider),
                                                std::make_shared<TJobScheduler>(LProvider, LQueue), LProvider, LPool,
                                                nullptr, LQueue, nullptr, 60, "Test");
  ASSERT_TRUE(LService->RunPass());
  const auto LAtEnd = LReporter->WaitForEnd();
  ASSERT_TRUE(LAtEnd.has_value());
  EXPECT_NE(std::string::npos, LAtEnd->find("<IsAlreadyRun>true</IsAlreadyRun>")) << *LAtEnd;
  LPool->WaitForJobs(60);
  LService->Stop();
}

} // namespace
