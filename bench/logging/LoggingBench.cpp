// The logging calls against their baselines. Each benchmark times both sides in every
// iteration and reports ours / baseline as "ratio" (and the difference per call in ns).
// Run by hand: build/release/bench/logging/bench_logging
//
//   BM_LoggingOff         UlvexLogger()->LogDebug(...) while logging is off vs. an empty call
//   BM_BelowLevel         a held logger's LogDebug below the threshold vs. an empty call
//   BM_BelowLevelFetched  the same with UlvexLogger() fetched for each call
//   BM_FileLogging        entries per second into the log file vs. write(2) of the same lines
//                         ("ratio" is ours / raw in entries per second; the target is >= 0.5)
//   BM_TcpWithoutViewer   a caller's cost with a viewer that is not there vs. without outputs

#include "core/logging/UlvexLogger.h"
#include "core/logging/UlvexLoggerSession.h"
#include "core/logging/UlvexLoggerState.h"
#include "tests/platform/logging/SocatPeer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quil;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBatch = 1000;

__attribute__((noinline)) void EmptyCall(std::string_view AFormat, int AValue) {
  benchmark::DoNotOptimize(AFormat);
  benchmark::DoNotOptimize(AValue);
}

fs::path ScratchFolder() {
  static const fs::path folder = [] {
    fs::path path =
        fs::temp_directory_path() / ("quil-bench-logging-" + std::to_string(::getpid()));
    fs::create_directories(path);
    setenv("QUIL_REGISTRY", (path / "registry.db").c_str(), 1);
    setenv("QUIL_RUN", path.c_str(), 1);
    return path;
  }();
  return folder;
}

// No settings key: logging is off.
const bool kSetUp = [] {
  ScratchFolder();
  ReapplyUlvexLoggerSettings();
  return true;
}();

template <typename TOurs, typename TBase>
void Compare(benchmark::State& AState, TOurs AOurs, TBase ABase) {
  double ours = 0, base = 0;
  for (auto _ : AState) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i)
      AOurs(i);
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i)
      ABase(i);
    auto t2 = Clock::now();
    ours += std::chrono::duration<double, std::nano>(t1 - t0).count();
    base += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  double calls = static_cast<double>(AState.iterations()) * kBatch;
  AState.counters["ours_ns"] = ours / calls;
  AState.counters["baseline_ns"] = base / calls;
  AState.counters["extra_ns"] = (ours - base) / calls;
  AState.counters["ratio"] = base > 0 ? ours / base : 0;
}

void BM_LoggingOff(benchmark::State& AState) {
  Compare(
      AState, [](int i) { UlvexLogger()->LogDebug("Entering %d", i); },
      [](int i) { EmptyCall("Entering %d", i); });
}
BENCHMARK(BM_LoggingOff);

TLogBackend& QuietBackend() {
  static TLogBackend backend("bench");
  backend.SetEnabled(true);
  backend.SetLevel(TLogLevel::Error);
  return backend;
}

void BM_BelowLevel(benchmark::State& AState) {
  static TUlvexLogger logger(&QuietBackend(), "bench");
  IUlvexLogger* log = &logger;
  Compare(
      AState, [log](int i) { log->LogDebug("Entering %d", i); },
      [](int i) { EmptyCall("Entering %d", i); });
}
BENCHMARK(BM_BelowLevel);

void BM_BelowLevelFetched(benchmark::State& AState) {
  ForceLoggingEnabled();
  UlvexLogBackend().SetLevel(TLogLevel::Error);
  Compare(
      AState, [](int i) { UlvexLogger()->LogDebug("Entering %d", i); },
      [](int i) { EmptyCall("Entering %d", i); });
  ReapplyUlvexLoggerSettings();
}
BENCHMARK(BM_BelowLevelFetched);

void BM_FileLogging(benchmark::State& AState) {
  const fs::path file = ScratchFolder() / "bench.sil";
  const fs::path raw = ScratchFolder() / "raw.log";
  constexpr int kEntries = 20000;
  double ours = 0, base = 0;
  for (auto _ : AState) {
    fs::remove(file);
    fs::remove(raw);
    double oursSeconds, baseSeconds;
    std::vector<std::string> lines;
    {
      TLogBackend backend("bench");
      backend.SetEnabled(true);
      backend.SetConnections("file(filename=\"" + file.string() + "\")");
      TUlvexLogger logger(&backend, "bench");
      auto t0 = Clock::now();
      for (int i = 0; i < kEntries; ++i)
        logger.LogMessage("Job %d reached state %s", i, "running");
      backend.Flush();
      oursSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    // The same lines, as the file holds them, each with one write(2).
    {
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);)
        lines.push_back(line + '\n');
    }
    int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    auto t0 = Clock::now();
    for (const std::string& line : lines)
      benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    baseSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(fd);
    ours += kEntries / oursSeconds;
    base += static_cast<double>(lines.size()) / baseSeconds;
  }
  double n = static_cast<double>(AState.iterations());
  AState.counters["ours_per_s"] = ours / n;
  AState.counters["raw_write_per_s"] = base / n;
  AState.counters["ratio"] = base > 0 ? ours / base : 0;
}
BENCHMARK(BM_FileLogging)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TcpWithoutViewer(benchmark::State& AState) {
  static TLogBackend tcp("bench");
  static TLogBackend none("bench");
  static bool ready = [] {
    tcp.SetConnections("tcp(host=\"127.0.0.1\", port=\"" +
                       std::to_string(quil::test::TSocatPeer::FreePort()) + "\")");
    for (TLogBackend* backend : {&tcp, &none})
      backend->SetEnabled(true);
    return true;
  }();
  benchmark::DoNotOptimize(ready);
  static TUlvexLogger viaTcp(&tcp, "bench");
  static TUlvexLogger viaNothing(&none, "bench");
  Compare(
      AState, [](int i) { viaTcp.LogMessage("Job %d reached state %s", i, "running"); },
      [](int i) { viaNothing.LogMessage("Job %d reached state %s", i, "running"); });
}
BENCHMARK(BM_TcpWithoutViewer);

} // namespace
