// A burst of 1 000 manual jobs from the stand-in server through the whole pipeline (the fetch,
// the queue, the processors, a start and an end report of each job, the three job files),
// from the service's start to the last end report, against its server-bound floor in the same
// run: the same fetch and the same 2 000 reports sent from as many threads as the pool runs
// jobs on. Also the saves of each job file per pass, and the resident memory after the burst
// against the process before it. Run by hand: build/release/bench/jobburst/bench_jobburst
#include "bench/support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobpipeline/agenttask/AgentTaskJobProcessor.h"
#include "jobpipeline/dispatcher/JobDispatcher.h"
#include "jobpipeline/dispatcher/JobProcessorPool.h"
#include "jobpipeline/providers/AgentTaskJobListProvider.h"
#include "jobpipeline/queue/AgentTaskJobQueue.h"
#include "jobpipeline/scheduler/JobScheduler.h"
#include "jobpipeline/service/JobService.h"
#include "jobpipeline/storage/FileJobListSaver.h"
#include "jobpipeline/storage/StartConditionStorageManager.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/communication/JobExecStateReporter.h"
#include "platform/rtl/StopSignal.h"
#include "tests/platform/net/Peers.h"

namespace {

using namespace quil;
namespace fs = std::filesystem;
using quil::bench::TCost;
constexpr int CJobs = 1000;
constexpr const char* CClientId = "{11111111-2222-3333-4444-555555555555}";

nlohmann::json BurstJobs() {
  nlohmann::json LJobs = nlohmann::json::array();
  for (int i = 0; i < CJobs; ++i) {
    char LId[40];
    std::snprintf(LId, sizeof LId, "{00000000-0000-4000-8000-%012d}", i);
    char LContent[40];
    std::snprintf(LContent, sizeof LContent, "{00000000-0000-4000-9000-%012d}", i);
    char LExec[40];
    std::snprintf(LExec, sizeof LExec, "{00000000-0000-4000-A000-%012d}", i);
    LJobs.push_back({{"id", LId}, {"name", std::string("Burst job ") + std::to_string(i)}, {"content_id", LContent},
                     {"manual", true}, {"can_run_parallel", true}, {"conditions", {"coNow"}}, {"exec_id", LExec}});
  }
  return LJobs;
}

struct TServer {
  quil::bench::TScratchFolder Folder{"quil-bench-jobburst"};
  std::unique_ptr<quil::test::TPeerProcess> Process;
  int Port = 0;

