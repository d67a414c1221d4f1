// The due decision for 10 000 jobs with three start conditions each, against an empty loop
// over the same jobs (the cost of reaching every job and its facade).
#include "bench/support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "model/jobs/Job.h"
#include "model/jobs/StartConditions.h"

namespace {

using namespace quil;
// Asks every job for its next execution at one moment and counts those that have one. The jobs are
// built once and only read afterwards, while the clock moves on from round to round. The same walk
// without the question is measured first and serves as the divisor of the least round's cost.
constexpr int CJobs = 10000;

std::vector<std::unique_ptr<TJob>> MakeJobs() {
  std::vector<std::unique_ptr<TJob>> LJobs;
  LJobs.reserve(CJobs);
  for (int i = 0; i < CJobs; ++i) {
    auto j = std::make_unique<TJob>();
    auto& f = j->GetCondition().GetConditions();
    auto w = std::make_unique<TStartConditionOnDayOfWeek>();
    w->SetWeekDays(TWeekDays::All());
    f.Add(std::move(w));
    auto t = std::make_unique<TStartConditionOnTimeFrame>();
    t->SetStartTime(EncodeTime(i % 24, 0, 0, 0));
    // The end wraps past midnight for the later starts: job 20 gets a frame from 20:00 to 02:00,
    // so the decision also meets frames that end on the next day.
    t->SetEndTime(EncodeTime((i + 6) % 24, 0, 0, 0));
    f.Add(std::move(t));
    auto n = std::make_unique<TStartConditionOnStartInterval>();
    n->SetInterval(1 + i % 5);
    f.Add(std::move(n));
    LJobs.push_back(std::move(j));
  }
  return LJobs;
}

const std::vector<std::unique_ptr<TJob>>& Jobs() {
  static const auto LJobs = MakeJobs();
  return LJobs;
}

// Each round moves the clock a minute on, so that conditions keep changing their answers.
std::size_t DueRound() {
  // Static, so the clock goes on from the round before: the first round decides for 00:01, the
  // twentieth for 00:20.
  static TDateTime LNow = EncodeDateTime(2024, 5, 1, 0, 0, 0, 0);
  LNow = IncMinute(LNow, 1);
  std::size_t LDue = 0;
  for (const auto& j : Jobs())
    if (j->GetCondition().CalcNextExecution(LNow) != CNotMet)
      ++LDue;
  return LDue;
}

std::size_t EmptyRound() {
  std::size_t LSum = 0;
  for (const auto& j : Jobs()) {
    // Keeps the compiler from dropping the access to the conditions, whose count is not used
    // otherwise; the sum of the priorities is kept by the caller in the same way.
    benchmark::DoNotOptimize(j->GetCondition().GetConditions().Count());
    LSum += static_cast<std::size_t>(j->GetPriority());
  }
  return LSum;
}

using quil::bench::TCost;

void BM_DueDecision(benchmark::State& AState) {
  Jobs();
  const TCost LEmpty = quil::bench::CostPerRound(EmptyRound, 20);
  TCost LOurs{1e30, 1e30};
  for (auto _ : AState)
    LOurs = TCost::Min(LOurs, quil::bench::Cost([] { benchmark::DoNotOptimize(DueRound()); }));
  AState.counters["jobs"] = CJobs;
  AState.counters["us_per_job"] = LOurs.Wall / CJobs * 1e6;
  quil::bench::ReportRatio(AState, "x_empty_loop", LOurs, LEmpty);
}
BENCHMARK(BM_DueDecision)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_EmptyLoop(benchmark::State& AState) {
  Jobs();
  for (auto _ : AState)
    benchmark::DoNotOptimize(EmptyRound());
}
BENCHMARK(BM_EmptyLoop)->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace
