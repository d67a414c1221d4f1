// The job-log reports against the stand-in server's job-log commands.

#include "service/communication/JobExecStateDataTransfer.h"
#include "service/communication/JobExecStateReporter.h"
#include "tests/service/communication/CommunicationSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include <sys/stat.h>

using namespace quil;
using namespace quil::test;

namespace {

class ExecStateReporterTest : public ::testing::Test {
protected:
  ExecStateReporterTest() { ClearAgentRegistry(); }

  void Start(const json& ASettings) {
    // The server has to exist before the sender is made, because both the port and the CA file are
    // taken from it.
    FServer = std::make_unique<TStandinServer>(FDir, json{{"calls", {{"jobexecstate", ASettings}}}});
    FSender = Sender({TSrvConnInfo{"127.0.0.1", FServer->Port(), -1, ""}});
  }

  std::shared_ptr<TClientServerRequestSender> Sender(const std::vector<TSrvConnInfo>& AServers) {
    // Without a server the CA path is empty. The tests that do this pass an empty server list, so
    // there is no server to connect to.
    return std::make_shared<TClientServerRequestSender>("{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55",
                                                        std::make_shared<TFixedServerList>(AServers), 0,
                                                        TSenderType::stClient, nullptr, nullptr, true, FWaits,
                                                        TrustingHandlers(FServer ? FServer->CAFile() : "", FWaits));
  }

