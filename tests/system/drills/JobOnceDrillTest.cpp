// Every pushed job runs once and is reported once, against a server that lists each manual job
// until its final state has come, whatever it repeats and whenever the agent is killed; so does
// every automatic run-once job, which the server lists for good.
// The kill loops run a few short rounds; QUIL_JOB_DRILL_FULL=1 runs 30 rounds each, with slower
// answers (the manual jobs' kills 8-35 s after each push), by hand.

#include "tests/system/SystemFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <unistd.h>

namespace quil {
namespace {

using test::json;
using test::TAgentSystem;
using test::WaitFor;
namespace fs = std::filesystem;

constexpr const char* kSettingsWatch = "{EE727092-AD9C-42F3-B73D-053CAD48C72B}";
constexpr const char* kClientCommandScanner = "{F5C78CFA-15A8-434E-812F-6FB8908CB015}";

std::string Guid(unsigned AGroup, unsigned AIndex) {
  return fmt::format("{{{:08X}-5A1E-4C0D-8E21-{:012X}}}", AGroup, AIndex);
}

// Manual jobs of one push; they alternate between two agent tasks that end at once.
json Jobs(unsigned ARound, unsigned ACount) {
  json jobs = json::array();
  for (unsigned i = 0; i < ACount; ++i)
    jobs.push_back({{"id", Guid(ARound, i)},
                    {"name", fmt::format("Drill {} job {}", ARound, i)},
                    {"manual", true},
                    {"content_id", i % 2 == 0 ? kSettingsWatch : kClientCommandScanner},
                    {"exec_id", Guid(ARound + 0x10000, i)},
                    {"priority", static_cast<int>(i)}});
  return jobs;
}

// The automatic job of one round, due once (coNow), which the server lists in every answer: a
// settings watch, whose end has the next pass load the job list from the server.
json RunOnceJobs(unsigned ARound) {
  return json::array({{{"id", Guid(ARound + 0x20000, 0)},
                       {"name", fmt::format("Drill {} run-once job", ARound)},
                       {"content_id", kSettingsWatch},
                       {"conditions", {"coNow"}}}});
}

// The states as the server holds them: a report sent again after a kill, the same state once
// more in a row, is the same state.
std::vector<std::string> Held(std::vector<std::string> AStates) {
  AStates.erase(std::unique(AStates.begin(), AStates.end()), AStates.end());
  return AStates;
}

bool Ended(const std::vector<std::string>& AStates) {
  return std::any_of(AStates.begin(), AStates.end(),
                     [](const std::string& A) { return A == "esFinished" || A == "esAborted"; });
}

fs::path StorageFile(const std::string& AName) {
  return TAgentSystem::JobStorageDir() / "ClientTasks" / AName;
}

class JobOnceDrill : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: the launcher installs the agent as a service run by root";
    FAgent = std::make_unique<TAgentSystem>(QUIL_STAGE_DIR);
    ASSERT_EQ("", FAgent->Stage());
    FAgent->EnableLogging();
  }
  void TearDown() override {
    if (FAgent && TAgentSystem::IsRunning())
      FAgent->Launcher({"/TERMINATE"});
    FAgent.reset();
  }

  // The server lists AJobs until each one's final state; state answers wait ADelayMs.
  json Scenario(const json& AJobs, int ADelayMs, const json& AStateSettings = json::object()) const {
    json states = AStateSettings;
    states["delay_ms"] = ADelayMs;
    return {{"calcjobs", {{"jobs", AJobs}, {"until_final", true}}}, {"jobexecstate", states}};
  }