  TServer() {
    quil::test::MakeCertificates(Folder.Path());
    const nlohmann::json LScenario{{"calls", {{"calcjobs", {{"jobs", BurstJobs()}}}, {"jobexecstate", nlohmann::json::object()}}}};
    std::ofstream(Folder.Path() / "scenario.json") << LScenario.dump();
    fs::create_directories(Folder.Path() / "blobs");
    Process = std::make_unique<quil::test::TPeerProcess>(std::vector<std::string>{
        "/usr/bin/python3", std::string(QUIL_SOURCE_DIR) + "/tools/standin-server/standin_server.py", "--scenario",
        (Folder.Path() / "scenario.json").string(), "--log", "/dev/null", "--blob-dir",
        (Folder.Path() / "blobs").string(), "--cert", (Folder.Path() / "server.crt").string(), "--key",
        (Folder.Path() / "server.key").string()});
    Port = std::stoi(Process->WaitForLine("LISTENING ").substr(10));
  }
};

TServer& Server() {
  static TServer LServer;
  return LServer;
}

class TOneServer final : public TCustomServerListProvider {
public:
  explicit TOneServer(int APort) : FPort(APort) { LoadData(); }

protected:
  std::int32_t InternalLoadData() override {
    FItemList.Clear();
    auto LEntry = std::make_unique<TSrvConnInfo>();
    LEntry->SetServer("127.0.0.1");
    LEntry->SetPort(FPort);
    LEntry->SetMaxBandWidth(-1);
    FItemList.Add(std::move(LEntry));
    return 0;
  }

private:
  int FPort;
};

IServerRequestSenderPtr MakeSender() {
  auto LWaits = std::make_shared<TServiceStopSignal>();
  return std::make_shared<TClientServerRequestSender>(
      CClientId, "00-11-22-33-44-55", std::make_shared<TOneServer>(Server().Port), 0, TSenderType::stClient, nullptr,
      nullptr, true, LWaits,
      std::make_shared<TUlvexSSLIOHandlerProvider>(
          TServerTlsOptions{(Server().Folder.Path() / "ca.crt").string(), true}, LWaits));
}

// A job whose work is nothing: the burst is the pipeline's and the server's.
class TNoWork final : public IAgentTaskDispatcher {
public:
  bool StartScanner(TJob&, const TCanContinueProcessing&) override { return true; }
  bool StartScanner(TScannerJobAction&, const TCanContinueProcessing&) override { return true; }
  bool ScanOnly(const std::string&, TScannerJobAction&, const std::string&) override { return false; }
};

// Counts the passes (one update of the queue each) and the saves of the condition states.
class TCountingScheduler final : public IJobScheduler {
public:
  explicit TCountingScheduler(IJobSchedulerPtr AInner) : FInner(std::move(AInner)) {}
  std::int32_t UpdateQueue(TConditions AAllowed) override {
    ++Passes;
    return FInner->UpdateQueue(AAllowed);
  }
  std::atomic<int> Passes{0};

private:
  IJobSchedulerPtr FInner;
};

class TCountingStorage final : public IStartConditionStorageManager {
public:
  explicit TCountingStorage(std::string APath) : FInner(std::move(APath)) {}
  void LoadConditionStorages() override { FInner.LoadConditionStorages(); }
  void RegisterJob(TJob& AJob) override { FInner.RegisterJob(AJob); }
  bool SaveConditionStorages() override {
    ++Saves;
    return FInner.SaveConditionStorages();
  }
  void UnRegisterJob(TJob& AJob) override { FInner.UnRegisterJob(AJob); }
  std::atomic<int> Saves{0};

private:
  TFileStartConditionStorageManager FInner;
};

// The bound of the pool's threads (twice the hardware threads, at least 4).
std::size_t PoolThreads() { return std::max<std::size_t>(4, 2 * std::thread::hardware_concurrency()); }

double ResidentMB() {
  std::ifstream LIn("/proc/self/statm");
  double LPages = 0, LResident = 0;
  LIn >> LPages >> LResident;
  return LResident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct TBurstResult {
  TCost Cost;
  int Passes = 0, QueueSaves = 0, ProviderSaves = 0, ConditionSaves = 0;
  double ResidentAfterMB = 0;
};

TBurstResult Burst(const fs::path& AFolder) {
  auto LSender = MakeSender();
  auto LProviderSaver = std::make_shared<TFileJobListSaver>((AFolder / "ManualJobsInJobListProvider.xml").string());
  auto LQueueSaver = std::make_shared<TFileJobListSaver>((AFolder / "ManualJobsInJobQueue.xml").string());
  auto LStorage = std::make_shared<TCountingStorage>((AFolder / "ConditionStorage.xml").string());
  std::atomic<int> LQueueSaves = 0, LProviderSaves = 0, LDone = 0;
  auto LQueueSaved = LQueueSaver->GetAfterSave().Subscribe([&](TObject*) { ++LQueueSaves; });
  auto LProviderSaved = LProviderSaver->GetAfterSave().Subscribe([&](TObject*) { ++LProviderSaves; });
  auto LTask = std::make_shared<TNoWork>();
  auto LProvider = std::make_shared<TAgentTaskJobListProvider>(
      LSender, TLazy<IAgentTaskDispatcher>{}, [] { return std::string(CClientId); }, nullptr, LProviderSaver, LStorage);
  auto LReporter = std::make_shared<TClientJobExecStateReporter>(LSender, CClientId);
  auto LPool = std::make_shared<TAgentTaskJobProcessorPool>(
      LReporter, [LTask]() -> IAgentTaskJobProcessorPtr { return std::make_shared<TAgentTaskJobProcessor>(LTask); });
  auto LQueue = std::make_shared<TAgentTaskJobQueue>(LQueueSaver, nullptr, nullptr);
  auto LScheduler = std::make_shared<TCountingScheduler>(std::make_shared<TJobScheduler>(LProvider, LQueue));
  auto LDispatcher = std::make_shared<TJobDispatcher>(LQueue, LPool, nullptr, LProvider);
  auto LService =
      std::make_shared<TJobService>(LDispatcher, LScheduler, LProvider, LPool, nullptr, LQueue, nullptr, 60, "Burst");
  std::mutex LLock;
  std::condition_variable LChanged;
  auto LJobDone = LPool->GetOnJobDone().Subscribe([&](TObject*) {
    std::lock_guard LGuard(LLock);
    ++LDone;
    LChanged.notify_all();
  });
  TBurstResult LResult;
  int LPassesAtEnd = 0;
  LResult.Cost = quil::bench::Cost([&] {
    LService->StartAsync(TThreadPriority::tpNormal);
    std::unique_lock LGuard(LLock);
    LChanged.wait(LGuard, [&] { return LDone.load() >= CJobs; });
    LPassesAtEnd = LScheduler->Passes.load();
  });
  // the pass after the last end gives the heap back
  for (int i = 0; i < 200 && LScheduler->Passes.load() <= LPassesAtEnd; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LResult.ResidentAfterMB = ResidentMB();
  LService->Stop();
  LResult.Passes = LScheduler->Passes.load();
  LResult.QueueSaves = LQueueSaves.load();
  LResult.ProviderSaves = LProviderSaves.load();
  LResult.ConditionSaves = LStorage->Saves.load();
  return LResult;
}

// The calls the burst cannot do without: the fetch of the 1 000 jobs, then each job's start
// and end report, from as many threads as the pool runs jobs on.
TCost Floor() {
  auto LSender = MakeSender();
  auto LReporter = std::make_shared<TClientJobExecStateReporter>(LSender, CClientId);
  return quil::bench::Cost([&] {
    auto LProvider = std::make_shared<TAgentTaskJobListProvider>(LSender, TLazy<IAgentTaskDispatcher>{},
                                                                 [] { return std::string(CClientId); }, nullptr,
                                                                 nullptr, nullptr);
    std::vector<std::pair<std::string, std::string>> LJobs;
    for (auto* LJob : LProvider->FetchJobList())
      LJobs.emplace_back(LJob->GetJobAction()->GetJobExecId(), LJob->GetID());
    std::atomic<std::size_t> LNext = 0;
    std::vector<std::thread> LThreads;
    for (std::size_t t = 0; t < PoolThreads(); ++t)
      LThreads.emplace_back([&] {
        for (std::size_t i; (i = LNext++) < LJobs.size();) {
          LReporter->ReportStarted(LJobs[i].first, LJobs[i].second, std::string());
          LReporter->ReportFinished(LJobs[i].first, LJobs[i].second, TJobResult::jrSuccessful, std::string());
        }
      });
    for (auto& LThread : LThreads)
      LThread.join();
    if (LJobs.size() != static_cast<std::size_t>(CJobs))
      throw std::runtime_error("the server sent " + std::to_string(LJobs.size()) + " jobs");
  });
}

void BM_BurstOf1000Jobs(benchmark::State& AState) {
  Server();
  const double LIdleMB = ResidentMB();
  TBurstResult LBest;
  LBest.Cost = {1e30, 1e30};
  double LFirstAfterMB = 0;
  int LRound = 0;
  for (auto _ : AState) {
    quil::bench::TScratchFolder LFolder("quil-bench-jobburst-files");
    const TBurstResult LResult = Burst(LFolder.Path());
    if (LRound++ == 0) {
      LFirstAfterMB = LResult.ResidentAfterMB;
      LBest = LResult;
    }
    if (LResult.Cost.Wall < LBest.Cost.Wall) LBest = LResult;
  }
  TCost LFloor{1e30, 1e30};
  for (int i = 0; i < 3; ++i)
    LFloor = TCost::Min(LFloor, Floor());
  AState.counters["passes"] = LBest.Passes;
  AState.counters["queue_saves"] = LBest.QueueSaves;
  AState.counters["provider_saves"] = LBest.ProviderSaves;
  AState.counters["condition_saves"] = LBest.ConditionSaves;
  AState.counters["rss_idle_mb"] = LIdleMB;
  AState.counters["rss_after_first_burst_mb"] = LFirstAfterMB;
  AState.counters["x_rss_idle"] = LFirstAfterMB / LIdleMB;
  AState.counters["burst_s"] = LBest.Cost.Wall;
  AState.counters["floor_s"] = LFloor.Wall;
  quil::bench::ReportRatio(AState, "x_server_floor", LBest.Cost, LFloor);
}
BENCHMARK(BM_BurstOf1000Jobs)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
