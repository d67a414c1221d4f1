// A burst of 1 000 manual jobs from the stand-in server through the whole pipeline (the fetch,
// the queue, the processors, a start and an end report of each job through the reporter's
// outbox and its journal, the three job files), from the service's start to the last end
// report, against its server-bound floor, burst and floor in turn: one lean TLS client that
// resumes its session and sends the very bytes of the same 2 001 calls, one after the other. Also the
// fsync calls of the whole process per job (counted by wrapping the C library's), the saves of
// each job file per pass, and the resident memory after the burst against the process before
// it. The targets: at most 2 times the floor, at most 2 fsync calls per job. A second burst runs
// 1 000 automatic jobs due at start-up instead, whose ends each set an already-run flag that
// is on disk before the end is reported.
// Run by hand: build/release/bench/jobburst/bench_jobburst
#include "bench/support/BenchSupport.h"
#include "bench/support/LeanTlsClient.h"
#include "bench/support/StandinServer.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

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
#include "model/pipeline/CustomJobProcessor.h"
#include "service/communication/JobExecStateReporter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUIL_BENCH_COUNTS_SYNCS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUIL_BENCH_COUNTS_SYNCS 0
#endif
#endif
#ifndef QUIL_BENCH_COUNTS_SYNCS
#define QUIL_BENCH_COUNTS_SYNCS 1
#endif

namespace {

std::atomic<std::uint64_t> GSyncCalls{0};

} // namespace

#if QUIL_BENCH_COUNTS_SYNCS
namespace {

template <class F>
F RealCall(const char* AName) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, AName));
}

} // namespace

// Every fsync and fdatasync of the process, the agent's libraries' included, passes here; a
// sanitizer's run-time has its own, so its builds count none.
extern "C" int fsync(int AFd) {
  static const auto real = RealCall<int (*)(int)>("fsync");
  ++GSyncCalls;
  return real(AFd);
}
extern "C" int fdatasync(int AFd) {
  static const auto real = RealCall<int (*)(int)>("fdatasync");
  ++GSyncCalls;
  return real(AFd);
}
#endif

