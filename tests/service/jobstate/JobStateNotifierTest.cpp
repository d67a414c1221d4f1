// The notifier's messages and its queue-list text.

#include "service/jobstate/JobStateNotifier.h"
#include "model/jobactions/WakeOnLanJobAction.h"
#include "model/jobs/Job.h"
#include "model/jobs/StartConditionFactory.h"
#include "tests/support/JobListProviderStub.h"

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Checks which numbered messages the notifier sends, in which order and with what text. MakeJob
// builds a job around a Wake-on-LAN action with the given start conditions; the fixture hands the
// notifier a function that stores each message in Sent, and Ids reduces that to the message
// numbers. In these tests 3 carries the queue list, 1 a start, 2 a finish, 6 a dropped job and 4
// the end of all jobs.
std::unique_ptr<TJob> MakeJob(const std::string& AId, const std::string& AName, std::vector<TCondition> AConditions) {
  auto job = std::make_unique<TJob>();
  job->SetID(AId);
  job->SetName(AName);
  job->SetDescription("Described " + AId);
  job->SetJobAction(std::make_unique<TWakeOnLanJobAction>());
  TStartConditionFactory factory(nullptr);
  for (TCondition kind : AConditions)
    job->GetCondition().GetConditions().Add(factory.CreateCondition(kind));
  return job;
}

using TFakeProvider = test::TJobListProviderStub<IJobListProvider>;

class JobStateNotifierTest : public ::testing::Test {
protected:
  JobStateNotifierTest()
      : Notifier([this](std::uint8_t AId, const std::string& AText) {
          Sent.push_back({AId, AText});
        }) {}
  std::vector<std::uint8_t> Ids() const {
    std::vector<std::uint8_t> ids;
    for (auto& [id, text] : Sent)
      ids.push_back(id);
    return ids;
  }
  // Declared before Notifier, so it exists before the notifier that writes to it and is destroyed
  // after it.
  std::vector<std::pair<std::uint8_t, std::string>> Sent;
  TJobStateNotifier Notifier;
};

TEST_F(JobStateNotifierTest, QueueListTextHasOneMarkedRecordPerJob) {
  // A name of blanks counts as no name, and the description takes its place in the text; the name
  // of the second job is merely trimmed.
  auto blankName = MakeJob("{J1}", "   ", {TCondition::coNow, TCondition::coStartUp});
  blankName->SetNextExecution(46000.5);
  blankName->SetIsManualJob(true);
  blankName->SetPriority(3);
  auto named = MakeJob("{J2}", " Inventory ", {});
  named->SetNextExecution(-1.0);
  TJob* jobs[] = {blankName.get(), named.get()};
  // \x04 opens a record and \x03 separates its fields. The literal is cut in pieces because a hex
  // escape swallows each hex digit that follows: "\x03" joined to "Described", "coNow", "46000.5"
  // or "False" would become another character.
  EXPECT_EQ("\x04{J1}\x03"
            "Described {J1}\x03"
            "coNow|coStartUp\x03TWakeOnLanJobAction\x03"
            "46000.5\x03True\x03"
            "3"
            "\x04{J2}\x03Inventory\x03\x03TWakeOnLanJobAction\x03-1\x03"
            "False\x03"
            "0",
            Notifier.QueueListText(jobs));
  // An empty queue is still sent, as message 3 with no text, so that a client can clear its list.
  Notifier.JobsInQueue({});
  ASSERT_EQ(1u, Sent.size());
  EXPECT_EQ(std::make_pair(std::uint8_t{3}, std::string()), Sent[0]);
}

TEST_F(JobStateNotifierTest, UnknownJobsAreAnnouncedBeforeTheyStartOrFinish) {
  auto started = MakeJob("{S}", "Started", {TCondition::coNow});
  auto finished = MakeJob("{F}", "Finished", {TCondition::coNow});
  auto dropped = MakeJob("{D}", "Dropped", {});
  Notifier.JobStarted(*started);
  Notifier.JobFinished(*finished);
  Notifier.JobDropped(*dropped);
  Notifier.AllJobsDone();
  // Start and finish are each preceded by a queue list (3, 1 and 3, 2) because the job was
  // unknown. The dropped job is not announced first.
  EXPECT_EQ((std::vector<std::uint8_t>{3, 1, 3, 2, 6, 4}), Ids());
  EXPECT_EQ("{S}", Sent[1].second);
  EXPECT_EQ("{F}", Sent[3].second);
  // The started job alone is still in the table.
  EXPECT_EQ(1, Notifier.GetJobCount());

  // A started job nobody lists is sent again as started.
  Sent.clear();
  Notifier.SyncQueue();
  // The first list comes from the providers and is empty, the second from the table, and then the
  // start of {S} is repeated.
  EXPECT_EQ((std::vector<std::uint8_t>{3, 3, 1}), Ids());
  EXPECT_EQ("", Sent[0].second);
  EXPECT_EQ("{S}", Sent[2].second);
}

TEST_F(JobStateNotifierTest, SyncQueueListsOnlyProviderJobsThatWillRun) {
  auto provider = std::make_shared<TFakeProvider>();
  provider->Jobs.Add(MakeJob("{RUNS}", "Runs", {TCondition::coNow}));
  provider->Jobs.Add(MakeJob("{NEVER}", "Never", {}));
  Notifier.RegisterJobListProvider(provider);
  Notifier.SyncQueue();
  ASSERT_EQ((std::vector<std::uint8_t>{3, 3}), Ids());
  // Position 0 means that the text begins with this record.
  EXPECT_EQ(0u, Sent[0].second.find("\x04{RUNS}\x03Runs\x03"));
  EXPECT_EQ(std::string::npos, Sent[0].second.find("{NEVER}"));
  EXPECT_EQ(Sent[0].second, Sent[1].second);
  Notifier.UnregisterJobListProvider(provider);
  // Taking the provider away does not take its job out of the table.
  EXPECT_EQ(1, Notifier.GetJobCount());
}

} // namespace
