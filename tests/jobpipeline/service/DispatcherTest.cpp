// The dispatcher and the processor pool, with processors the test ends by hand: which jobs
// start, which wait, and that a pass always ends.
#include "tests/jobpipeline/service/PipelineSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "jobpipeline/agenttask/AgentTaskJobProcessor.h"
#include "model/jobs/StartConditions.h"
#include "platform/Posix.h"

using namespace quil;
using namespace quil::test;

namespace {

// An agent task that runs until the test lets it end, and tells on which thread the processor
// that owns it went.
class THeldTask final : public IAgentTaskDispatcher {
public:
  // Keeps references to both promises, so they must outlive the task. A promise takes one value,
  // so one object serves one run, and a test using it may make just one.
  THeldTask(std::promise<std::thread::id>& AStarted, std::shared_future<void> AEnd,
            std::promise<std::thread::id>& AGone)
      : FStarted(AStarted), FEnd(std::move(AEnd)), FGone(AGone) {}
  // Runs on whichever thread drops the last reference to the task, and that is the thread ID
  // reported.
  ~THeldTask() override { FGone.set_value(std::this_thread::get_id()); }
  bool StartScanner(TJob&, const TCanContinueProcessing&) override {
    // Reports before it waits, so the test knows that the job is running while it is still held.
    FStarted.set_value(std::this_thread::get_id());
    FEnd.wait();
    return true;
  }
  bool StartScanner(TScannerJobAction&, const TCanContinueProcessing&) override { return false; }
  bool ScanOnly(const std::string&, TScannerJobAction&, const std::string&) override { return false; }

private:
  std::promise<std::thread::id>& FStarted;
  std::shared_future<void> FEnd;
  std::promise<std::thread::id>& FGone;
};

class DispatcherTest : public ::testing::Test {
protected:
  // Must stay above FClockOverride: members are initialised in the order of their declaration, and
  // the override takes this clock. In reverse, the override ends first.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
};

// {S1} and {S2} are serial and {P1} is parallel. In the first pass {S1} starts, {S2} gets no
// processor and the pass ends there, so {P1} stays queued although it could have run. Once {S1}
// has finished, the second pass starts both.
TEST_F(DispatcherTest, ASerialJobWaitsForTheRunningOneWhileParallelJobsStart) {
  TTestPipeline P;
  P.Add(ManualJob("{S1}"));
  P.Add(ManualJob("{S2}"));
  P.Add(ManualJob("{P1}", true));
  P.Scheduler->UpdateQueue(TConditions::All());
  P.Dispatcher->ProcessQueue();
  EXPECT_EQ(P.Running(), (std::vector<std::string>{"{S1}"}));
  // Sorted before the comparison, so the check is about which jobs wait and not about where a
  // refused job goes in the queue.
  auto LQueued = P.Queued();
  std::sort(LQueued.begin(), LQueued.end());
  EXPECT_EQ(LQueued, (std::vector<std::string>{"{P1}", "{S2}"})) << "the first job without a processor ends the pass";

  // Finishing alone does not free the processor. The requests in the next pass do, which leaves
  // two live ones: for {S2} and {P1}.
  P.ProcessorOf("{S1}")->Finish();
  P.Dispatcher->ProcessQueue();
  EXPECT_EQ(P.Running(), (std::vector<std::string>{"{S2}", "{P1}"})) << "a parallel job starts beside a serial one";
  EXPECT_EQ(2u, P.Live.size()) << "the finished processor was freed by the next request";
  EXPECT_EQ(2, P.Pool->GetRunningJobsCount());
  EXPECT_TRUE(P.Queued().empty());
}

// Both jobs are parallel, so being serial cannot be what holds the second one back; the shared ID
// is.
TEST_F(DispatcherTest, AJobWhoseIdRunsGetsNoProcessorAndStaysQueued) {
  TTestPipeline P;
  auto LFirst = ManualJob("{J1}", true);
  auto LSecond = ManualJob("{J1}", true);
  // With a content ID of its own the second job has just its job ID in common with the first.
  LSecond->SetContentId("{C0FFEE00-0000-4000-8000-000000000002}");
  P.Add(std::move(LFirst));
  P.Scheduler->UpdateQueue(TConditions::All());
  P.Dispatcher->ProcessQueue();
  P.Add(std::move(LSecond));
  P.Scheduler->UpdateQueue(TConditions::All());
  P.Dispatcher->ProcessQueue();
  EXPECT_EQ(P.Running(), (std::vector<std::string>{"{J1}"}));
  EXPECT_EQ(P.Queued(), (std::vector<std::string>{"{J1}"}));
  // The queued object is not the one that runs, so a true result shows that the pool compares IDs
  // and not addresses.
  EXPECT_TRUE(P.Pool->IsJobRunning(*P.Queue->PeekNextJob()));
}

TEST_F(DispatcherTest, AJobWhoseConditionNoLongerHoldsIsDroppedAndAManualOneGoesBackToTheProvider) {
  TTestPipeline P;
  auto LJob = ManualJob("{D1}");
  // a shutdown condition is asked again before the run, and no shutdown is going on
  LJob->GetCondition().GetConditions().Add(std::make_unique<TStartConditionOnShutDown>());
  // Goes straight into the queue, so it is the dispatcher's own check of the condition that is
  // tested and not the scheduler's.
  P.Queue->EnqueueJob(*LJob);
  int LDropped = 0;
  auto LSub = P.Dispatcher->GetOnJobDropped().Subscribe([&](TObject*) { ++LDropped; });
  P.Dispatcher->ProcessQueue();
  EXPECT_EQ(1, LDropped);
  EXPECT_TRUE(P.Running().empty());
  TJobList& LList = P.Provider->FetchJobList();
  ASSERT_EQ(Ids(LList), (std::vector<std::string>{"{D1}"}));
  // The job comes back with its next execution unset, not with the time it was queued for.
  EXPECT_EQ(CNextExecutionNotComputed, LList[0]->GetNextExecution());
}

// The pool makes the processor before the start is refused. The refusal therefore has to undo two
// things: the job returns to the queue and the running count returns to 0.
TEST_F(DispatcherTest, ARefusedStartPutsTheJobBackAndItsProcessorNeverRuns) {
  auto LServant = std::make_shared<TTestServant>();
  LServant->StartAllowed = false;
  TTestPipeline P(LServant);
  P.Add(ManualJob("{R1}"));
  P.Scheduler->UpdateQueue(TConditions::All());
  P.Dispatcher->ProcessQueue();
  EXPECT_TRUE(P.Running().empty());
  EXPECT_EQ(P.Queued(), (std::vector<std::string>{"{R1}"}));
  EXPECT_EQ(0, P.Pool->GetRunningJobsCount());
  // Made holds weak pointers, so the test can watch a processor's lifetime without prolonging it.
  ASSERT_EQ(1u, P.Made.size());
  EXPECT_FALSE(P.Made[0].expired()) << "kept until the next request";

  LServant->StartAllowed = true;
  // The next request first frees the refused processor and then makes another, so Made[0] is the
  // old one.
  P.Dispatcher->ProcessQueue();
  EXPECT_TRUE(P.Made[0].expired()) << "the refused processor is gone";
  EXPECT_EQ(P.Running(), (std::vector<std::string>{"{R1}"}));
}

// Both jobs are skipped each time they are looked at. A pass that put them back and took them
// again would go on without end; this one leaves them in their order.
TEST_F(DispatcherTest, APassEndsWhenOnlySkippedJobsAreLeft) {
  auto LServant = std::make_shared<TTestServant>();
  LServant->HoldJobs = true;
  TTestPipeline P(LServant);
  auto LA = ManualJob("{K1}");
  auto LB = ManualJob("{K2}");
  P.Queue->EnqueueJob(*LA);
  P.Queue->EnqueueJob(*LB);
  P.Dispatcher->ProcessQueue(); // returns: two skipped manual jobs do not swap places for ever
  EXPECT_EQ(P.Queued(), (std::vector<std::string>{"{K1}", "{K2}"}));
  EXPECT_TRUE(P.Running().empty());
}

TEST_F(DispatcherTest, WaitingForJobsStopsWorkUntilShutdownAllowsItAgain) {
  TTestPipeline P;
  // Replaces the real wait by a step of the fake clock, so 30 seconds pass without delay. The
  // wait's end depends on that clock having moved.
  P.Pool->SetWaitStep([this](std::unique_lock<std::mutex>&, std::condition_variable&, std::chrono::milliseconds A) {
    FClock->Advance(A);
  });
  P.Add(ManualJob("{W1}"));
  P.Scheduler->UpdateQueue(TConditions::All());
  P.Dispatcher->ProcessQueue();
  EXPECT_TRUE(P.Pool->CanContinueWork());
  const auto LBefore = FClock->SteadyNow();
  // {W1} does not finish, so the wait runs its full time and leaves the pool closed to new work.
  P.Pool->WaitForJobs(30);
  EXPECT_GE(FClock->SteadyNow() - LBefore, std::chrono::seconds(30)) << "a job that runs on is waited for 30 s";
  EXPECT_FALSE(P.Pool->CanContinueWork());
  // The end of the last job does not open the pool again; that takes the explicit call below.
  P.ProcessorOf("{W1}")->Finish();
  EXPECT_FALSE(P.Pool->CanContinueWork());
  P.Pool->AllowJobExecutionForShutdown();
  EXPECT_TRUE(P.Pool->CanContinueWork());
}

// The job is still running when the pool's other owners have let go, so the last reference to the
// pool goes on the job's own thread. That thread cannot join itself, and the processor must be
// freed on another one.
TEST_F(DispatcherTest, AJobThatOutlivesTheStopAndEndsLastHasItsProcessorFreedByAnotherThread) {
  // Declared before the pool because the task refers to them until it is destroyed.
  std::promise<std::thread::id> LStarted, LGone;
  std::promise<void> LEnd;
  std::shared_future<void> LEnded = LEnd.get_future().share();
  auto LPool = std::make_shared<TAgentTaskJobProcessorPool>([&]() -> IAgentTaskJobProcessorPtr {
    return std::make_shared<TAgentTaskJobProcessor>(std::make_shared<THeldTask>(LStarted, LEnded, LGone));
  });
  LPool->SetWaitStep([this](std::unique_lock<std::mutex>&, std::condition_variable&, std::chrono::milliseconds A) {
    FClock->Advance(A);
  });
  auto LJob = ManualJob("{H1}", true);
  IJobProcessorPtr LProcessor = LPool->RequestProcessor(LJob.get());
  ASSERT_TRUE(LProcessor);
  LJob->SetState(TJobState::jsRunning);
  LProcessor->ProcessJob(*LJob.release()); // the processor frees a manual job
  // Gives up the test's own reference, which would otherwise keep the processor alive and decide
  // where it is freed.
  LProcessor.reset();
  // Waits until the job has really begun, so the stop below meets a running job. The ID is kept
  // for the comparison at the end.
  const std::thread::id LJobThread = LStarted.get_future().get();

  LPool->WaitForJobs(30); // the stop gives up on the job
  // Watches the pool without holding it, so the reset below leaves the running job as its holder.
  std::weak_ptr<TAgentTaskJobProcessorPool> LWeakPool = LPool;
  LPool.reset();
  EXPECT_FALSE(LWeakPool.expired()) << "the running job holds the pool";

  LEnd.set_value(); // the job ends: its thread lets go of the pool last
  // LGone gets its value in the task's destructor, so this both waits for the processor to be
  // freed and tells on which thread that happened.
  EXPECT_NE(LJobThread, LGone.get_future().get()) << "a thread cannot wait for its own end";
  EXPECT_TRUE(LWeakPool.expired());
}

// Records the jobs it runs, each once the test opens the gate.
class TRecordingTask final : public IAgentTaskDispatcher {
public:
  // One object serves several processors, hence the lock around FRan. The gate is a shared future,
  // so a single opening lets all waiting runs go on.
  explicit TRecordingTask(std::shared_future<void> AGate) : FGate(std::move(AGate)) {}
  bool StartScanner(TJob& AJob, const TCanContinueProcessing&) override {
    {
      // The lock ends with this block, before the wait at the gate. Held any longer, it would
      // block Ran and other runs until the gate opens.
      std::lock_guard LGuard(FLock);
      FRan.push_back(AJob.GetID());
    }
    FGate.wait();
    return true;
  }
  bool StartScanner(TScannerJobAction&, const TCanContinueProcessing&) override { return false; }
  bool ScanOnly(const std::string&, TScannerJobAction&, const std::string&) override { return false; }
  // Returns a copy made under the lock, so the caller can read it while jobs still run.
  std::vector<std::string> Ran() {
    std::lock_guard LGuard(FLock);
    return FRan;
  }

private:
  std::shared_future<void> FGate;
  std::mutex FLock;
  std::vector<std::string> FRan;
};

// More parallel jobs than threads: they all get processors at once (and their start reports),
// wait for a thread and run in the order they were handed out, each reported done.
TEST_F(DispatcherTest, ProcessorsShareTheBoundedThreadsInTheOrderTheirJobsStarted) {
  std::promise<void> LOpen;
  auto LTask = std::make_shared<TRecordingTask>(LOpen.get_future().share());
  auto LPool = std::make_shared<TAgentTaskJobProcessorPool>(
      [&]() -> IAgentTaskJobProcessorPtr { return std::make_shared<TAgentTaskJobProcessor>(LTask); });
  // With one thread, {P1} occupies it at the closed gate and the other three jobs have to wait in
  // line.
  LPool->SetMaxProcessorThreads(1);
  std::vector<std::string> LStarted, LDone;
  std::mutex LDoneLock;
  std::condition_variable LDoneChanged;
  // LStarted has no lock, unlike LDone: this relies on the event coming on the thread that
  // requests the processor.
  auto LOnStart = LPool->GetOnAfterRequestProcessor().Subscribe(
      [&](TObject* AJob) { LStarted.push_back(static_cast<TJob*>(AJob)->GetID()); });
  auto LOnDone = LPool->GetOnJobDone().Subscribe([&](TObject* AJob) {
    std::lock_guard LGuard(LDoneLock);
    LDone.push_back(static_cast<TJob*>(AJob)->GetID());
    LDoneChanged.notify_all();
  });
  const std::vector<std::string> LIds{"{P1}", "{P2}", "{P3}", "{P4}"};
  // The gate is still closed here. If a request or ProcessJob waited for a free thread, the loop
  // would not get past the second job.
  for (const auto& LId : LIds) {
    auto LJob = ManualJob(LId, true);
    IJobProcessorPtr LProcessor = LPool->RequestProcessor(LJob.get());
    ASSERT_TRUE(LProcessor) << "no limit on parallel jobs";
    LJob->SetState(TJobState::jsRunning);
    LProcessor->ProcessJob(*LJob.release());
  }
  // Checked before the gate opens: four jobs are reported as started while there is a single
  // thread.
  EXPECT_EQ(LIds, LStarted);
  EXPECT_EQ(1u, LPool->ProcessorThreads().ThreadCount());
  LOpen.set_value();
  std::unique_lock LGuard(LDoneLock);
  // The predicate covers reports that came before this wait began. LDone is compared with the lock
  // still held.
  LDoneChanged.wait(LGuard, [&] { return LDone.size() == LIds.size(); });
  EXPECT_EQ(LIds, LDone);
  EXPECT_EQ(LIds, LTask->Ran());
}

// Records the nice value each job runs at and the thread it runs on, then leaves its thread at
// nice 19.
class TPriorityTask final : public IAgentTaskDispatcher {
public:
  bool StartScanner(TJob&, const TCanContinueProcessing&) override {
    {
      // Linux keeps a nice value per thread, so the thread's own ID is passed instead of the
      // process ID.
      std::lock_guard LGuard(FLock);
      FRuns.emplace_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), std::this_thread::get_id());
    }
    // Comes after the recording, so it does not touch this job's value but the next one's, if the
    // pool does not restore the thread first.
    platform::IdleThreadPriority();
    FChanged.notify_all();
    return true;
  }
  bool StartScanner(TScannerJobAction&, const TCanContinueProcessing&) override { return false; }
  bool ScanOnly(const std::string&, TScannerJobAction&, const std::string&) override { return false; }
  // Blocks until at least ACount runs are recorded, then returns a copy made under the lock.
  std::vector<std::pair<int, std::thread::id>> WaitForRuns(std::size_t ACount) {
    std::unique_lock LGuard(FLock);
    FChanged.wait(LGuard, [&] { return FRuns.size() >= ACount; });
    return FRuns;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::pair<int, std::thread::id>> FRuns;
};

