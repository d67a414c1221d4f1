// The logging calls against their baselines. Each benchmark times both sides in every
// iteration and reports ours / baseline as "ratio" in wall time and "ratio_cpu" in the process's
// CPU time, its threads included (and the difference per call in ns).
// Run by hand: build/release/bench/logging/bench_logging
//
//   BM_LoggingOff         UlvexLogger()->LogDebug(...) while logging is off vs. an empty call
//   BM_BelowLevel         a held logger's LogDebug below the threshold vs. an empty call
//   BM_BelowLevelFetched  the same with UlvexLogger() fetched for each call
//   BM_FileLogging        entries per second into the log file vs. buffered writes of the same
//                         lines (64 KiB blocks; "ratio" is ours / raw in entries per second)
//   BM_TcpWithoutViewer   a caller's cost with a viewer that is not there vs. without outputs

#include "bench/support/BenchSupport.h"
#include "core/logging/UlvexLogger.h"
#include "core/logging/UlvexLoggerSession.h"
#include "core/logging/UlvexLoggerState.h"
#include "tests/platform/logging/SocatPeer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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
    fs::path path = fs::temp_directory_path() / ("quil-bench-logging-" + std::to_string(::getpid()));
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
  quil::bench::TCost ours, base;
  for (auto _ : AState) {
    ours += quil::bench::Cost([&] {
      for (int i = 0; i < kBatch; ++i)
        AOurs(i);
    });
    base += quil::bench::Cost([&] {
      for (int i = 0; i < kBatch; ++i)
        ABase(i);
    });
  }
  double calls = static_cast<double>(AState.iterations()) * kBatch;
  AState.counters["ours_ns"] = ours.Wall * 1e9 / calls;
  AState.counters["baseline_ns"] = base.Wall * 1e9 / calls;
  AState.counters["extra_ns"] = (ours.Wall - base.Wall) * 1e9 / calls;
  quil::bench::ReportRatio(AState, "ratio", ours, base);
}

void BM_LoggingOff(benchmark::State& AState) {
  Compare(
      AState, [](int i) { UlvexLogger()->LogDebug("Entering %d", i); }, [](int i) { EmptyCall("Entering %d", i); });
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
      AState, [log](int i) { log->LogDebug("Entering %d", i); }, [](int i) { EmptyCall("Entering %d", i); });
}
BENCHMARK(BM_BelowLevel);

void BM_BelowLevelFetched(benchmark::State& AState) {
  ForceLoggingEnabled();
  UlvexLogBackend().SetLevel(TLogLevel::Error);
  Compare(
      AState, [](int i) { UlvexLogger()->LogDebug("Entering %d", i); }, [](int i) { EmptyCall("Entering %d", i); });
  ReapplyUlvexLoggerSettings();
}
BENCHMARK(BM_BelowLevelFetched);

void BM_FileLogging(benchmark::State& AState) {
  const fs::path file = ScratchFolder() / "bench.sil";
  const fs::path raw = ScratchFolder() / "raw.log";
  constexpr int kEntries = 20000;
  quil::bench::TCost ours, base;
  double lineCount = 0;
  for (auto _ : AState) {
    fs::remove(file);
    fs::remove(raw);
    std::vector<std::string> lines;
    {
      TLogBackend backend("bench");
      backend.SetEnabled(true);
      backend.SetConnections("file(filename=\"" + file.string() + "\")");
      TUlvexLogger logger(&backend, "bench");
      ours += quil::bench::Cost([&] {
        for (int i = 0; i < kEntries; ++i)
          logger.LogMessage("Job %d reached state %s", i, "running");
        backend.Flush();
      });
    }
    // The same lines, as the file holds them, through a buffer of 64 KiB.
    {
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);)
        lines.push_back(line + '\n');
    }
    lineCount = static_cast<double>(lines.size());
    base += quil::bench::Cost([&] {
      FILE* out = std::fopen(raw.c_str(), "ae");
      if (out == nullptr)
        throw std::runtime_error("cannot open " + raw.string());
      std::vector<char> buffer(64 * 1024);
      std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
      for (const std::string& line : lines)
        std::fwrite(line.data(), 1, line.size(), out);
      std::fclose(out);
    });
  }
  // entries per second, so that the ratio is the time per entry of the raw writes over ours
  const double n = static_cast<double>(AState.iterations());
  AState.counters["ours_per_s"] = kEntries * n / ours.Wall;
  AState.counters["raw_write_per_s"] = lineCount * n / base.Wall;
  const quil::bench::TCost perEntryOurs{ours.Wall / kEntries, ours.Cpu / kEntries};
  const quil::bench::TCost perEntryBase{base.Wall / lineCount, base.Cpu / lineCount};
  quil::bench::ReportRatio(AState, "ratio", perEntryBase, perEntryOurs);
}
BENCHMARK(BM_FileLogging)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TcpWithoutViewer(benchmark::State& AState) {
  static TLogBackend tcp("bench");
  static TLogBackend none("bench");
  static bool ready = [] {
    tcp.SetConnections("tcp(host=\"127.0.0.1\", port=\"" + std::to_string(quil::test::TSocatPeer::FreePort()) + "\")");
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
