// A job processor running a composite action through the executions, reporting to the
// stand-in server's job log.

#include "service/jobs/JobProcessor.h"
#include "model/jobactions/WakeOnLanJobAction.h"
#include "model/jobs/Job.h"
#include "service/communication/JobExecStateReporter.h"
#include "tests/service/communication/CommunicationSupport.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace quil;
using namespace quil::test;

namespace {

class TCountingExecution : public TJobActionExecutionOf<TChildJobAction> {
public:
  // Atomic because the processor's thread counts while the test's thread reads.
  std::atomic<int> Runs{0};
  // A plain flag is enough: the test sets it before Run starts the thread that reads it.
  bool Raise = false;

protected:
  TJobResult ExecuteAction(TJobAction&, const TCanContinueFunc&) override {
    // Counted before the throw, so a run that raises is counted as well.
    ++Runs;
    if (Raise)
      throw std::runtime_error("the step broke");
    return TJobResult::jrSuccessful;
  }
};

// Hands out no processors of its own and just notes the release. The three events are real, so a
// test can subscribe to them.
class TFakePool : public IJobProcessorPool {
public:
  TNotifyEvent& GetOnJobAborted() override { return FAborted; }
  TNotifyEvent& GetOnJobDone() override { return FDone; }
  TNotifyEvent& GetOnAfterRequestProcessor() override { return FAfter; }
  TJobActionClass GetJobActionClass() override { return TJobAction::StaticClassInfo(); }
  bool CanContinueWork() override { return true; }
  IJobProcessorPtr RequestProcessor(TObject*) override { return nullptr; }
  void ReleaseProcessor(const IJobProcessorPtr&, bool ANotifyJobFinished) override {
    Released = true;
    NotifiedDone = ANotifyJobFinished;
  }
  void WaitForJobs(std::int32_t) override {}
  void AllowJobExecutionForShutdown() override {}
  // Atomic so that a release on the processor's thread can be read from the test's thread.
  std::atomic<bool> Released{false}, NotifiedDone{false};

private:
  TNotifyEvent FAborted, FDone, FAfter;
};

// A pool of the pipeline: a pass holds its job-state lock while it reads the jobs.
class TLockingPool final : public TFakePool, public IJobStateLock {
public:
  platform::TFairRecursiveMutex& GetJobStateLock() override { return FLock; }
  void ReleaseProcessor(const IJobProcessorPtr& AProcessor, bool ANotifyJobFinished) override {
    // The mutex is recursive, so a try from the thread that already holds it would succeed and
    // prove nothing. The try is made on a second thread, which std::launch::async guarantees, and
    // get() waits for its answer.
    HeldAtRelease = !std::async(std::launch::async, [this] {
                       const bool free = FLock.try_lock();
                       // The probing thread must give back what it took, or the lock would stay
                       // held by a thread that has ended.
                       if (free)
                         FLock.unlock();
                       return free;
                     }).get();
    // Read at the moment of release, since by the time Run returns the job is finished in either
    // case and the order would be lost.
    FinishedAtRelease = AProcessor->GetJob()->GetState() == TJobState::jsFinished;
    TFakePool::ReleaseProcessor(AProcessor, ANotifyJobFinished);
  }
  std::atomic<bool> HeldAtRelease{false}, FinishedAtRelease{false};

private:
  platform::TFairRecursiveMutex FLock;
};

class JobProcessorTest : public ::testing::Test {
protected:
  JobProcessorTest() { ClearAgentRegistry(); }

  // ASettings becomes the server's settings for the jobexecstate call; an empty object leaves that
  // call at its defaults.
  void Start(const json& ASettings) {
    // The server comes first because the sender needs its port and its CA file.
    FServer = std::make_unique<TStandinServer>(FDir, json{{"calls", {{"jobexecstate", ASettings}}}});
    FSender = std::make_shared<TClientServerRequestSender>(
        "{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55",
        std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{{"127.0.0.1", FServer->Port(), -1, ""}}), 0,
        TSenderType::stClient, nullptr, nullptr, true, FWaits, TrustingHandlers(FServer->CAFile(), FWaits));
    // FParent is still null at this point. The function reads it when called, after the statement
    // below has set it.
    FComposite = std::make_shared<TJobActionExecutionComposite>([this] {
      return std::vector<IJobActionExecutionPtr>{FParent, FSteps};
    });
    FParent = std::make_shared<TParentJobActionExecution>([this] { return FComposite; },
                                                          std::make_shared<TSubJobExecStateReporter>(FSender));
  }
  // FComposite is null when a test ends before Start, hence the check. The body of the destructor
  // runs while the members still exist, so the functions that captured this remain valid during
  // Dispose.
  ~JobProcessorTest() override {
    if (FComposite)
      FComposite->Dispose();
  }

  // Runs the job on a processor's thread; the processor's end waits for it.
  void Run(TJob& AJob, const IJobProcessorPoolPtr& APool = nullptr) {
    auto processor = std::make_shared<TActionExecutionJobProcessor>([this] { return FComposite; });
    // Without a pool of its own a test gets FPool, whose flags it can read afterwards.
    processor->SetProcessorPool(APool ? APool : FPool);
    processor->SetJobExecStateReporter(std::make_shared<TClientJobExecStateReporter>(FSender, ""));
    processor->ProcessJob(AJob);
    processor.reset();
  }