  // The decoded documents of the commands, in the order they came.
  std::vector<json> Documents() const {
    std::vector<json> documents;
    // The family and command type are checked for each request, so a call of another kind fails
    // the test instead of being skipped.
    for (const json& request : FServer->Requests()) {
      EXPECT_EQ("jobexecstate", request.value("family", ""));
      EXPECT_EQ("1", request["records"][0][6]["text"]) << "a data-transfer command";
      documents.push_back(request["records"][2][1]["document"]);
    }
    return documents;
  }

  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<TFakeWaits> FWaits = std::make_shared<TFakeWaits>(FClock);
  TempDir FDir;
  TLogCapture FLog;
  std::unique_ptr<TStandinServer> FServer;
  std::shared_ptr<TClientServerRequestSender> FSender;
};

TEST_F(ExecStateReporterTest, StateChangesGoOutInOrderAndTheServerMayAbortAStart) {
  Start({{"job_start_result", "srAborted"}});
  TClientJobExecStateReporter reporter(FSender, "ignored");
  const std::vector<std::string> execIds{"E1", "E2", "E3"};
  const std::vector<std::string> clients{"C1", "C2", "C3"};
  // The two lists run in parallel and give one request per pair, E2 with C2 for example. With the
  // start, the end and the log entry that makes six documents.
  reporter.ReportSending(execIds, "JOB", clients);
  EXPECT_EQ(TJobStartResult::srAborted, reporter.ReportStarted("E4", "JOB", "C4"));
  // The end is sent although the server refused the start: the reporter passes the refusal back
  // and leaves the decision to its caller.
  reporter.ReportFinished("E4", "JOB", TJobResult::jrFailed, "C4");
  reporter.AddOrSetJobLog("JOB", "Name", "Creator", "CONT", TJobOrigin::joContainer, TQuilItemKind::aiNone, "CONTENT",
                          "C5", "condition");

  const auto documents = Documents();
  ASSERT_EQ(6u, documents.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ("TChangeJobExecStateRequest", documents[i]["root"]);
    EXPECT_EQ(execIds[i], documents[i]["values"]["ExecId"]);
    EXPECT_EQ(clients[i], documents[i]["values"]["ClientId"]);
    EXPECT_EQ("esSending", documents[i]["values"]["NewState"]);
    EXPECT_EQ("jrNone", documents[i]["values"]["JobResult"]);
  }
  EXPECT_EQ("esStarted", documents[3]["values"]["NewState"]);
  EXPECT_EQ("esFinished", documents[4]["values"]["NewState"]);
  EXPECT_EQ("jrFailed", documents[4]["values"]["JobResult"]);
  EXPECT_EQ("TCreateJobExecLogRequest", documents[5]["root"]);
  EXPECT_EQ("CONT", documents[5]["values"]["ContainerId"]);
  EXPECT_EQ("joContainer", documents[5]["values"]["Origin"]);
  // The condition is passed to the call above but does not become part of the document.
  EXPECT_FALSE(documents[5]["values"].contains("ConditionText"));
  EXPECT_NE(std::string::npos, FLog.Text().find("New state for ExecId [E4] is 3 (Result: 2)"));
}

TEST_F(ExecStateReporterTest, ChildStatesNeedAParentAndCarryTheirMessageFields) {
  Start({{"job_start_result", "srAborted"}});
  TSubJobExecStateReporter reporter(FSender);
  // The server is set to answer srAborted, so srAllowed can only mean that it was not asked. An
  // empty parent ID ends the report before anything is sent.
  EXPECT_EQ(TJobStartResult::srAllowed, reporter.ReportStarted("", "CHILD", "JOB", 7, TQuilItemKind::aiNone));
  EXPECT_TRUE(FServer->Requests().empty()) << "nothing without a parent";
  EXPECT_EQ(TJobStartResult::srAborted, reporter.ReportStarted("PARENT", "CHILD", "JOB", 7, TQuilItemKind::aiNone));
  reporter.ReportFinished("PARENT", "CHILD", "JOB", TJobResult::jrSuccessful, "native error");
  const auto documents = Documents();
  ASSERT_EQ(2u, documents.size());
  EXPECT_EQ("TChangeSubJobExecStateRequest", documents[0]["root"]);
  EXPECT_EQ("7", documents[0]["values"]["MessageCode"]);
  // A numeric message code fills MessageCode and leaves ErrorCode at -1. In the second document
  // the native text is set and MessageCode is -1 in its turn.
  EXPECT_EQ("-1", documents[0]["values"]["ErrorCode"]);
  EXPECT_EQ("native error", documents[1]["values"]["NativeErrorMessage"]);
  EXPECT_EQ("-1", documents[1]["values"]["MessageCode"]);
  EXPECT_EQ("", documents[1]["values"]["ContentId"]);
}

TEST_F(ExecStateReporterTest, WithoutAServerAJobStartsAndAChildDoesNot) {
  auto sender = Sender({});
  TClientJobExecStateReporter jobs(sender, "");
  TSubJobExecStateReporter children(sender);
  // The fallbacks are opposite when no server can be reached: a job is allowed to start, a child
  // is aborted. Code that shares the two reporters' error handling has to keep this difference.
  EXPECT_EQ(TJobStartResult::srAllowed, jobs.ReportStarted("E", "JOB", "C"));
  EXPECT_EQ(TJobStartResult::srAborted, children.ReportStarted("P", "C", "JOB", "message", TQuilItemKind::aiNone));
  EXPECT_NE(std::string::npos, FLog.Text().find("Failed to report execution state"));
}

TEST_F(ExecStateReporterTest, ASuccessWithoutTheExpectedResponseIsAnError) {
  // The server reports success but leaves out the response document. That is an error, -1, for a
  // response type with properties to fill, and no error for one without.
  Start({{"no_response", true}});
  TChangeJobExecStateRequest change;
  TChangeJobExecStateResponse changed;
  EXPECT_EQ(-1, FSender->ExecuteCommand(change, changed));
  TCreateJobExecLogRequest create;
  TCreateJobExecLogResponse created;
  EXPECT_EQ(0, FSender->ExecuteCommand(create, created)) << "a response without properties needs no record";
}

// The reports that reached the stand-in server as (exec id, state), in the order they came;
// waits up to 20 s for ACount of them.
std::vector<std::pair<std::string, std::string>> WaitForStates(const TStandinServer& AServer, std::size_t ACount) {
  std::vector<std::pair<std::string, std::string>> states;
  // 400 rounds of 50 ms make the 20 s. After that the states found so far are returned, so callers
  // have to compare the size themselves.
  for (int i = 0; i < 400; ++i) {
    // Requests() reads the whole log again in each round; without the clearing, earlier entries
    // would be counted twice.
    states.clear();
    for (const json& request : AServer.Requests())
      if (request.contains("records") && request["records"].size() > 2) {
        const json& document = request["records"][2][1]["document"];
        // Other commands, such as the creation of a job log, are passed over here and do not count
        // towards ACount.
        if (document.value("root", "") == "TChangeJobExecStateRequest")
          states.emplace_back(document["values"]["ExecId"], document["values"]["NewState"]);
      }
    // More than ACount may come back, so a caller's comparison of the size also catches surplus
    // reports that have arrived by then.
    if (states.size() >= ACount)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return states;
}

TEST_F(ExecStateReporterTest, ReportsTheServerMissedReachItInOrderOnceItIsBack) {
  Start(json::object());
  // The port is kept because the sender's server list is fixed: the later server has to listen on
  // the same one. It also uses the same folder, where the existing CA is reused, so the sender
  // still trusts it.
  const int port = FServer->Port();
  FServer.reset();
  // The folder "states" does not exist yet; the outbox has to create it for its journal.
  const auto file = FDir / "states" / "JobExecStates.json";
  auto outbox = std::make_shared<TJobExecStateOutbox>(
      FSender, TJobExecStateOutboxOptions{file, 100, std::chrono::milliseconds(50)});
  TClientJobExecStateReporter reporter(FSender, "", outbox);
  // The start is allowed although the report failed, and the report is kept for later.
  EXPECT_EQ(TJobStartResult::srAllowed, reporter.ReportStarted("E1", "JOB", "C"));
  reporter.ReportFinished("E1", "JOB", TJobResult::jrSuccessful, "C");
  ASSERT_EQ(2u, outbox->Kept().size());
  EXPECT_EQ(2u, outbox->SyncCount()) << "a kept report is on disk, the one behind a failed one too";
  EXPECT_TRUE(outbox->RunningExecIds().empty()) << "the end is noted although not yet sent";
  EXPECT_NE(std::string::npos, FLog.Text().find("Failed to report execution state"));
  EXPECT_NE(std::string::npos, FileText(file).find("\"E1\"")) << "kept on disk";

  FServer = std::make_unique<TStandinServer>(FDir, json{{"calls", {{"jobexecstate", json::object()}}}},
                                             std::vector<std::string>{"--port", std::to_string(port)});
  const auto states = WaitForStates(*FServer, 2);
  ASSERT_EQ(2u, states.size());
  EXPECT_EQ((std::pair<std::string, std::string>{"E1", "esStarted"}), states[0]);
  EXPECT_EQ((std::pair<std::string, std::string>{"E1", "esFinished"}), states[1]);
  // the server logs a state before its answer reaches the outbox
  for (int i = 0; i < 1200 && !outbox->Kept().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(outbox->Kept().empty());
  reporter.ReportFinished("E2", "JOB", TJobResult::jrFailed, "C");
  EXPECT_EQ(3u, WaitForStates(*FServer, 3).size()) << "with nothing kept a report goes out at once";
}

// Reports written down while another is on its way share one sync before they go out, and
// reach the server in the order they were written.
TEST_F(ExecStateReporterTest, ReportsWaitingBehindOneOnItsWayShareOneSync) {
  Start(json::object());
  auto outbox = std::make_shared<TJobExecStateOutbox>(FSender, TJobExecStateOutboxOptions{FDir / "JobExecStates.json"});
  TClientJobExecStateReporter reporter(FSender, "", outbox);
  constexpr std::size_t kWaiting = 8;
  std::atomic<bool> held = false;
  std::vector<std::string> written;
  // The first send is held inside this handler until the outbox holds nine reports, the first and
  // the eight behind it. Later sends see the flag already set and pass straight through.
  auto hold = FSender->GetBeforeSend().Subscribe([&](TObject*, TObject*, bool&) {
    if (held.exchange(true))
      return;
    // The bound of 60000 rounds of at least 1 ms keeps a failing test from hanging; the size check
    // on the written IDs then reports it.
    for (int i = 0; i < 60000 && outbox->Kept().size() < kWaiting + 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The threads may write their reports in any order, so the expected order is taken from the
    // outbox and not from the numbers in the IDs.
    for (const auto& report : outbox->Kept())
      written.push_back(report.ExecId);
  });
  // Taken after the outbox is built, so that syncs made while it starts are not counted.
  const std::uint64_t syncsBefore = outbox->SyncCount();
  std::vector<std::thread> threads;
  threads.emplace_back([&] { reporter.ReportStarted("FIRST", "JOB", "C"); });
  // The others may start only when the first report is on its way. Otherwise they could be written
  // along with it, and the number of syncs would depend on the timing.
  for (int i = 0; i < 60000 && !held.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The index is captured by value because the loop changes it while the threads run.
  for (std::size_t i = 0; i < kWaiting; ++i)
    threads.emplace_back([&reporter, i] { reporter.ReportStarted("E" + std::to_string(i), "JOB", "C"); });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(2u, outbox->SyncCount() - syncsBefore) << "one for the first, one for all that waited behind it";
  ASSERT_EQ(kWaiting + 1, written.size());
  const auto states = WaitForStates(*FServer, kWaiting + 1);
  ASSERT_EQ(kWaiting + 1, states.size());
  for (std::size_t i = 0; i < states.size(); ++i)
    EXPECT_EQ(written[i], states[i].first);
  EXPECT_TRUE(outbox->Kept().empty());
}

// What an agent killed during a job leaves behind: the start sent, no end. The next start of
// the agent tells the server that the execution was aborted.
TEST_F(ExecStateReporterTest, AnExecutionLeftRunningByALostAgentIsReportedAbortedAfterTheRestart) {
  Start(json::object());
  const auto file = FDir / "JobExecStates.json";
  {
    // The end of this block destroys the outbox with LOST still open, which leaves the journal as
    // the only memory of that execution.
    auto outbox = std::make_shared<TJobExecStateOutbox>(FSender, TJobExecStateOutboxOptions{file});
    TClientJobExecStateReporter reporter(FSender, "", outbox);
    reporter.ReportStarted("LOST", "JOB", "C");
    reporter.ReportStarted("DONE", "JOB", "C");
    reporter.ReportFinished("DONE", "JOB", TJobResult::jrSuccessful, "C");
    EXPECT_EQ(std::vector<std::string>{"LOST"}, outbox->RunningExecIds());
  }
  // Nothing is reported or flushed from here on: the new outbox finds LOST open in the journal and
  // sends the abort by itself.
  auto restarted = std::make_shared<TJobExecStateOutbox>(
      FSender, TJobExecStateOutboxOptions{file, 100, std::chrono::milliseconds(50)});
  const auto states = WaitForStates(*FServer, 4);
  ASSERT_EQ(4u, states.size());
  // The first three states are the start of LOST and the start and end of DONE, so the abort is
  // the fourth, at index 3.
  EXPECT_EQ((std::pair<std::string, std::string>{"LOST", "esAborted"}), states[3]);
  EXPECT_TRUE(restarted->RunningExecIds().empty());
  EXPECT_TRUE(restarted->Kept().empty());
}

// Each start reads its journal and writes what is still open back: a journal that holds exactly
// that is left in place, one with settled lines is replaced by the open ones.
TEST_F(ExecStateReporterTest, AStartKeepsAJournalThatHoldsWhatIsOpenAndReplacesOneThatHoldsMore) {
  Start(json::object());
  const auto file = FDir / "JobExecStates.json";
  auto inode = [&file] {
    struct stat info {};
    EXPECT_EQ(0, ::stat(file.c_str(), &info));
    return info.st_ino;
  };
  { TJobExecStateOutbox first(FSender, TJobExecStateOutboxOptions{file}); }
  // The content of a journal with nothing open. The last check of the test expects exactly this
  // text again.
  const std::string settled = FileText(file);
  const auto settledInode = inode();
  { TJobExecStateOutbox again(FSender, TJobExecStateOutboxOptions{file}); }
  EXPECT_EQ(settledInode, inode());
  EXPECT_EQ(settled, FileText(file));

  {
    auto outbox = std::make_shared<TJobExecStateOutbox>(FSender, TJobExecStateOutboxOptions{file});
    TClientJobExecStateReporter reporter(FSender, "", outbox);
    // Both reports are taken by the server, so the journal has grown by lines that no longer
    // matter to the next start.
    reporter.ReportStarted("DONE", "JOB", "C");
    reporter.ReportFinished("DONE", "JOB", TJobResult::jrSuccessful, "C");
  }
  const auto grownInode = inode();
  { TJobExecStateOutbox restarted(FSender, TJobExecStateOutboxOptions{file}); }
  EXPECT_NE(grownInode, inode()) << "the settled job's lines are dropped by a replace";
  EXPECT_EQ(settled, FileText(file));
}

// An agent killed while a state is on its way: the journal as the kill leaves it, taken at the
// moment each report goes out, is what the next start finds. A start in flight is sent again and
// ended as aborted; an end in flight is sent again as that end, and nothing contradicts it.
TEST_F(ExecStateReporterTest, AStateInFlightWhenTheAgentDiesReachesTheServerAfterTheRestart) {
  Start(json::object());
  const auto file = FDir / "JobExecStates.json";
  std::map<std::string, std::string> inFlight;
  // The handler runs just before a request goes out, when the journal already holds the report but
  // no answer. The copy is stored under a key such as "RUN start"; a state other than esStarted
  // counts as "end".
  auto watch = FSender->GetBeforeSend().Subscribe([&](TObject*, TObject* ARequest, bool&) {
    if (auto* change = dynamic_cast<TChangeJobExecStateRequest*>(ARequest))
      inFlight[change->GetExecId() + " " + (change->GetNewState() == TJobExecState::esStarted ? "start" : "end")] =
          FileText(file);
  });
  {
    auto outbox = std::make_shared<TJobExecStateOutbox>(FSender, TJobExecStateOutboxOptions{file});
    TClientJobExecStateReporter reporter(FSender, "", outbox);
    // A job that is already settled adds lines to each of RUN's copies. The restarted outbox must
    // not send anything for it.
    reporter.ReportStarted("OTHER", "JOB", "C");
    reporter.ReportFinished("OTHER", "JOB", TJobResult::jrSuccessful, "C");
    reporter.ReportStarted("RUN", "JOB", "C");
    reporter.ReportFinished("RUN", "JOB", TJobResult::jrFailed, "C");
  }
  using TStates = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* Moment;
    TStates After;
  } cases[] = {
      {"RUN start", {{"RUN", "esStarted"}, {"RUN", "esAborted"}}},
      {"RUN end", {{"RUN", "esFinished"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Moment);
    // Reading a missing key with the index operator would insert an empty text, and the restart
    // would then run on an empty journal.
    ASSERT_EQ(1u, inFlight.count(c.Moment));
    // A folder for each case gives the server a request log of its own, so states of the other
    // case are not counted. It also gets its own CA, which is why a new sender is needed.
    TempDir dir;
    const auto restartFile = dir / "JobExecStates.json";
    WriteFileWithMode(restartFile, inFlight[c.Moment], 0600);
    TStandinServer server(dir, json{{"calls", {{"jobexecstate", json::object()}}}});
    auto sender = std::make_shared<TClientServerRequestSender>(
        "{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55",
        std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{TSrvConnInfo{"127.0.0.1", server.Port(), -1, ""}}),
        0, TSenderType::stClient, nullptr, nullptr, true, FWaits, TrustingHandlers(server.CAFile(), FWaits));
    // With a timer of one hour the explicit Flush below is what sends the reports, not a retry in
    // the background.
    TJobExecStateOutbox restarted(sender, TJobExecStateOutboxOptions{restartFile, 100, std::chrono::hours(1)});
    EXPECT_TRUE(restarted.IsUnsettled("RUN"));
    EXPECT_FALSE(restarted.IsUnsettled("OTHER"));
    ASSERT_TRUE(restarted.Flush());
    EXPECT_EQ(c.After, WaitForStates(server, c.After.size()));
    EXPECT_FALSE(restarted.IsUnsettled("RUN"));
    // once taken, a further start of the agent sends nothing again
    TJobExecStateOutbox again(sender, TJobExecStateOutboxOptions{restartFile});
    EXPECT_TRUE(again.Kept().empty());
    EXPECT_TRUE(again.RunningExecIds().empty());
  }
}

// The kept reports go out once any other call to the server gets through, long before their
// own timer.
TEST_F(ExecStateReporterTest, KeptReportsGoOutAsSoonAsAnotherCallSucceeds) {
  Start(json::object());
  const int port = FServer->Port();
  FServer.reset();
  // The timer of one hour lies far beyond the polling time, so reports that arrive must have been
  // set off by the other call.
  auto outbox = std::make_shared<TJobExecStateOutbox>(
      FSender, TJobExecStateOutboxOptions{FDir / "JobExecStates.json", 100, std::chrono::hours(1)});
  TClientJobExecStateReporter reporter(FSender, "", outbox);
  reporter.ReportStarted("E1", "JOB", "C");
  reporter.ReportFinished("E1", "JOB", TJobResult::jrSuccessful, "C");
  ASSERT_EQ(2u, outbox->Kept().size());

  FServer = std::make_unique<TStandinServer>(FDir, json{{"calls", {{"jobexecstate", json::object()}}}},
                                             std::vector<std::string>{"--port", std::to_string(port)});
  // This call creates a log entry and is no state change, so WaitForStates does not count it.
  reporter.AddOrSetJobLog("JOB", "Name", "", "", TJobOrigin::joPushed, TQuilItemKind::aiNone, "", "C", "");
  const auto states = WaitForStates(*FServer, 2);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"E1", "esStarted"}, {"E1", "esFinished"}}), states);
  // The server logs a request before its answer is back, so the outbox may still hold the report
  // for a moment.
  for (int i = 0; i < 400 && !outbox->Kept().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(outbox->Kept().empty());
}

TEST_F(ExecStateReporterTest, TheOutboxKeepsAtMostItsLimitAndSurvivesADamagedFile) {
  auto sender = Sender({});
  const auto file = FDir / "JobExecStates.json";
  // The text is cut off before its last brace and has a number where the ID should be. The outbox
  // has to start empty instead of failing.
  std::ofstream(file) << "{\"Format\": 1, \"Kept\": [{\"ExecId\": 5}]";
  TJobExecStateOutbox outbox(sender, TJobExecStateOutboxOptions{file, 2, std::chrono::hours(1)});
  EXPECT_TRUE(outbox.Kept().empty());
  // The outbox lives on the stack, so the shared pointer gets a deleter that does nothing. The
  // reporter is declared later and is therefore destroyed first.
  TClientJobExecStateReporter reporter(sender, "", std::shared_ptr<TJobExecStateOutbox>(&outbox, [](auto*) {}));
  // With a limit of 2 the third report pushes out the oldest: A and B, then B and C.
  for (const char* execId : {"A", "B", "C"})
    reporter.ReportAborted(execId, "JOB", "C");
  const auto kept = outbox.Kept();
  ASSERT_EQ(2u, kept.size());
  EXPECT_EQ("B", kept[0].ExecId);
  EXPECT_EQ("C", kept[1].ExecId);
  TJobExecStateOutbox reloaded(sender, TJobExecStateOutboxOptions{file, 2, std::chrono::hours(1)});
  EXPECT_EQ(2u, reloaded.Kept().size());

  // a server that stays away does not make the journal grow without end
  TClientJobExecStateReporter more(sender, "", std::shared_ptr<TJobExecStateOutbox>(&reloaded, [](auto*) {}));
  // Two reports stay kept while 800 more are written.
  for (int i = 0; i < 800; ++i)
    more.ReportAborted("X" + std::to_string(i), "JOB", "C");
  // 80 * 1024 is 81920 bytes, about 102 for each of the 800 reports. The file has to shrink now
  // and then to stay below that.
  EXPECT_LT(std::filesystem::file_size(file), 80u * 1024);
  TJobExecStateOutbox last(sender, TJobExecStateOutboxOptions{file, 2, std::chrono::hours(1)});
  // After the rewriting the newest reports must still be readable, up to the last one, number 799.
  ASSERT_EQ(2u, last.Kept().size());
  EXPECT_EQ("X799", last.Kept()[1].ExecId);
}

} // namespace
