// The scheduler's pass: which jobs of the provider reach the queue, and when.
#include <gtest/gtest.h>

#include "jobpipeline/queue/JobQueue.h"
#include "jobpipeline/scheduler/JobScheduler.h"
#include "model/jobactions/ScannerJobAction.h"
#include "model/jobs/StartConditions.h"
#include "platform/rtl/Clock.h"
#include "tests/support/JobListProviderStub.h"

namespace quil {
namespace {

// Runs the scheduler's UpdateQueue over a stub provider and reads the outcome from snapshots of a
// real queue. The fake clock starts at noon on kToday and moves only when a test sets it, so a job
// falls due exactly when the test says. UpdateQueue returns the number of jobs newly queued in
// that pass, which tells a fresh job from one that was queued before.
const TDateTime kToday = EncodeDateTime(2024, 5, 1, 12, 0, 0, 0);

class TProvider : public test::TJobListProviderStub<IJobListProvider> {
public:
  // Drops the job as well as counting the call, so that a later pass no longer finds it.
  void RemoveManualJob(TJob& AJob) override {
    ++Removed;
    Jobs.Remove(&AJob);
  }
  int Removed = 0;
};

// A job due on ADate (by its specific-date condition), or one without action or content.
TJob& AddJob(TProvider& AProvider, const std::string& AContentId, TDateTime ADate = kToday, bool AManual = false) {
  auto LJob = std::make_unique<TJob>();
  LJob->SetID("{" + AContentId + "}");
  LJob->SetName(AContentId);
  // These two names work as switches: "no-action" leaves out both the action and the content ID,
  // "no-content" only the content ID.
  if (AContentId != "no-action") {
    LJob->SetJobAction(std::make_unique<TScannerJobAction>());
    LJob->SetContentId(AContentId == "no-content" ? "" : AContentId);
  }
  LJob->SetIsManualJob(AManual);
  auto LCondition = std::make_unique<TStartConditionOnSpecificDate>();
  LCondition->SetDateValue(ADate);
  LJob->GetCondition().GetConditions().Add(std::move(LCondition));
  LJob->Init();
  // The reference is good only while the provider keeps the job, which for a manual one ends with
  // the pass that queues it.
  return AProvider.Jobs.Add(std::move(LJob));
}

class JobScheduler : public ::testing::Test {
protected:
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>(kToday);
  // Members are built in the order of declaration, so the override gets a finished clock and is
  // there before the queue and the scheduler.
  TClockOverride FOverride{FClock};
  std::shared_ptr<TProvider> FProvider = std::make_shared<TProvider>();
  std::shared_ptr<TJobQueue> FQueue = std::make_shared<TJobQueue>(nullptr, nullptr);
  TJobScheduler FScheduler{FProvider, FQueue};
  const TConditions FAll = TConditions::All();

