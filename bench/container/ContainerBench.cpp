// The container's resolution against its baselines: a singleton against copying a shared
// pointer under a mutex (a hand-written locator), a per-resolve service against make_shared
// of the same class. Each iteration times both sides and the benchmark reports ours /
// baseline as "ratio".
// Run by hand: build/release/bench/container/bench_container

#include "platform/container/Container.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// Times two kinds of container resolution against hand-written code that yields the same sort of
// shared pointer. Each benchmark registers TService under IService, calls Build before the first
// Resolve, then runs both sides back to back in every iteration, kBatch calls each. Seconds turns
// a start point into elapsed time, and two local totals collect it. Report divides those totals by
// the number of calls once the loop is over.
class IService {
public:
  static constexpr std::string_view IID = "{5B0C2F7E-3A14-4C9B-9F0D-6E2A1B7C8D01}";
  virtual ~IService() = default;
  virtual int Value() = 0;
};
class TService : public IService {
public:
  int Value() override { return 7; }
};

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

constexpr int kBatch = 1000;

void Report(benchmark::State& AState, double AOurs, double ABaseline) {
  // Each iteration makes kBatch calls per side, so 10 iterations are 10,000 calls, and a total of
  // 0.0005 s comes out as 50 ns per call.
  const double LCount = static_cast<double>(AState.iterations()) * kBatch;
  AState.counters["ours_ns"] = AOurs / LCount * 1e9;
  AState.counters["baseline_ns"] = ABaseline / LCount * 1e9;
  // A zero baseline gives a ratio of 0 instead of a division by zero.
  AState.counters["ratio"] = ABaseline > 0 ? AOurs / ABaseline : 0;
}

void BM_ResolveSingleton_vs_LockedCopy(benchmark::State& AState) {
  quil::TContainer LContainer;
  LContainer.RegisterType<TService>().Implements<IService>().AsSingleton();
  LContainer.Build();
  std::mutex LLock;
  std::shared_ptr<IService> LHeld = std::make_shared<TService>();
  double LOurs = 0, LBaseline = 0;
  for (auto _ : AState) {
    // The clock is read around the whole batch, which spreads the cost of reading it over kBatch
    // calls.
    auto LStart = std::chrono::steady_clock::now();
    for (int I = 0; I < kBatch; ++I)
      benchmark::DoNotOptimize(LContainer.Resolve<IService>());
    LOurs += Seconds(LStart);
    LStart = std::chrono::steady_clock::now();
    for (int I = 0; I < kBatch; ++I) {
      std::lock_guard LGuard(LLock);
      // Declared after the guard and so destroyed before it: the reference count goes up and down
      // again while the mutex is held.
      std::shared_ptr<IService> LCopy = LHeld;
      benchmark::DoNotOptimize(LCopy);
    }
    LBaseline += Seconds(LStart);
  }
  Report(AState, LOurs, LBaseline);
}
BENCHMARK(BM_ResolveSingleton_vs_LockedCopy)->UseRealTime();

void BM_ResolvePerResolve_vs_MakeShared(benchmark::State& AState) {
  quil::TContainer LContainer;
  LContainer.RegisterType<TService>().Implements<IService>();
  LContainer.Build();
  double LOurs = 0, LBaseline = 0;
  for (auto _ : AState) {
    auto LStart = std::chrono::steady_clock::now();
    for (int I = 0; I < kBatch; ++I)
      benchmark::DoNotOptimize(LContainer.Resolve<IService>());
    LOurs += Seconds(LStart);
    LStart = std::chrono::steady_clock::now();
    for (int I = 0; I < kBatch; ++I)
      benchmark::DoNotOptimize(std::shared_ptr<IService>(std::make_shared<TService>()));
    LBaseline += Seconds(LStart);
  }
  Report(AState, LOurs, LBaseline);
}
BENCHMARK(BM_ResolvePerResolve_vs_MakeShared)->UseRealTime();

} // namespace
