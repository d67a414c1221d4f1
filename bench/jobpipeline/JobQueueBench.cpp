// Enqueue and dequeue of 1 000 manual jobs: with the queue saving its manual-job file (its
// writer merges the changes that arrive during a save; each round ends with the file written),
// without saving, and against a plain std::priority_queue of the same jobs in the same order.
// Then automatic jobs at 1 000, 3 000 and 10 000 against a std::priority_queue that holds the
// same data per job (the job, its content ID, its arrival) under the same comparer: the ratio
// stays flat as both grow as N log N, which "ns_per_n_log2n" shows.
#include "bench/support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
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
// The manual and the automatic jobs each live in a static list that is built before a benchmark's
// timed loop and used again by every round. A round puts the whole list into a queue and takes
// jobs out until it is empty, so the next round can start on the same queue. QueueRound and
// PlainRound do this for the manual jobs, AutomaticRound and PlainAutomaticRound for the automatic
// ones. The two kinds differ in who owns a dequeued job, so their rounds cannot be exchanged.
constexpr int CJobs = 1000;

const std::vector<std::unique_ptr<TJob>>& Jobs() {
  static const auto LJobs = [] {
    std::vector<std::unique_ptr<TJob>> LList;
    for (int i = 0; i < CJobs; ++i) {
      auto j = std::make_unique<TJob>();
      j->SetID("{JOB-" + std::to_string(i) + "}");
      j->SetName("Manual job " + std::to_string(i));
      j->SetIsManualJob(true);
      // Hour, minute and priority together repeat after 840 jobs (the least common multiple of 24,
      // 60 and 7), so job 840 is due at 00:00 with priority 0, just as job 0 is.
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
  for (const auto& j : Jobs())
    AQueue.EnqueueJob(*j);
  std::size_t LCount = 0;
  while (TJob* LJob = AQueue.DequeueNextJob()) {
    ++LCount;
    // A dequeued manual job belongs to the caller. It is not the object in Jobs(), which keeps its
    // own for the next round.
    delete LJob;
  }
  // Part of the round, so the time of a queue with a saver includes getting its file written.
  AQueue.SaveQueuedManualJobs();
  return LCount;
}

std::size_t PlainRound() {
  // std::priority_queue keeps the greatest element on top, so the comparer answers whether a comes
  // after b; the job that is due first then counts as the greatest.
  auto LLater = [](const TJob* a, const TJob* b) { return TJobPriorityComparer::Compare(*a, *b) > 0; };
  std::priority_queue<TJob*, std::vector<TJob*>, decltype(LLater)> LQueue(LLater);
  for (const auto& j : Jobs())
    LQueue.push(j.get());
  std::size_t LCount = 0;
  for (; !LQueue.empty(); LQueue.pop())
    ++LCount;
  return LCount;
}

// Measures five rounds on a queue of its own. One benchmark divides by this cost and the other
// takes it as its own side of the ratio, so both ratios rest on the same way of measuring.
TCost WithoutSaving() {
  TJobQueue LQueue(nullptr, nullptr);
  return quil::bench::CostPerRound([&] { return QueueRound(LQueue); }, 5);
}

void BM_QueueWithSaves(benchmark::State& AState) {
  // Builds the static list now, or the first timed round would pay for it.
  Jobs();
  quil::bench::TScratchFolder LFolder("bench_jobqueue");
  auto LSaver = std::make_shared<TFileJobListSaver>((LFolder.Path() / "ManualJobsInJobQueue.xml").string(), false);
  TJobQueue LQueue(LSaver, nullptr);
  std::atomic<int> LSaves = 0; // counted on the queue's writer thread
  // Declared after the counter it writes to, so it is destroyed before it. The scratch folder,
  // declared first, outlives the queue and the saver.
  auto LSubscription = LSaver->GetAfterSave().Subscribe([&](TObject*) { ++LSaves; });
  // Larger than any real cost, so the first round replaces it and the least cost remains.
  TCost LOurs{1e30, 1e30};
  for (auto _ : AState) {
    // Starts again with each round, so the counter reported below is that of the last round, not a
    // sum or a mean.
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
  for (auto _ : AState)
    benchmark::DoNotOptimize(QueueRound(LQueue));
  // The ratio comes from a separate measurement by WithoutSaving, not from the loop above, which
  // gives only the benchmark's own time.
  quil::bench::ReportRatio(AState, "x_priority_queue", WithoutSaving(), quil::bench::CostPerRound(PlainRound, 20));
}
BENCHMARK(BM_QueueWithoutSaving)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PriorityQueue(benchmark::State& AState) {
  Jobs();
  for (auto _ : AState)
    benchmark::DoNotOptimize(PlainRound());
}
BENCHMARK(BM_PriorityQueue)->Unit(benchmark::kMicrosecond)->Iterations(100);

// Automatic jobs, due at times that repeat, so that the order has ties to break.
const std::vector<std::unique_ptr<TJob>>& AutomaticJobs(std::size_t ACount) {
  // Grows to the largest count asked for and never shrinks: after a call for 10 000 jobs, a call
  // for 1 000 returns all 10 000. Callers must therefore stop at their own count and not at the
  // list's end.
  static std::vector<std::unique_ptr<TJob>> LJobs;
  while (LJobs.size() < ACount) {
    const int i = static_cast<int>(LJobs.size());
    auto j = std::make_unique<TJob>();
    j->SetID("{AUTO-" + std::to_string(i) + "}");
    j->SetName("Job " + std::to_string(i));
    // Time and priority together repeat after 120 jobs (the least common multiple of 24, 60 and
    // 5), so 1 000 jobs share 120 different pairs.
    j->SetNextExecution(EncodeDateTime(2024, 5, 1, (i * 7) % 24, (i * 13) % 60, 0, 0));
    j->SetPriority(i % 5);
    j->SetJobAction(std::make_unique<TScannerJobAction>());
    j->SetContentId("{CONTENT-" + std::to_string(i) + "}");
    LJobs.push_back(std::move(j));
  }
  return LJobs;
}

std::size_t AutomaticRound(TJobQueue& AQueue, std::size_t ACount) {
  const auto& LJobs = AutomaticJobs(ACount);
  for (std::size_t i = 0; i < ACount; ++i) {
    // The same objects are enqueued in every round, so a position left from an earlier one is
    // cleared first.
    LJobs[i]->SetQueuePosition(-1);
    AQueue.EnqueueJob(*LJobs[i]);
  }
  std::size_t LCount = 0;
  // Nothing is deleted here, unlike in QueueRound: automatic jobs remain the property of the
  // static list.
  while (AQueue.DequeueNextJob())
    ++LCount;
  return LCount;
}

struct TPlainItem {
  TJob* Job;
  std::string ContentId;
  std::uint64_t Arrival;
};

std::size_t PlainAutomaticRound(std::size_t ACount) {
  auto LLater = [](const TPlainItem& a, const TPlainItem& b) {
    const std::int32_t LOrder = TJobPriorityComparer::Compare(*a.Job, *b.Job);
    // A std::priority_queue does not keep equal elements in order of arrival, so the arrival
    // decides a tie. If jobs 0 and 120 compare as equal, job 0 comes out first because 0 is less
    // than 120.
    return LOrder > 0 || (LOrder == 0 && a.Arrival > b.Arrival);
  };
  std::priority_queue<TPlainItem, std::vector<TPlainItem>, decltype(LLater)> LQueue(LLater);
  const auto& LJobs = AutomaticJobs(ACount);
  for (std::size_t i = 0; i < ACount; ++i)
    LQueue.push(TPlainItem{LJobs[i].get(), LJobs[i]->GetContentId(), i});
  std::size_t LCount = 0;
  for (; !LQueue.empty(); LQueue.pop())
    ++LCount;
  return LCount;
}

void BM_QueueAgainstPriorityQueue(benchmark::State& AState) {
  const auto LCount = static_cast<std::size_t>(AState.range(0));
  AutomaticJobs(LCount);
  TJobQueue LQueue(nullptr, nullptr);
  TCost LOurs{1e30, 1e30};
  for (auto _ : AState)
    LOurs = TCost::Min(LOurs, quil::bench::Cost([&] { benchmark::DoNotOptimize(AutomaticRound(LQueue, LCount)); }));
  const TCost LPlain = quil::bench::CostPerRound([&] { return PlainAutomaticRound(LCount); }, 10);
  // For 1 000 jobs this is about 9 966, so a round of 1 ms would be reported as about 100 ns.
  const double LNLogN = static_cast<double>(LCount) * std::log2(static_cast<double>(LCount));
  AState.counters["jobs"] = static_cast<double>(LCount);
  AState.counters["ns_per_n_log2n"] = LOurs.Wall / LNLogN * 1e9;
  AState.counters["plain_ns_per_n_log2n"] = LPlain.Wall / LNLogN * 1e9;
  quil::bench::ReportRatio(AState, "x_priority_queue", LOurs, LPlain);
}
BENCHMARK(BM_QueueAgainstPriorityQueue)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
