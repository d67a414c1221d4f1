// The agent-task job-list provider against the stand-in server's job-list call: what it asks,
// how the automatic and manual lists follow the answers, and the agent tasks queued by ID.
#include "tests/jobpipeline/service/PipelineSupport.h"

#include <gtest/gtest.h>

#include "model/jobs/StartConditions.h"

using namespace quil;
using namespace quil::test;

namespace {

// These two content IDs come back in the last test, where the provider's own agent tasks are
// queued under them: CScanner as the first task and CSoftware as the second.
constexpr const char* CScanner = "{B3A5474A-E933-4CC0-8567-C80F6591AC19}";
constexpr const char* CSoftware = "{072BE601-5372-4618-9A6D-2571D230278E}";

// googletest builds a fresh fixture for each test, so the clock, folder, log capture and storage
// recorder start anew. A test that needs several providers makes them in its own body.
class JobListProviderTest : public ::testing::Test {
protected:
  JobListProviderTest() { ClearAgentRegistry(); }
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  // Declared after FClock because it is built from it. While it stands, Now() moves only when a
  // test advances the clock, which is why the tests can compare times for equality.
  TClockOverride FClockOverride{FClock};
  TempDir FDir;
  TLogCapture FLog;
  // Notes the provider's calls as text, such as "register {A1}", which the tests look up with Saw.
  std::shared_ptr<TRecordingStorageManager> FStorage = std::make_shared<TRecordingStorageManager>();
};

TEST_F(JobListProviderTest, FetchAsksTheServerOnceAndSplitsAutomaticFromManualJobs) {
  // The third argument of ServerJob marks a manual job. {M1} comes last in the answer but first in
  // the fetched list, while {A2} and {A1} keep the server's order.
  TJobServer LServer(FDir, {{"jobs",
                             {ServerJob("{A2}", CSoftware), ServerJob("{A1}", CScanner),
                              ServerJob("{M1}", "{C0FFEE00-0000-4000-8000-000000000001}", true)}}});
  auto LProvider = MakeProvider(LServer.Sender(), FStorage);
  int LNewManual = 0;
  auto LSub = LProvider->GetOnNewManualJob().Subscribe([&](TJob*) { ++LNewManual; });

  // No flag is set before this call: a new provider starts with a load pending, and a load that
  // succeeds clears the flag.
  TJobList& LList = LProvider->FetchJobList();
  EXPECT_EQ(Ids(LList), (std::vector<std::string>{"{M1}", "{A2}", "{A1}"})) << "manual jobs first";
  EXPECT_EQ(1, LNewManual);
  EXPECT_FALSE(LProvider->GetLoadListFromServerOnNextFetch());
  EXPECT_TRUE(LList[0]->GetIsManualJob());
  EXPECT_TRUE(FStorage->Saw("register {A1}"));
  EXPECT_TRUE(FStorage->Saw("load"));

  // Three fetches make two requests. This one finds the flag cleared and returns the list it has;
  // the third loads again because the flag was set before it.
  LProvider->FetchJobList();
  LProvider->SetLoadListFromServerOnNextFetch(true);
  LProvider->FetchJobList();
  const auto LDocuments = LServer.Documents("calcjobs");
  ASSERT_EQ(2u, LDocuments.size()) << "only a set flag loads from the server";
  EXPECT_EQ("TCalcJobsForClientRequest", LDocuments[0]["root"]);
  EXPECT_EQ(CClientId, LDocuments[0]["values"]["ClientId"]);
  EXPECT_EQ(json::array({"aiAgentTask"}), LDocuments[0]["values"]["QuilItemKinds"]);
  EXPECT_EQ(json::array(), LDocuments[0]["values"]["ManualJobIds"]);
  // The first request had no manual jobs to name. The second names {M1}, which the first answer
  // brought, so the server can tell which of them still exist.
  EXPECT_EQ(json::array({"{M1}"}), LDocuments[1]["values"]["ManualJobIds"]);
  EXPECT_EQ(2u, LProvider->AutoJobCount()) << "the same jobs again, not twice";
}

// Each refresh after the first: the answer, and the automatic jobs left (one of them running).
struct TRefreshCase {
  const char* Name;
  json Answer;
  std::vector<std::string> Fetched; // after the refresh
  // True means the load is still owed: after a failed call the next fetch asks again.
  bool FlagAfter;
  // Jobs the server dropped while they were still busy. They are out of the fetched list but stay
  // alive until a later fetch finds them idle.
  std::size_t Cleanup;
  // Set where the answer leaves no jobs at all and a single settings watch job stands in the list
  // instead.
  bool SettingsWatch;
};

TEST_F(JobListProviderTest, RefreshesFollowTheAnswerAndAFailureKeepsEverything) {
  // An answer with only manual jobs leaves {A1} and {A2} in place although it doesn't name them;
  // only the wholly empty answer removes the automatic jobs.
  const std::vector<TRefreshCase> LCases{
      {"same list",
       {{"jobs", {ServerJob("{A1}", CScanner), ServerJob("{A2}", CSoftware)}}},
       {"{A1}", "{A2}"},
       false,
       0,
       false},
      {"only manual jobs", {{"jobs", {ServerJob("{M9}", CScanner, true)}}}, {"{M9}", "{A1}", "{A2}"}, false, 0, false},
      {"empty list", {{"jobs", json::array()}}, {"{EE727092-AD9C-42F3-B73D-053CAD48C72B}"}, false, 1, true},
      {"failed call", {{"code", 16}}, {"{A1}", "{A2}"}, true, 0, false},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    TempDir LDir;
    TJobServer LServer(
        LDir, {{"answers", {{{"jobs", {ServerJob("{A1}", CScanner), ServerJob("{A2}", CSoftware)}}}, LCase.Answer}}});
    auto LProvider = MakeProvider(LServer.Sender(), FStorage);
    TJobList& LFirst = LProvider->FetchJobList();
    ASSERT_EQ(2u, LFirst.Count());
    LFirst[1]->SetState(TJobState::jsRunning);
    // Taken before the refresh, because LFirst[1] may be another job, or none, afterwards. In the
    // empty-list case {A2} is then reachable only through this pointer, and the cleanup list keeps
    // it alive.
    TJob* LRunning = LFirst[1];

    LProvider->SetLoadListFromServerOnNextFetch(true);
    TJobList& LList = LProvider->FetchJobList();
    EXPECT_EQ(Ids(LList), LCase.Fetched);
    EXPECT_EQ(LCase.FlagAfter, LProvider->GetLoadListFromServerOnNextFetch());
    EXPECT_EQ(LCase.Cleanup, LProvider->CleanupJobCount());
    if (LCase.SettingsWatch) {
      EXPECT_TRUE(FStorage->Saw("unregister {A1}")) << "the idle job goes at once";
      EXPECT_GT(LList[0]->GetNextExecution(), Now()) << "the watch waits before it asks again";
      // the running job leaves once it is idle; the watch is not queued twice
      LRunning->SetState(TJobState::jsFinished);
      LProvider->SetLoadListFromServerOnNextFetch(true);
      // This fetch lets go of the finished job, so LRunning must not be used after it.
      EXPECT_EQ(Ids(LProvider->FetchJobList()), LCase.Fetched);
      EXPECT_EQ(0u, LProvider->CleanupJobCount());
      EXPECT_EQ(0u, LProvider->AutoJobCount());
    }
  }
}

TEST_F(JobListProviderTest, AJobBackFromTheServerLeavesTheCleanupListAndKeepsItsState) {
  TJobServer LServer(FDir, {{"answers",
                             {{{"jobs", {ServerJob("{A1}", CScanner)}}},
                              {{"jobs", json::array()}},
                              {{"jobs", {ServerJob("{A1}", CScanner)}}}}}});
  auto LProvider = MakeProvider(LServer.Sender());
  TJob* LJob = LProvider->FetchJobList()[0];
  // A queued job counts as busy just like a running one, so the empty answer moves it to the
  // cleanup list instead of dropping it.
  LJob->SetState(TJobState::jsEnqueued);
  LJob->SetNextExecution(Now());
  LProvider->SetLoadListFromServerOnNextFetch(true);
  LProvider->FetchJobList();
  ASSERT_EQ(1u, LProvider->CleanupJobCount());
  LProvider->SetLoadListFromServerOnNextFetch(true);
  // The third answer names {A1} again. The provider matches it by ID and takes the waiting object
  // back rather than building a new one.
  TJobList& LList = LProvider->FetchJobList();
  EXPECT_EQ(0u, LProvider->CleanupJobCount());
  ASSERT_EQ(2u, LList.Count()) << "the settings watch and the job";
  EXPECT_EQ(LJob, LList[1]) << "the same object, so the queue's entry stays valid";
  EXPECT_EQ(TJobState::jsEnqueued, LJob->GetState());
  EXPECT_EQ(Now(), LJob->GetNextExecution());
}

TEST_F(JobListProviderTest, ARunningJobTakesItsNewDefinitionOnlyOnceItsRunIsOver) {
  // Same ID, other name: the provider sees a changed definition of a job it already has.
  json LRenamed = ServerJob("{A1}", CScanner);
  LRenamed["name"] = "Renamed";
  TJobServer LServer(FDir, {{"answers", {{{"jobs", {ServerJob("{A1}", CScanner)}}}, {{"jobs", {LRenamed}}}}}});
  auto LProvider = MakeProvider(LServer.Sender());
  TJob* LJob = LProvider->FetchJobList()[0];
  LJob->SetState(TJobState::jsRunning);
  LProvider->SetLoadListFromServerOnNextFetch(true);
  LProvider->FetchJobList();
  EXPECT_EQ("Job {A1}", LJob->GetName()) << "its processor reads it meanwhile";
  LJob->SetState(TJobState::jsFinished);
  // The flag was cleared by the load before, so this fetch sends no request. It applies the
  // definition kept back while the job ran, replacing the name but not the state.
  TJobList& LList = LProvider->FetchJobList();
  ASSERT_EQ(1u, LList.Count());
  EXPECT_EQ(LJob, LList[0]);
  EXPECT_EQ("Renamed", LJob->GetName());
  EXPECT_EQ(TJobState::jsFinished, LJob->GetState());
}

TEST_F(JobListProviderTest, ManualJobsTheServerDroppedAreAbortedAndDisabledOnesAreDueNow) {
  json LDisabled = ServerJob("{M2}", CSoftware, true);
  LDisabled["enabled"] = false;
  // The second answer lists no jobs but names {M2} as still existing. So {M2} stays although it
  // isn't sent again, and {M1}, named in neither place, is aborted.
  TJobServer LServer(FDir, {{"answers",
                             {{{"jobs", {ServerJob("{M1}", CScanner, true), LDisabled}}},
                              {{"jobs", json::array()}, {"existing_manual_job_ids", {"{M2}"}}}}}});
  auto LProvider = MakeProvider(LServer.Sender());
  TJobList& LList = LProvider->FetchJobList();
  ASSERT_EQ(Ids(LList), (std::vector<std::string>{"{M1}", "{M2}"}));
  EXPECT_EQ(Now(), LList[1]->GetNextExecution());
  // An enabled manual job gets no time at load; its start is left to be computed later.
  EXPECT_EQ(CNextExecutionNotComputed, LList[0]->GetNextExecution());

  LProvider->SetLoadListFromServerOnNextFetch(true);
  LProvider->FetchJobList();
  EXPECT_NE(std::string::npos, FLog.Text().find("Aborted manual job: Job {M1}"));
  EXPECT_EQ(2u, LProvider->ManualJobCount()) << "M2 and the settings watch";
}

// The two jobs differ in content ID as well as job ID, and the filter goes by the content.
TEST_F(JobListProviderTest, TheIgnoredContentNeverBecomesAJob) {
  TJobServer LServer(
      FDir, {{"jobs", {ServerJob("{A1}", "{50016f8b-504d-4d1d-ace0-a94f6eac704f}"), ServerJob("{A2}", CScanner)}}});
  auto LProvider = MakeProvider(LServer.Sender());
  EXPECT_EQ(Ids(LProvider->FetchJobList()), (std::vector<std::string>{"{A2}"}));
}

TEST_F(JobListProviderTest, AgentTasksQueueAsManualJobs) {
  auto LProvider = MakeProvider(nullptr);
  // Without this the first fetch would try to load, and this provider has no sender.
  LProvider->SetLoadListFromServerOnNextFetch(false);
  const TDateTime LNow = Now();
  // Adds eight tasks due at LNow, each with its content ID as job ID. The delayed one below makes
  // nine, and CSoftware is then queued twice: the same ID isn't merged here.
  LProvider->EnqueueAllAgentTasks(LNow);
  LProvider->EnqueueAgentTask(CSoftware, LNow, 5);
  TJobList& LList = LProvider->FetchJobList();
  ASSERT_EQ(9u, LList.Count());
  const std::vector<std::string> LOrder{CScanner,
                                        CSoftware,
                                        "{08A781AF-FC85-4227-8D4F-5CCA2DDC568E}",
                                        "{A046534C-AC00-413F-ACA6-DEC327F1FCCA}",
                                        "{BCC3C8C0-EDC0-4572-BD1B-7B8330050C09}",
                                        "{F5C78CFA-15A8-434E-812F-6FB8908CB015}",
                                        "{7D9556ED-EA9D-433B-B195-5ED49A47AF14}",
                                        "{F21E8F93-BA40-41E7-A9FB-A0771FA3480B}",
                                        CSoftware};
  EXPECT_EQ(Ids(LList), LOrder);
  TJob& LScanner = *LList[0];
  EXPECT_EQ("Computer Scanner", LScanner.GetName());
  EXPECT_EQ(CScanner, LScanner.GetContentId());
  EXPECT_EQ(LNow, LScanner.GetNextExecution());
  EXPECT_TRUE(LScanner.GetIsManualJob());
  EXPECT_FALSE(LScanner.GetCanRunParallel());
  EXPECT_EQ(TQuilItemKind::aiAgentTask, LScanner.GetJobKind());
  EXPECT_EQ("TSoftwareScannerJobAction", LList[1]->GetJobAction()->ClassName());
  EXPECT_EQ("TFileScannerJobAction", LList[7]->GetJobAction()->ClassName());
  TJob& LDelayed = *LList[8];
  // With a delay the job isn't given LNow as its time. It carries a delay condition instead, which
  // decides when it may start.
  EXPECT_EQ(CNextExecutionNotComputed, LDelayed.GetNextExecution());
  ASSERT_EQ(1u, LDelayed.GetCondition().GetConditions().Count());
  auto* LDelay = dynamic_cast<TStartConditionOnDelay*>(LDelayed.GetCondition().GetConditions()[0]);
  ASSERT_NE(nullptr, LDelay);
  EXPECT_EQ(5, LDelay->GetDelayValue());
  EXPECT_EQ(CNotMet, LDelayed.GetCondition().CalcNextExecution(Now())) << "not before the delay";
  // At LNow the delay of 5 hasn't passed. Six minutes on it has, so the same condition now yields
  // a time.
  FClock->Advance(std::chrono::minutes(6));
  EXPECT_NE(CNotMet, LDelayed.GetCondition().CalcNextExecution(Now()));
  EXPECT_TRUE(LList[0]->GetRequireRegisterClient());
}

} // namespace
