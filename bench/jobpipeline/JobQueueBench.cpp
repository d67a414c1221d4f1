// Enqueue and dequeue of 1 000 manual jobs: with the queue saving its manual-job file (its
// writer merges the changes that arrive during a save; each round ends with the file written),
// without saving, and against a plain std::priority_queue of the same jobs in the same order.
#include "bench/support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <queue>
#include <vector>

#include "jobpipeline/queue/JobPriorityComparer.h"
#include "jobpipeline/queue/JobQueue.h"
#include "jobpipeline/storage/FileJobListSaver.h"
#include "model/jobactions/ScannerJobAction.h"
#include "model/jobs/StartConditions.h"

namespace {

using namespace quil;
using quil::bench::TCost;
constexpr int CJobs = 1000;

const std::vector<std::unique_ptr<TJob>>& Jobs() {
  static const auto LJobs = [] {
    std::vector<std::unique_ptr<TJob>> LList;
    for (int i = 0; i < CJobs; ++i) {
      auto j = std::make_unique<TJob>();
      j->SetID("{JOB-" + std::to_string(i) + "}");
      j->SetName("Manual job " + std::to_string(i));
      j->SetIsManualJob(true);
      j->SetNextExecution(EncodeDateTime(2024, 5, 1, i % 24, i % 60, 0, 0));
      j->SetPriority(i % 7);
      j->SetJobAction(std::make_unique<TScannerJobAction>());
      j->SetContentId("{CONTENT-" + std::to_string(i) + "}");
      j->GetCondition().GetConditions().Add(std::make_unique<TStartConditionOnNow>());
      LList.push_back(std::move(j));
    }
    return LList;
  }();
  return LJobs;
}

std::size_t QueueRound(IJobQueue& AQueue) {
  for (const auto& j : Jobs()) AQueue.EnqueueJob(*j);
  std::size_t LCount = 0;
  while (TJob* LJob = AQueue.DequeueNextJob()) {
    ++LCount;
    delete LJob;
  }
  AQueue.SaveQueuedManualJobs();
  return LCount;
}

std::size_t PlainRound() {
  auto LLater = [](const TJob* a, const TJob* b) { return TJobPriorityComparer::Compare(*a, *b) > 0; };
  std::priority_queue<TJob*, std::vector<TJob*>, decltype(LLater)> LQueue(LLater);
  for (const auto& j : Jobs()) LQueue.push(j.get());
  std::size_t LCount = 0;
  for (; !LQueue.empty(); LQueue.pop()) ++LCount;
  return LCount;
}

TCost WithoutSaving() {
  TJobQueue LQueue(nullptr, nullptr);
  return quil::bench::CostPerRound([&] { return QueueRound(LQueue); }, 5);
}

void BM_QueueWithSaves(benchmark::State& AState) {
  Jobs();
  quil::bench::TScratchFolder LFolder("bench_jobqueue");
  auto LSaver = std::make_shared<TFileJobListSaver>((LFolder.Path() / "ManualJobsInJobQueue.xml").string(), false);
  TJobQueue LQueue(LSaver, nullptr);
  std::atomic<int> LSaves = 0; // counted on the queue's writer thread
  auto LSubscription = LSaver->GetAfterSave().Subscribe([&](TObject*) { ++LSaves; });
  TCost LOurs{1e30, 1e30};
  for (auto _ : AState) {
    LSaves = 0;
    LOurs = TCost::Min(LOurs, quil::bench::Cost([&] { benchmark::DoNotOptimize(QueueRound(LQueue)); }));
  }
  AState.counters["saves_per_round"] = LSaves.load();
  quil::bench::ReportRatio(AState, "x_without_saving", LOurs, WithoutSaving());
  quil::bench::ReportRatio(AState, "x_priority_queue", LOurs, quil::bench::CostPerRound(PlainRound, 20));
}
BENCHMARK(BM_QueueWithSaves)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QueueWithoutSaving(benchmark::State& AState) {
  Jobs();
  TJobQueue LQueue(nullptr, nullptr);
  for (auto _ : AState) benchmark::DoNotOptimize(QueueRound(LQueue));
  quil::bench::ReportRatio(AState, "x_priority_queue", WithoutSaving(), quil::bench::CostPerRound(PlainRound, 20));
}
BENCHMARK(BM_QueueWithoutSaving)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PriorityQueue(benchmark::State& AState) {
  Jobs();
  for (auto _ : AState) benchmark::DoNotOptimize(PlainRound());
}
BENCHMARK(BM_PriorityQueue)->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace
