#pragma once
// Timing helpers shared by the benchmark programs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace quil::bench {

// Wall time of one run of AWork, in seconds.
inline double Seconds(const std::function<void()>& AWork) {
  const auto start = std::chrono::steady_clock::now();
  AWork();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of a few warm rounds: the machine's other load only ever adds time.
template <class F>
double SecondsPerRound(F&& AFunc, int ARounds) {
  benchmark::DoNotOptimize(AFunc());
  double best = 1e30;
  for (int i = 0; i < ARounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(AFunc());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

} // namespace quil::bench