  std::vector<std::string> Queued() {
    std::vector<std::string> LIds;
    const auto LSnapshot = FQueue->CreateSnapshot();
    for (TJob* LJob : *LSnapshot)
      LIds.push_back(LJob->GetContentId());
    return LIds;
  }
};

TEST_F(JobScheduler, QueuesDueJobsOnceAndSkipsTheRest) {
  TJob& LDue = AddJob(*FProvider, "due");
  TJob& LLater = AddJob(*FProvider, "tomorrow", kToday + 1);
  TJob& LRunning = AddJob(*FProvider, "running");
  LRunning.SetState(TJobState::jsRunning);
  AddJob(*FProvider, "no-action");
  AddJob(*FProvider, "no-content");

  // Only "due" counts: one job is for tomorrow, one is already running, and the last two lack an
  // action or a content ID.
  EXPECT_EQ(FScheduler.UpdateQueue(FAll), 1);
  EXPECT_EQ(Queued(), std::vector<std::string>{"due"});
  EXPECT_EQ(LDue.GetNextExecution(), kToday);
  EXPECT_EQ(LLater.GetNextExecution(), CNextExecutionNotComputed) << "evaluated again at the next pass";
  EXPECT_EQ(LRunning.GetNextExecution(), CNextExecutionNotComputed) << "a running job is left alone";

  EXPECT_EQ(FScheduler.UpdateQueue(FAll), 0) << "a queued job is not counted again";
  FClock->Set(kToday + 1);
  EXPECT_EQ(FScheduler.UpdateQueue(FAll), 1);
  EXPECT_EQ(Queued(), (std::vector<std::string>{"due", "tomorrow"}));
}

TEST_F(JobScheduler, AJobSetToRunLaterWaitsForItsTime) {
  TJob& LJob = AddJob(*FProvider, "watch", kToday, true);
  // 1.0 / 24 of a day is one hour, so the job waits until 13:00 although its date condition holds
  // at noon.
  LJob.SetNextExecution(kToday + 1.0 / 24);
  EXPECT_EQ(FScheduler.UpdateQueue(FAll), 0);
  // A waiting manual job must stay with the provider, or it would be lost before its time.
  EXPECT_EQ(FProvider->Removed, 0);
  FClock->Set(kToday + 1.0 / 24);
  EXPECT_EQ(FScheduler.UpdateQueue(FAll), 1);
}

TEST_F(JobScheduler, AQueuedManualJobLeavesTheProvider) {
  AddJob(*FProvider, "m", kToday, true);
  EXPECT_EQ(FScheduler.UpdateQueue(FAll), 1);
  EXPECT_EQ(FProvider->Removed, 1);
  EXPECT_TRUE(FProvider->Jobs.Empty());
  EXPECT_EQ(Queued(), std::vector<std::string>{"m"}) << "the queue's copy stays";
}

TEST_F(JobScheduler, VanishedAndDisallowedJobsLeaveTheQueue) {
  TJob& a = AddJob(*FProvider, "a");
  AddJob(*FProvider, "b");
  FScheduler.UpdateQueue(FAll);
  auto LKept = FProvider->Jobs.Extract(&a); // the provider keeps a queued job alive
  FScheduler.UpdateQueue(FAll);
  EXPECT_EQ(Queued(), std::vector<std::string>{"b"});

  // the shutdown run considers only jobs with a shutdown condition
  TJob& LShutdown = AddJob(*FProvider, "shutdown");
  // The date condition from AddJob stays beside this one; a single matching condition is enough
  // for HasAllowedConditions.
  LShutdown.GetCondition().GetConditions().Add(std::make_unique<TStartConditionOnShutDown>());
  EXPECT_TRUE(TJobScheduler::HasAllowedConditions(LShutdown, TConditions{TCondition::coShutDown}));
  // The shutdown condition only admits the job to this pass and does not make it due, so it is not
  // queued either.
  FScheduler.UpdateQueue(TConditions{TCondition::coShutDown});
  EXPECT_TRUE(Queued().empty()) << "b has no shutdown condition";
}

class TRestartServant : public IJobServant {
public:
  TNotifyEvent& GetOnJobStartAllowed() override { return FEvent; }
  TNotifyEvent& GetOnJobStartDenied() override { return FEvent; }
  bool GetIsSystemShutdownInProgress() override { return false; }
  void SetIsSystemShutdownInProgress(bool) override {}
  bool IsJobStartAllowed(const TJob&) override { return true; }
  bool IsRestartRequested() override { return true; }
  bool IsRebootRequested() override { return false; }
  bool IsJobStartDuringRebootAllowed(const std::string& AContentId) override { return AContentId == "allowed"; }
  void SetRebootRequested(bool) override {}

private:
  TNotifyEvent FEvent;
};

TEST_F(JobScheduler, APendingRestartHoldsJobsBack) {
  // A scheduler of its own on the same provider and queue, since the fixture's was built without a
  // servant.
  TJobScheduler LScheduler(FProvider, FQueue, std::make_shared<TRestartServant>());
  AddJob(*FProvider, "held");
  AddJob(*FProvider, "allowed");
  EXPECT_EQ(LScheduler.UpdateQueue(FAll), 1);
  EXPECT_EQ(Queued(), std::vector<std::string>{"allowed"});
}

} // namespace
} // namespace quil
