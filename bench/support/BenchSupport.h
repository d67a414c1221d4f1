#pragma once
// Timing helpers shared by the benchmark programs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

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

// A fresh folder under /tmp named after its benchmark, removed with everything in it.
class TScratchFolder {
public:
  explicit TScratchFolder(const std::string& AName) {
    std::string tmpl = "/tmp/" + AName + "-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed for " + tmpl);
    FPath = tmpl;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};

} // namespace quil::bench
