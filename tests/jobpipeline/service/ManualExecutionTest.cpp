// One entry per manual execution across the pipeline, against a server that lists a manual job
// until its final state arrives; and the next poll after a failed fetch.
#include "tests/jobpipeline/service/PipelineSupport.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/rtl/WaitSpread.h"

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* CJob = "{6A1F0C52-93D4-4E7B-8C21-5B9E0D4A7F13}";
constexpr const char* CContent = "{F5C78CFA-15A8-434E-812F-6FB8908CB015}";
constexpr const char* CExec = "{0E1D2C3B-4A59-4687-9A8B-7C6D5E4F3A21}";

// The reporter of the pool: what it holds as not yet taken by the server.
class TLedgerReporter final : public IJobExecStateReporter, public IJobExecStateLedger {
public:
  void AddOrSetJobLog(const std::string&, const std::string&, const std::string&, const std::string&, TJobOrigin,
                      TQuilItemKind, const std::string&, const std::string&, const std::string&) override {}
  void ReportSending(const std::string&, const std::string&, const std::string&) override {}
  void ReportSending(std::span<const std::string>, const std::string&, std::span<const std::string>) override {}
  void ReportReceived(const std::string&, const std::string&, const std::string&) override {}
  TJobStartResult ReportStarted(const std::string&, const std::string&, const std::string&) override {
    return TJobStartResult::srAllowed;
  }
  void ReportFinished(const std::string&, const std::string&, TJobResult, const std::string&) override {}
  void ReportAborted(const std::string&, const std::string&, const std::string&) override {}
  bool IsExecutionUnsettled(const std::string& AExecId) override { return Unsettled.count(AExecId) > 0; }
  std::set<std::string> Unsettled;
};

class ManualExecutionTest : public ::testing::Test {
protected:
  ManualExecutionTest() { ClearAgentRegistry(); }
  ~ManualExecutionTest() override { SetWaitSpreadForTests(std::nullopt); }

  // A pipeline whose provider asks AServer, with processors the test ends by hand.
  void Build(const TJobServer& AServer) {
    Provider = MakeProvider(AServer.Sender());
    Pool = std::make_shared<TAgentTaskJobProcessorPool>(Reporter, [this]() -> IAgentTaskJobProcessorPtr {
      auto processor = std::make_shared<TManualProcessor>(&Live);
      Made.push_back(processor);
      return processor;
    });
    Queue = std::make_shared<TAgentTaskJobQueue>(nullptr, nullptr, nullptr);
    Scheduler = std::make_shared<TJobScheduler>(Provider, Queue);
    Dispatcher = std::make_shared<TJobDispatcher>(Queue, Pool, nullptr, Provider);
    Service = std::make_shared<TJobService>(Dispatcher, Scheduler, Provider, Pool, nullptr, Queue, nullptr, 60, "Test");
  }
  // A fetch that asks the server; the manual jobs the provider holds after it.
  std::size_t FetchAgain() {
    Provider->SetLoadListFromServerOnNextFetch(true);
    Provider->FetchJobList();
    return Provider->ManualJobCount();
  }
  std::size_t Logged(const std::string& AText) {
    std::size_t count = 0;
    const std::string text = FLog.Text();
    for (auto at = text.find(AText); at != std::string::npos; at = text.find(AText, at + 1))
      ++count;
    return count;
  }

  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  TempDir FDir;
  TLogCapture FLog;
  std::shared_ptr<TLedgerReporter> Reporter = std::make_shared<TLedgerReporter>();
  std::vector<TManualProcessor*> Live;
  std::vector<std::shared_ptr<TManualProcessor>> Made;
  std::shared_ptr<TAgentTaskJobListProvider> Provider;
  std::shared_ptr<TAgentTaskJobProcessorPool> Pool;
  std::shared_ptr<TAgentTaskJobQueue> Queue;
  std::shared_ptr<TJobScheduler> Scheduler;
  std::shared_ptr<TJobDispatcher> Dispatcher;
  std::shared_ptr<TJobService> Service;
};

// The server names the job in every answer while its final state has not come: held by the
// provider, queued, running and ended with its report not yet taken, it is not taken again, and
// that is logged once. A new execution of the same job is a job of its own.
TEST_F(ManualExecutionTest, AManualExecutionListedAgainIsTakenOnceWhereverItIs) {
  json job = ServerJob(CJob, CContent, true);
  job["exec_id"] = CExec;
  TJobServer server(FDir, {{"jobs", json::array({job})}});
  Build(server);

  ASSERT_EQ(1u, FetchAgain());
  EXPECT_EQ(1u, FetchAgain()) << "held by the provider";
  Provider->SetLoadListFromServerOnNextFetch(false);
  ASSERT_EQ(1, Scheduler->UpdateQueue(TConditions::All()));
  EXPECT_EQ(0u, FetchAgain()) << "queued";
  Provider->SetLoadListFromServerOnNextFetch(false);
  Dispatcher->ProcessQueue();
  ASSERT_EQ(1u, Live.size());
  EXPECT_EQ(0u, FetchAgain()) << "running";
  Reporter->Unsettled.insert(CExec);
  Live.front()->Finish();
  EXPECT_EQ(0u, FetchAgain()) << "ended, its final state not yet taken";
  EXPECT_EQ(1u, Logged("is held already; not taken again"));

  // the request still names only what the provider holds
  for (const json& document : server.Documents("calcjobs"))
    EXPECT_LE(document["values"]["ManualJobIds"].size(), 1u);
  EXPECT_EQ(json::array(), server.Documents("calcjobs").back()["values"]["ManualJobIds"]);
}

TEST_F(ManualExecutionTest, ANewExecutionOfARunningJobIsTaken) {
  json first = ServerJob(CJob, CContent, true);
  first["exec_id"] = CExec;
  json second = first;
  second["exec_id"] = "{7F6E5D4C-3B2A-4190-8F7E-6D5C4B3A2918}";
  TJobServer server(
      FDir, {{"answers", json::array({{{"jobs", json::array({first})}}, {{"jobs", json::array({first, second})}}})}});
  Build(server);
  Service->RunPass();
  ASSERT_EQ(1u, Live.size());
  EXPECT_EQ(1u, FetchAgain()) << "the second execution waits in the provider";
  EXPECT_EQ("{7F6E5D4C-3B2A-4190-8F7E-6D5C4B3A2918}", Provider->FetchJobList()[0]->GetJobExecId());
}

// The next pass after a failed fetch comes after the poll's time-out and up to half of it more;
// after a fetch that went through, after the time-out.
TEST_F(ManualExecutionTest, ThePollAfterAFailedFetchIsSpread) {
  TJobServer server(FDir, {{"answers", json::array({{{"code", 18}}, {{"jobs", json::array()}}})}});
  Build(server);
  SetWaitSpreadForTests(1.0);
  Service->RunPass();
  EXPECT_GT(Service->GetTimeLeft(), 80s);
  EXPECT_LE(Service->GetTimeLeft(), 90s);
  Service->RunPass();
  EXPECT_LE(Service->GetTimeLeft(), 60s);
}

} // namespace
