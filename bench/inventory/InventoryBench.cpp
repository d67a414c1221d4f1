// Loading the file scanner's category file of 100 000 records into records, against
// xmllint --stream --noout parsing the same file; and the peak memory of loading against the
// file's size. Target: at most three times the peer's time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "datamodel/deployment/inventory/ScanDataFile.h"
#include "datamodel/deployment/inventory/SoftwareScanData.h"

// Writes one scan data file of CRecords records to a scratch folder and measures what reading it
// back costs. The first benchmark keeps the lowest cost over its rounds for LoadRecords and for an
// xmllint child process on the same file. The second loads the file in a forked child, which sends
// the growth of its resident memory back through a pipe. Both get the path from FileName, whose
// first call creates the file, so each calls it before it times or forks anything.
extern char** environ;

namespace {

using namespace quil;
constexpr int CRecords = 100000;

// The statics make the first call write the file and later calls just return its path. The folder
// is static as well, so it lasts as long as the path into it.
const std::string& FileName() {
  static quil::bench::TScratchFolder LFolder("bench_inventory");
  static const std::string LFile = [] {
    TScanDataList LRecords;
    LRecords.Reserve(CRecords);
    // The remainders make values repeat at different rates. Record 12345 becomes file12345.dll in
    // "Product 45" with {VERSION-345}, version 10.0.12345.1 and size 112345.
    for (int i = 0; i < CRecords; ++i) {
      auto LFile = std::make_unique<TFileInfo>();
      LFile->SetClientId("{0F6B0459-F0AE-49AA-B822-717E48691437}");
      LFile->SetName("file" + std::to_string(i) + ".dll");
      LFile->SetPath("C:\\Program Files\\Vendor\\Product " + std::to_string(i % 100) + "\\bin");
      LFile->SetPathID("{PATH-" + std::to_string(i % 100) + "}");
      LFile->SetVersionID("{VERSION-" + std::to_string(i % 1000) + "}");
      LFile->SetHash("9E107D9D372BB6826BD81D3542A419D6");
      LFile->SetDescription("Library number " + std::to_string(i));
      LFile->SetVersion("10.0." + std::to_string(i % 20000) + ".1");
      LFile->SetLanguage("English (United States)");
      LFile->SetProductName("Product " + std::to_string(i % 100));
      LFile->SetProductVersion("10.0");
      LFile->SetCompanyName("Vendor Ltd.");
      LFile->SetSize(100000 + i);
      // Called last, when all the fields above have their values.
      LFile->UpdateID();
      LRecords.Add(std::move(LFile));
    }
    const std::string LName = (LFolder.Path() / "FileInfo.xml").string();
    SaveScanDataFile(LName, LRecords);
    return LName;
  }();
  return LFile;
}

// The list is local, so freeing the records belongs to the measured time as well. The count check
// turns an incomplete load into an error instead of a flattering result.
std::size_t LoadRecords() {
  TScanDataList LRecords;
  LoadScanDataFile(FileName(), LRecords);
  if (LRecords.Count() != CRecords)
    throw std::runtime_error("records lost");
  return LRecords.Count();
}

// Spawned without copying this process's pages: a fork would make every later write to the
// loaded records' memory a page fault of ours.
std::size_t RunXmllint() {
  posix_spawn_file_actions_t LActions;
  posix_spawn_file_actions_init(&LActions);
  // Both output streams go to /dev/null, so no terminal or pipe slows the tool down.
  posix_spawn_file_actions_addopen(&LActions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&LActions, 2, "/dev/null", O_WRONLY, 0);
  // The argument array needs writable characters, hence this copy and the local arrays below.
  std::string LFile = FileName();
  char LTool[] = "xmllint", LStream[] = "--stream", LNoOut[] = "--noout";
  char* const LArgv[] = {LTool, LStream, LNoOut, LFile.data(), nullptr};
  pid_t LPid = -1;
  // Looks the tool up on PATH and returns the error number itself instead of setting errno.
  const int LError = posix_spawnp(&LPid, "xmllint", &LActions, nullptr, LArgv, environ);
  posix_spawn_file_actions_destroy(&LActions);
  if (LError != 0)
    throw std::runtime_error("xmllint could not start");
  int LStatus = 0;
  waitpid(LPid, &LStatus, 0);
  // Being killed by a signal or reporting an error ends the benchmark, since a parse that stopped
  // early would look too fast.
  if (!WIFEXITED(LStatus) || WEXITSTATUS(LStatus) != 0)
    throw std::runtime_error("xmllint failed");
  return 1;
}

void BM_LoadFileInfoAgainstXmllint(benchmark::State& AState) {
  FileName();
  // An untimed load first, so that the file is likely to be in the page cache before either side
  // is measured.
  benchmark::DoNotOptimize(LoadRecords());
  // Starts far above any real time, so the first round always replaces it.
  quil::bench::TCost LOurs{1e30, 1e30}, LPeer{1e30, 1e30};
  for (auto _ : AState) {
    LPeer = quil::bench::TCost::Min(LPeer, quil::bench::Cost([] { benchmark::DoNotOptimize(RunXmllint()); }, true));
    LOurs = quil::bench::TCost::Min(LOurs, quil::bench::Cost([] { benchmark::DoNotOptimize(LoadRecords()); }, true));
  }
  AState.counters["ms_ours"] = LOurs.Wall * 1e3;
  AState.counters["ms_xmllint"] = LPeer.Wall * 1e3;
  quil::bench::ReportRatio(AState, "x_xmllint", LOurs, LPeer);
}
BENCHMARK(BM_LoadFileInfoAgainstXmllint)->Unit(benchmark::kMillisecond)->Iterations(5);

// Finds the line that starts with the label and reads the number after it: for "VmRSS:" and a line
// "VmRSS:    5120 kB", stol skips the blanks, stops at the unit and gives 5120. Without such a
// line the result is 0.
long StatusKiB(const char* AField) {
  std::ifstream f("/proc/self/status");
  std::string LLine;
  while (std::getline(f, LLine))
    if (LLine.rfind(AField, 0) == 0)
      return std::stol(LLine.substr(std::string(AField).size()));
  return 0;
}

// Peak memory of loading, measured in a child so that nothing else this process did counts.
double PeakLoadBytes() {
  // Creates the file in the parent; otherwise the child would build it and count that memory too.
  FileName();
  int p[2];
  if (pipe(p) != 0)
    return 0;
  const pid_t LPid = fork();
  if (LPid == 0) {
    // Gives free heap memory inherited from the parent back to the system, so that loading has to
    // claim its pages anew and they show up in the growth.
    malloc_trim(0);
    // Writing 5 resets the kernel's peak resident size to the current one. The temporary stream
    // closes at the end of the statement, so the reset has happened before VmRSS is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long LBefore = StatusKiB("VmRSS:");
    benchmark::DoNotOptimize(LoadRecords());
    // Only the growth counts: 20,000 KiB before and a peak of 320,000 give 300,000 KiB, returned
    // below as 307,200,000 bytes.
    const long LPeak = StatusKiB("VmHWM:") - LBefore;
    [[maybe_unused]] auto n = write(p[1], &LPeak, sizeof LPeak);
    // Skips static destructors, so the child does not tear down the scratch folder object whose
    // file the parent still needs.
    _exit(0);
  }
  long LPeak = 0;
  // With the parent's write end closed, a child that dies early makes read return at once instead
  // of blocking, and LPeak stays 0.
  close(p[1]);
  [[maybe_unused]] auto n = read(p[0], &LPeak, sizeof LPeak);
  close(p[0]);
  // Collects the child so that it does not remain as a zombie.
  waitpid(LPid, nullptr, 0);
  return static_cast<double>(LPeak) * 1024.0;
}

void BM_PeakMemoryOfLoadingFileInfo(benchmark::State& AState) {
  double LPeak = 0;
  for (auto _ : AState)
    LPeak = PeakLoadBytes();
  // Opened at its end, so tellg gives the file size.
  std::ifstream LFile(FileName(), std::ios::binary | std::ios::ate);
  const double LSize = static_cast<double>(LFile.tellg());
  AState.counters["MB_file"] = LSize / 1e6;
  AState.counters["MB_peak"] = LPeak / 1e6;
  AState.counters["x_file_size"] = LPeak / LSize;
}
BENCHMARK(BM_PeakMemoryOfLoadingFileInfo)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
