#pragma once
// Timing helpers shared by the benchmark programs, and the memory settings they all run under.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace quil::bench {

// A freshly touched page costs far more than the work of many benchmarks, so the heap must not
// give memory back between rounds: glibc keeps what it frees (no trimming) and serves large
// blocks from the heap too. glibc reads these settings only at start, so a program started
// without them starts itself again with them.
inline constexpr const char* CStableMemory =
    "glibc.malloc.trim_threshold=4294967296:glibc.malloc.mmap_threshold=33554432";

inline bool StartWithStableMemory() {
  const char* LCurrent = std::getenv("GLIBC_TUNABLES");
  if (LCurrent != nullptr && std::string(LCurrent).find(CStableMemory) != std::string::npos)
    return true;
  std::ifstream LIn("/proc/self/cmdline", std::ios::binary);
  const std::string LLine((std::istreambuf_iterator<char>(LIn)), std::istreambuf_iterator<char>());
  std::vector<std::string> LArgs;
  for (std::size_t i = 0; i < LLine.size();) {
    const std::size_t LEnd = LLine.find('\0', i);
    LArgs.push_back(LLine.substr(i, LEnd - i));
    i = LEnd == std::string::npos ? LLine.size() : LEnd + 1;
  }
  if (LArgs.empty())
    return false;
  std::string LValue = CStableMemory;
  if (LCurrent != nullptr && *LCurrent != '\0')
    LValue = std::string(LCurrent) + ":" + LValue;
  ::setenv("GLIBC_TUNABLES", LValue.c_str(), 1);
  std::vector<char*> LArgv;
  for (auto& LArg : LArgs)
    LArgv.push_back(LArg.data());
  LArgv.push_back(nullptr);
  ::execv("/proc/self/exe", LArgv.data());
  return false; // not started again: the numbers may swing with the heap's layout
}
inline const bool CStartedWithStableMemory = StartWithStableMemory();

// CPU time of the whole process so far, its threads included, in seconds.
inline double ProcessCpuSeconds() {
  timespec LTime{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &LTime);
  return static_cast<double>(LTime.tv_sec) + static_cast<double>(LTime.tv_nsec) * 1e-9;
}

// CPU time of the children this process has waited for, in seconds.
inline double ChildrenCpuSeconds() {
  rusage LUsage{};
  ::getrusage(RUSAGE_CHILDREN, &LUsage);
  return static_cast<double>(LUsage.ru_utime.tv_sec + LUsage.ru_stime.tv_sec) +
         static_cast<double>(LUsage.ru_utime.tv_usec + LUsage.ru_stime.tv_usec) * 1e-6;
}

// Wall time and CPU time of some work, in seconds.
struct TCost {
  double Wall = 0;
  double Cpu = 0;
  TCost& operator+=(const TCost& AOther) {
    Wall += AOther.Wall;
    Cpu += AOther.Cpu;
    return *this;
  }
  static TCost Min(const TCost& A, const TCost& B) { return {std::min(A.Wall, B.Wall), std::min(A.Cpu, B.Cpu)}; }
};

// Times the work; with AWithChildren the CPU time of the child processes it waits for counts.
template <class F>
TCost Cost(F&& AWork, bool AWithChildren = false) {
  const double LCpu0 = ProcessCpuSeconds() + (AWithChildren ? ChildrenCpuSeconds() : 0.0);
  const auto LWall0 = std::chrono::steady_clock::now();
  AWork();
  const double LWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - LWall0).count();
  return {LWall, ProcessCpuSeconds() + (AWithChildren ? ChildrenCpuSeconds() : 0.0) - LCpu0};
}

// The fastest of a few warm rounds, wall and CPU time each: other load only ever adds time.
template <class F>
TCost CostPerRound(F&& AFunc, int ARounds) {
  benchmark::DoNotOptimize(AFunc());
  TCost LBest{1e30, 1e30};
  for (int i = 0; i < ARounds; ++i)
    LBest = TCost::Min(LBest, Cost([&] { benchmark::DoNotOptimize(AFunc()); }));
  return LBest;
}

// Ours against a baseline, as the counters AName (wall time) and AName + "_cpu" (CPU time).
// Times per unit of work: a ratio above 1 means ours takes longer.
inline void ReportRatio(benchmark::State& AState, const std::string& AName, const TCost& AOurs,
                        const TCost& ABaseline) {
  AState.counters[AName] = ABaseline.Wall > 0 ? AOurs.Wall / ABaseline.Wall : 0;
  AState.counters[AName + "_cpu"] = ABaseline.Cpu > 0 ? AOurs.Cpu / ABaseline.Cpu : 0;
}

// The middle of the figures (the upper one of an even count); 0 without any.
inline double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues.empty() ? 0 : AValues[AValues.size() / 2];
}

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

// What openssl s_time made of ACommand (its whole command line): connections in real seconds.
struct TSTimeFigure {
  double Connections = 0;
  double Seconds = 0;
};
inline TSTimeFigure RunSTime(const std::string& ACommand) {
  std::string output;
  if (std::FILE* pipe = ::popen((ACommand + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
      output += buffer;
    ::pclose(pipe);
  }
  std::smatch match;
  if (!std::regex_search(output, match, std::regex(R"((\d+) connections in (\d+) real seconds)")) ||
      std::stod(match[1]) <= 0 || std::stod(match[2]) <= 0)
    throw std::runtime_error("s_time gave no figure: " + output);
  return {std::stod(match[1]), std::stod(match[2])};
}

} // namespace quil::bench