  // Turns each request into "root NewState JobResult", for example "TChangeJobExecStateRequest
  // esStarted jrNone". A missing value becomes an empty string, while a missing root throws.
  std::vector<std::string> States() const {
    std::vector<std::string> states;
    for (const json& request : FServer->Requests()) {
      // The document is the second element of the third record; a change in the order of the
      // records breaks this line first.
      const json& document = request["records"][2][1]["document"];
      states.push_back(document["root"].get<std::string>() + " " + document["values"].value("NewState", "") + " " +
                       document["values"].value("JobResult", ""));
    }
    return states;
  }

  // With a single child a full run sends four requests: start and end of the job, and between them
  // start and end of the child.
  std::unique_ptr<TJob> CompositeJob() {
    auto job = std::make_unique<TJob>();
    job->SetID("{JOB}");
    auto parent = std::make_unique<TParentJobAction>();
    auto child = std::make_unique<TChildJobAction>();
    child->SetChildExecId("{CHILD}");
    parent->GetChildren().Add(std::move(child));
    job->SetJobAction(std::move(parent));
    return job;
  }

  // The order of these members matters: the override and the waits are built from FClock, and the
  // server uses FDir, so it is declared later and destroyed earlier.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<TFakeWaits> FWaits = std::make_shared<TFakeWaits>(FClock);
  TempDir FDir;
  TLogCapture FLog;
  std::unique_ptr<TStandinServer> FServer;
  std::shared_ptr<TClientServerRequestSender> FSender;
  std::shared_ptr<TCountingExecution> FSteps = std::make_shared<TCountingExecution>();
  std::shared_ptr<TParentJobActionExecution> FParent;
  std::shared_ptr<TJobActionExecutionComposite> FComposite;
  std::shared_ptr<TFakePool> FPool = std::make_shared<TFakePool>();
};

TEST_F(JobProcessorTest, AnActionRunsOnItsThreadAndItsStatesReachTheServer) {
  Start(json::object());
  auto job = CompositeJob();
  Run(*job);
  EXPECT_EQ(1, FSteps->Runs.load());
  EXPECT_TRUE(FPool->Released && FPool->NotifiedDone);
  EXPECT_EQ(TJobState::jsFinished, job->GetState());
  EXPECT_FALSE(job->GetJobAction()->GetJobExecId().empty()) << "an automatic job gets a new execution id";
  // The child's two states lie inside the job's two. A start carries jrNone because there is no
  // result yet.
  EXPECT_EQ((std::vector<std::string>{"TChangeJobExecStateRequest esStarted jrNone",
                                      "TChangeSubJobExecStateRequest esStarted jrNone",
                                      "TChangeSubJobExecStateRequest esFinished jrSuccessful",
                                      "TChangeJobExecStateRequest esFinished jrSuccessful"}),
            States());
}

TEST_F(JobProcessorTest, AFinishedJobGoesBackToAPipelinePoolUnderItsJobStateLock) {
  Start(json::object());
  auto pool = std::make_shared<TLockingPool>();
  auto job = CompositeJob();
  Run(*job, pool);
  EXPECT_TRUE(pool->Released);
  EXPECT_TRUE(pool->HeldAtRelease) << "a pass could read the job while it is handed back";
  EXPECT_TRUE(pool->FinishedAtRelease) << "the pool got the job before it was marked finished";
}

TEST_F(JobProcessorTest, TheServerMayRefuseTheStart) {
  Start({{"job_start_result", "srAborted"}});
  auto job = CompositeJob();
  std::atomic<int> aborted{0};
  // The comparison adds 1 for this very job and 0 for another object, so the count of 1 below also
  // proves which job was passed.
  auto subscription = FPool->GetOnJobAborted().Subscribe([&](TObject* AJob) { aborted += AJob == job.get(); });
  Run(*job);
  EXPECT_EQ(0, FSteps->Runs.load());
  EXPECT_EQ(1, aborted.load());
  // A refused job is handed back like a finished one, otherwise its processor would stay taken.
  EXPECT_TRUE(FPool->Released && FPool->NotifiedDone);
  // The refused start is the one request sent; no end is reported for a job that did not start.
  EXPECT_EQ(1u, States().size());
}

TEST_F(JobProcessorTest, AnActionThatRaisesEndsWithNoResult) {
  Start(json::object());
  FSteps->Raise = true;
  auto job = CompositeJob();
  Run(*job);
  // States builds a new vector at each call, so one copy is kept for both checks.
  const auto states = States();
  ASSERT_FALSE(states.empty());
  // The exception does not leave the processor's thread. The job is still reported as ended, with
  // jrNone and not jrFailed, and the cause goes to the log.
  EXPECT_EQ("TChangeJobExecStateRequest esFinished jrNone", states.back());
  EXPECT_NE(std::string::npos, FLog.Text().find("Failed job"));
}

} // namespace