namespace {

using namespace quil;
namespace fs = std::filesystem;
using quil::bench::TCost;
constexpr int CJobs = 1000;
constexpr const char* CClientId = quil::bench::kBenchClientId;

// Manual jobs due now, or automatic ones due at start-up.
nlohmann::json BurstJobs(bool AAutomatic) {
  nlohmann::json LJobs = nlohmann::json::array();
  for (int i = 0; i < CJobs; ++i) {
    char LId[40];
    std::snprintf(LId, sizeof LId, "{00000000-0000-4000-8000-%012d}", i);
    char LContent[40];
    std::snprintf(LContent, sizeof LContent, "{00000000-0000-4000-9000-%012d}", i);
    char LExec[40];
    std::snprintf(LExec, sizeof LExec, "{00000000-0000-4000-A000-%012d}", i);
    LJobs.push_back({{"id", LId},
                     {"name", std::string("Burst job ") + std::to_string(i)},
                     {"content_id", LContent},
                     {"manual", !AAutomatic},
                     {"can_run_parallel", true},
                     {"conditions", {AAutomatic ? "coStartUp" : "coNow"}},
                     {"exec_id", AAutomatic ? "" : LExec}});
  }
  return LJobs;
}

quil::bench::TStandinServer& Server(bool AAutomatic = false) {
  auto Make = [](bool AAutomatic) {
    return std::make_unique<quil::bench::TStandinServer>(
        "quil-bench-jobburst", QUIL_SOURCE_DIR,
        nlohmann::json{
            {"calls", {{"calcjobs", {{"jobs", BurstJobs(AAutomatic)}}}, {"jobexecstate", nlohmann::json::object()}}}});
  };
  static const auto LManual = Make(false);
  if (!AAutomatic)
    return *LManual;
  static const auto LAutomatic = Make(true);
  return *LAutomatic;
}

IServerRequestSenderPtr MakeSender(bool AAutomatic) {
  return quil::bench::MakeSender(Server(AAutomatic).Port(), Server(AAutomatic).CAFile());
}

// A job whose work is nothing: the burst is the pipeline's and the server's.
class TNoWork final : public IAgentTaskDispatcher {
public:
  bool StartScanner(TJob&, const TCanContinueProcessing&) override { return true; }
  bool StartScanner(TScannerJobAction&, const TCanContinueProcessing&) override { return true; }
  bool ScanOnly(const std::string&, TScannerJobAction&, const std::string&) override { return false; }
};

// An automatic job's processor that, as the agent service's does, gives each run a new
// execution ID and reports it; the work is nothing.
class TReportingNoWork final : public TCustomJobProcessorOf<TScannerJobAction>, public IAgentTaskJobProcessor {
public:
  ~TReportingNoWork() override { WaitForExecution(); }

protected:
  TJobResult InternalProcessJob() override { return TJobResult::jrSuccessful; }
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

double ResidentMB() {
  std::ifstream LIn("/proc/self/statm");
  double LPages = 0, LResident = 0;
  LIn >> LPages >> LResident;
  return LResident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct TBurstResult {
  TCost Cost;
  int Passes = 0, QueueSaves = 0, ProviderSaves = 0, ConditionSaves = 0;
  std::uint64_t SyncCalls = 0;
  double ResidentAfterMB = 0;
};

TBurstResult Burst(const fs::path& AFolder, bool AAutomatic) {
  auto LSender = MakeSender(AAutomatic);
  auto LProviderSaver = std::make_shared<TFileJobListSaver>((AFolder / "ManualJobsInJobListProvider.xml").string());
  auto LQueueSaver = std::make_shared<TFileJobListSaver>((AFolder / "ManualJobsInJobQueue.xml").string());
  auto LStorage = std::make_shared<TCountingStorage>((AFolder / "ConditionStorage.xml").string());
  std::atomic<int> LQueueSaves = 0, LProviderSaves = 0, LDone = 0;
  auto LQueueSaved = LQueueSaver->GetAfterSave().Subscribe([&](TObject*) { ++LQueueSaves; });
  auto LProviderSaved = LProviderSaver->GetAfterSave().Subscribe([&](TObject*) { ++LProviderSaves; });
  auto LTask = std::make_shared<TNoWork>();
  auto LProvider = std::make_shared<TAgentTaskJobListProvider>(
      LSender, TLazy<IAgentTaskDispatcher>{}, [] { return std::string(CClientId); }, nullptr, LProviderSaver, LStorage);
  auto LOutbox =
      std::make_shared<TJobExecStateOutbox>(LSender, TJobExecStateOutboxOptions{AFolder / "JobExecStates.json"});
  auto LReporter = std::make_shared<TClientJobExecStateReporter>(LSender, CClientId, LOutbox);
  auto LPool =
      std::make_shared<TAgentTaskJobProcessorPool>(LReporter, [LTask, AAutomatic]() -> IAgentTaskJobProcessorPtr {
        if (AAutomatic)
          return std::make_shared<TReportingNoWork>();
        return std::make_shared<TAgentTaskJobProcessor>(LTask);
      });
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
  const std::uint64_t LSyncsBefore = GSyncCalls.load();
  LResult.Cost = quil::bench::Cost([&] {
    LService->StartAsync(TThreadPriority::tpNormal);
    std::unique_lock LGuard(LLock);
    LChanged.wait(LGuard, [&] { return LDone.load() >= CJobs; });
    LPassesAtEnd = LScheduler->Passes.load();
  });
  LResult.SyncCalls = GSyncCalls.load() - LSyncsBefore;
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

// The calls the burst cannot do without, as the sender puts them on the wire: the fetch of the
// 1 000 jobs, then each job's start and end report.
std::vector<std::string> BurstCalls(bool AAutomatic) {
  const auto LCalls =
      quil::bench::CapturedRequests("Quil stand-in server", [AAutomatic](IServerRequestSender& ASender) {
        IServerRequestSenderPtr LSender(&ASender, [](IServerRequestSender*) {});
        TAgentTaskJobListProvider LProvider(
            LSender, TLazy<IAgentTaskDispatcher>{}, [] { return std::string(CClientId); }, nullptr, nullptr, nullptr);
        LProvider.FetchJobList();
        TClientJobExecStateReporter LReporter(LSender, CClientId);
        for (const auto& LJob : BurstJobs(AAutomatic)) {
          // an automatic run's execution ID is new, as long as a manual one's
          const std::string LExecId = AAutomatic ? NewGuidString() : LJob["exec_id"].get<std::string>();
          LReporter.ReportStarted(LExecId, LJob["id"], std::string());
          LReporter.ReportFinished(LExecId, LJob["id"], TJobResult::jrSuccessful, std::string());
        }
      });
  if (LCalls.size() != 2 * CJobs + 1)
    throw std::runtime_error("the burst's calls were " + std::to_string(LCalls.size()) + ", not 2 001");
  return LCalls;
}

// One lean client sends them one after the other, each call resuming the first one's session.
TCost Floor(const std::vector<std::string>& ACalls, bool AAutomatic) {
  quil::bench::TLeanTlsClient LClient(Server(AAutomatic).CAFile(), quil::test::kAgentCipherList);
  return quil::bench::Cost([&] {
    for (const std::string& LCall : ACalls)
      if (!LClient.Call(Server(AAutomatic).Port(), &LCall) || (&LCall != &ACalls.front() && !LClient.Resumed()))
        throw std::runtime_error("a call of the floor failed or did not resume its session");
  });
}

// Each burst is paired with a floor right after it, so that a change in the machine's load
// meets both alike; the ratio is the median of the pairs'.
void BurstOf1000Jobs(benchmark::State& AState, bool AAutomatic) {
  Server(AAutomatic);
  const double LIdleMB = ResidentMB();
  // held through the bursts, so the memory after them counts these bytes too
  const std::vector<std::string> LCalls = BurstCalls(AAutomatic);
  TBurstResult LBest;
  LBest.Cost = {1e30, 1e30};
  TCost LFloor{1e30, 1e30};
  std::vector<double> LWallRatios, LCpuRatios;
  double LFirstAfterMB = 0;
  int LRound = 0;
  for (auto _ : AState) {
    quil::bench::TScratchFolder LFolder("quil-bench-jobburst-files");
    const TBurstResult LResult = Burst(LFolder.Path(), AAutomatic);
    if (LRound++ == 0) {
      LFirstAfterMB = LResult.ResidentAfterMB;
      LBest = LResult;
    }
    if (LResult.Cost.Wall < LBest.Cost.Wall)
      LBest = LResult;
    const TCost LPairFloor = Floor(LCalls, AAutomatic);
    LFloor = TCost::Min(LFloor, LPairFloor);
    LWallRatios.push_back(LResult.Cost.Wall / LPairFloor.Wall);
    LCpuRatios.push_back(LPairFloor.Cpu > 0 ? LResult.Cost.Cpu / LPairFloor.Cpu : 0);
  }
  AState.counters["passes"] = LBest.Passes;
  AState.counters["queue_saves"] = LBest.QueueSaves;
  AState.counters["provider_saves"] = LBest.ProviderSaves;
  AState.counters["condition_saves"] = LBest.ConditionSaves;
  AState.counters["rss_idle_mb"] = LIdleMB;
  AState.counters["rss_after_first_burst_mb"] = LFirstAfterMB;
  AState.counters["x_rss_idle"] = LFirstAfterMB / LIdleMB;
  AState.counters["burst_s"] = LBest.Cost.Wall;
  AState.counters["floor_s"] = LFloor.Wall;
  AState.counters["fsyncs_per_job"] = QUIL_BENCH_COUNTS_SYNCS ? static_cast<double>(LBest.SyncCalls) / CJobs : -1;
  AState.counters["fsyncs_per_job_target"] = 2;
  AState.counters["x_lean_floor"] = quil::bench::Median(LWallRatios);
  AState.counters["x_lean_floor_cpu"] = quil::bench::Median(LCpuRatios);
  AState.counters["x_lean_floor_target"] = 2;
}
void BM_BurstOf1000Jobs(benchmark::State& AState) {
  BurstOf1000Jobs(AState, false);
}
void BM_BurstOf1000RunOnceJobs(benchmark::State& AState) {
  BurstOf1000Jobs(AState, true);
}
BENCHMARK(BM_BurstOf1000Jobs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BurstOf1000RunOnceJobs)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