  // Each job of AJobs has come to one start and one end, and no file holds it any more.
  void ExpectEachRanOnce(const json& AJobs) {
    std::size_t resent = 0;
    for (const json& job : AJobs) {
      const std::vector<std::string> states = FAgent->JobStates(job["id"]);
      const std::vector<std::string> held = Held(states);
      resent += states.size() - held.size();
      ++FEnds[held.empty() ? std::string() : held.back()];
      EXPECT_THAT(held, ::testing::AnyOf(std::vector<std::string>{"esStarted", "esFinished"},
                                         std::vector<std::string>{"esStarted", "esAborted"}))
          << job["name"] << ": " << ::testing::PrintToString(states);
      const std::string id = job["id"];
      for (const char* name : {"ManualJobsInJobListProvider.xml", "ManualJobsInJobQueue.xml"})
        EXPECT_EQ(std::string::npos, test::FileText(StorageFile(name)).find(id)) << name << " " << id;
    }
    FResent += resent;
  }
  // Automatic agent tasks report no states: the agent's log tells their runs.
  std::size_t FinishedRuns(const json& AJob) const {
    const std::string text = FAgent->AllLogs();
    const std::string line = fmt::format("Finished job: \"{}\"", AJob["name"].get<std::string>());
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
      ++count;
    return count;
  }
  // Once the restarted agent took its job list, a job it runs again has time to show.
  void LetARunAgainShow(std::size_t AFetchesBefore) {
    ASSERT_TRUE(WaitFor([&] { return FAgent->Calls("calcjobs").size() > AFetchesBefore; })) << FAgent->Log();
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  bool AllEnded(const json& AJobs) const {
    return std::all_of(AJobs.begin(), AJobs.end(), [&](const json& A) { return Ended(FAgent->JobStates(A["id"])); });
  }

  std::unique_ptr<TAgentSystem> FAgent;
  std::size_t FResent = 0;
  std::map<std::string, std::size_t> FEnds;
};

// Rounds of a push of 12 jobs and a kill -9 at a random moment after it: the agent comes back
// each time, and each job has run once, with one start and one final state at the server.
TEST_F(JobOnceDrill, KilledAtRandomMomentsAfterAPushEveryJobRunsAndIsReportedOnce) {
  const bool full = std::getenv("QUIL_JOB_DRILL_FULL") != nullptr;
  const unsigned rounds = full ? 30 : 3;
  const int killFromMs = full ? 8000 : 1000, killToMs = full ? 35000 : 5000;
  const int delayMs = full ? 1200 : 250;
  std::mt19937 random(std::random_device{}());
  FAgent->StartServer(Scenario(json::array(), delayMs));
  ASSERT_EQ("", FAgent->InstallAndWaitUntilRunning());
  std::size_t endedBeforeKill = 0;
  for (unsigned round = 1; round <= rounds; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    const json jobs = Jobs(round, 12);
    FAgent->ServeAgain(Scenario(jobs, delayMs));
    ASSERT_EQ(0, FAgent->Push().ExitCode);
    const int killAt = std::uniform_int_distribution<int>(killFromMs, killToMs)(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(killAt));
    for (const json& job : jobs)
      endedBeforeKill += Ended(FAgent->JobStates(job["id"])) ? 1 : 0;
    ASSERT_TRUE(TAgentSystem::KillAgent()) << FAgent->Log();
    ASSERT_TRUE(WaitFor([&] { return AllEnded(jobs); })) << FAgent->Log();
    ExpectEachRanOnce(jobs);
    if (HasFailure())
      break;
    // The supervisor gives up on a service that fails six times in a row within a minute
    // each: a stop and a start between rounds make it count anew.
    if (round % 3 == 0 && round < rounds) {
      ASSERT_EQ(0, FAgent->Launcher({"/TERMINATE"}).ExitCode);
      ASSERT_TRUE(TAgentSystem::StartAgent());
      ASSERT_TRUE(WaitFor([&] { return TAgentSystem::IsRunning() && fs::exists(FAgent->FAgentDir / "Ready.dat"); }))
          << FAgent->Log();
    }
  }
  std::cout << "[ figures  ] " << rounds << " rounds of 12 jobs: " << FEnds["esFinished"] << " finished, "
            << FEnds["esAborted"] << " aborted by a kill; " << endedBeforeKill << " had ended before their kill; "
            << FResent << " reports sent again after a kill\n";
}

// Rounds of a push of 8 jobs, which run one after the other, each start taking one job out of
// the manual-job files, and a kill -9 at a moment spread over the first 150 ms after the push
// (the fetch, the moves between the two files and the first starts): each job runs once.
TEST_F(JobOnceDrill, KilledWhileAPushMovesItsJobsThroughTheFilesEveryJobRunsOnce) {
  constexpr unsigned rounds = 10;
  constexpr int windowMs = 150;
  std::mt19937 random(std::random_device{}());
  FAgent->StartServer(Scenario(json::array(), 5));
  ASSERT_EQ("", FAgent->InstallAndWaitUntilRunning());
  for (unsigned round = 1; round <= rounds; ++round) {
    const int killAt = static_cast<int>((round - 1) * windowMs / (rounds - 1)) +
                       std::uniform_int_distribution<int>(0, windowMs / static_cast<int>(rounds))(random);
    SCOPED_TRACE(fmt::format("round {}, killed {} ms after the push", round, killAt));
    const json jobs = Jobs(0x300 + round, 8);
    FAgent->ServeAgain(Scenario(jobs, 5));
    ASSERT_EQ(0, FAgent->Push().ExitCode);
    std::this_thread::sleep_for(std::chrono::milliseconds(killAt));
    ASSERT_TRUE(TAgentSystem::KillAgent()) << FAgent->Log();
    ASSERT_TRUE(WaitFor([&] { return AllEnded(jobs); })) << FAgent->Log();
    ExpectEachRanOnce(jobs);
    if (HasFailure())
      break;
    if (round % 3 == 0 && round < rounds) {
      ASSERT_EQ(0, FAgent->Launcher({"/TERMINATE"}).ExitCode);
      ASSERT_TRUE(TAgentSystem::StartAgent());
      ASSERT_TRUE(WaitFor([&] { return TAgentSystem::IsRunning() && fs::exists(FAgent->FAgentDir / "Ready.dat"); }))
          << FAgent->Log();
    }
  }
  std::cout << "[ figures  ] " << rounds << " rounds of 8 jobs: " << FEnds["esFinished"] << " finished, "
            << FEnds["esAborted"] << " aborted by a kill; " << FResent << " reports sent again after a kill\n";
}

// One job pushed five times while the server answers its reports slowly: one run.
TEST_F(JobOnceDrill, AJobPushedFiveTimesWhileItsReportsAreSlowRunsOnce) {
  const json jobs = Jobs(0x100, 1);
  FAgent->StartServer(Scenario(jobs, 2000));
  ASSERT_EQ("", FAgent->InstallAndWaitUntilRunning());
  for (int push = 0; push < 5; ++push) {
    ASSERT_EQ(0, FAgent->Push().ExitCode);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  ASSERT_TRUE(WaitFor([&] { return AllEnded(jobs); })) << FAgent->Log();
  // time for a second run to show
  ASSERT_EQ(0, FAgent->Push().ExitCode);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ((std::vector<std::string>{"esStarted", "esFinished"}), FAgent->JobStates(jobs[0]["id"]));
  ExpectEachRanOnce(jobs);
}

// Killed while the server has the job's end and has not answered it: after the restart the end
// comes again, as it was, and nothing contradicts it.
TEST_F(JobOnceDrill, KilledWhileTheEndIsInFlightTheEndIsSentAgainAndNotAborted) {
  const json jobs = Jobs(0x200, 1);
  FAgent->StartServer(Scenario(jobs, 0, {{"hold_first_state_ms", 600000}, {"hold_state", "esFinished"}}));
  ASSERT_EQ("", FAgent->InstallAndWaitUntilRunning());
  const std::string id = jobs[0]["id"];
  ASSERT_TRUE(WaitFor([&] { return FAgent->JobReached(id, "esFinished"); })) << FAgent->Log();
  ASSERT_TRUE(TAgentSystem::KillAgent()) << FAgent->Log();
  ASSERT_TRUE(WaitFor([&] { return FAgent->JobStates(id).size() >= 3; })) << FAgent->Log();
  ASSERT_EQ(0, FAgent->Push().ExitCode);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ((std::vector<std::string>{"esStarted", "esFinished", "esFinished"}), FAgent->JobStates(id));
  ExpectEachRanOnce(jobs);
}

// An automatic run-once job ends, and the pass its end starts hangs in the job-list fetch the
// job asked for: killed then, the agent finds the job's already-run flag on disk after the
// restart and does not run the job a second time.
TEST_F(JobOnceDrill, ARunOnceJobKilledWhileThePassAfterItsEndHangsDoesNotRunAgain) {
  const json jobs = RunOnceJobs(0x300);
  const json list = {{"jobs", jobs}};
  json hanging = list;
  hanging["delay_ms"] = 600000;
  FAgent->StartServer({{"calcjobs", {{"answers", {list, hanging, list}}}}});
  ASSERT_EQ("", FAgent->InstallAndWaitUntilRunning());
  ASSERT_TRUE(WaitFor([&] { return FinishedRuns(jobs[0]) == 1 && FAgent->Calls("calcjobs").size() >= 2; }))
      << FAgent->Log();
  ASSERT_TRUE(TAgentSystem::KillAgent()) << FAgent->Log();
  LetARunAgainShow(2);
  EXPECT_EQ(1u, FinishedRuns(jobs[0]));
}

// Rounds of an automatic run-once job whose end asks for a slow job-list fetch, and a kill -9
// at a random moment of the two fetches around its end: the agent comes back each time, and
// the job never finished twice.
TEST_F(JobOnceDrill, KilledAtRandomMomentsAroundItsEndARunOnceJobFinishesOnce) {
  const bool full = std::getenv("QUIL_JOB_DRILL_FULL") != nullptr;
  const unsigned rounds = full ? 30 : 6;
  const int delayMs = full ? 1200 : 500;
  std::mt19937 random(std::random_device{}());
  FAgent->StartServer({{"calcjobs", {{"jobs", json::array()}}}});
  ASSERT_EQ("", FAgent->InstallAndWaitUntilRunning());
  for (unsigned round = 1; round <= rounds; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    const json jobs = RunOnceJobs(round);
    FAgent->ServeAgain({{"calcjobs", {{"jobs", jobs}, {"delay_ms", delayMs}}}});
    ASSERT_EQ(0, FAgent->Push().ExitCode);
    ASSERT_TRUE(WaitFor([&] { return !FAgent->Calls("calcjobs").empty(); })) << FAgent->Log();
    // the job runs once the first answer came, and the fetch its end asks for takes as long
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 2 * delayMs)(random)));
    const std::size_t fetches = FAgent->Calls("calcjobs").size();
    ASSERT_TRUE(TAgentSystem::KillAgent()) << FAgent->Log();
    LetARunAgainShow(fetches);
    ASSERT_TRUE(WaitFor([&] { return FinishedRuns(jobs[0]) > 0; })) << FAgent->Log();
    const std::size_t runs = FinishedRuns(jobs[0]);
    ++FEnds[std::to_string(runs)];
    EXPECT_EQ(1u, runs);
    if (HasFailure())
      break;
    if (round % 3 == 0 && round < rounds) {
      ASSERT_EQ(0, FAgent->Launcher({"/TERMINATE"}).ExitCode);
      ASSERT_TRUE(TAgentSystem::StartAgent());
      ASSERT_TRUE(WaitFor([&] { return TAgentSystem::IsRunning() && fs::exists(FAgent->FAgentDir / "Ready.dat"); }))
          << FAgent->Log();
    }
  }
  std::cout << "[ figures  ] " << rounds << " rounds: the job finished once in " << FEnds["1"] << ", twice in "
            << FEnds["2"] << "\n";
}

} // namespace
} // namespace quil