// The job service hands jobs out at idle priority, and a new thread inherits its maker's: each
// job still runs at the process's own priority, also the one after a job that lowered its
// thread.
TEST_F(DispatcherTest, JobsRunAtTheProcessPriorityWhateverTheThreadThatHandsThemOut) {
  const int LNormal = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  // 19 is the lowest priority. A process already there could not show a difference between a
  // restored thread and an idle one.
  ASSERT_LT(LNormal, 19);
  bool LMayRaise = false;
  // Tries it out on a thread that ends right away: if the priority cannot be raised again, the
  // thread that runs the tests is not left at idle.
  std::thread([&] {
    platform::IdleThreadPriority();
    LMayRaise = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), LNormal) == 0;
  }).join();
  if (!LMayRaise)
    GTEST_SKIP() << "raising a thread's priority again needs the right to";

  auto LTask = std::make_shared<TPriorityTask>();
  auto LPool = std::make_shared<TAgentTaskJobProcessorPool>(
      [&]() -> IAgentTaskJobProcessorPtr { return std::make_shared<TAgentTaskJobProcessor>(LTask); });
  // One thread makes the second job run where the first one left nice 19.
  LPool->SetMaxProcessorThreads(1);
  // The pool makes its thread while this idle one hands out the jobs, so without a reset {N1}
  // would run at the inherited 19.
  std::thread([&] {
    platform::IdleThreadPriority();
    for (const char* LId : {"{N1}", "{N2}"}) {
      auto LJob = ManualJob(LId, true);
      IJobProcessorPtr LProcessor = LPool->RequestProcessor(LJob.get());
      ASSERT_TRUE(LProcessor);
      LJob->SetState(TJobState::jsRunning);
      LProcessor->ProcessJob(*LJob.release());
    }
  }).join();
  const auto LRuns = LTask->WaitForRuns(2);
  ASSERT_EQ(2u, LRuns.size());
  EXPECT_EQ(LNormal, LRuns[0].first) << "not the idle priority of the thread that made the processor's thread";
  EXPECT_EQ(LNormal, LRuns[1].first) << "not what the last job left";
  // Without the same thread, the check on the second run would say nothing about what the first
  // job left behind.
  EXPECT_EQ(LRuns[0].second, LRuns[1].second) << "the second job ran on the first one's thread";
}

} // namespace
