// The sum check of a parked 500 MB package against md5sum of the same file, both reading it
// from the page cache. "ratio" is ours / md5sum (wall and CPU time, md5sum's process
// included). Run by hand: build/release/bench/selfupdate/bench_selfupdate

#include "bench/support/BenchSupport.h"

#include "selfupdate/UpdateChecksum.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes a file of pseudo-random bytes, takes its sum from the md5sum program and uses that sum to
// time FileMatchesMD5 against running md5sum again on the same file. The package is built once and
// kept for all iterations; the first check must succeed, or nothing is timed.
constexpr std::size_t CPackageSize = 500u << 20;

// Members are initialised in this order: the path needs the folder, and the constructor needs the
// path.
struct TPackage {
  quil::bench::TScratchFolder Folder{"update-sum-bench"};
  std::string File = (Folder.Path() / "Client.zip").string();
  std::string Sum;
  TPackage() {
    std::ofstream LOut(File, std::ios::binary);
    std::mt19937_64 LRandom(42);
    // 131072 words of 8 bytes make 1 MiB, so 500 whole chunks give the package size exactly.
    std::vector<std::uint64_t> LChunk(1 << 17);
    for (std::size_t LWritten = 0; LWritten < CPackageSize; LWritten += LChunk.size() * 8) {
      for (auto& LWord : LChunk)
        LWord = LRandom();
      LOut.write(reinterpret_cast<const char*>(LChunk.data()), static_cast<std::streamsize>(LChunk.size() * 8));
    }
    // Flushes the last buffered bytes, as md5sum opens the file by its path next.
    LOut.close();
    Sum = Md5sum();
  }
  std::string Md5sum() const {
    FILE* LPipe = ::popen(("md5sum '" + File + "'").c_str(), "r");
    char LLine[128] = {};
    if (LPipe) {
      if (!std::fgets(LLine, sizeof LLine, LPipe))
        LLine[0] = 0;
      ::pclose(LPipe);
    }
    // The line starts with the 32 hex digits of the sum; without a line the result is empty.
    return std::string(LLine).substr(0, 32);
  }
};

void BM_PackageSumCheck(benchmark::State& AState) {
  static TPackage LPackage;
  if (!quil::FileMatchesMD5(LPackage.File, LPackage.Sum)) {
    AState.SkipWithError("our sum differs from md5sum's");
    return;
  }
  quil::bench::TCost LOurs, LBaseline;
  for (auto _ : AState) {
    LOurs += quil::bench::Cost([&] { benchmark::DoNotOptimize(quil::FileMatchesMD5(LPackage.File, LPackage.Sum)); });
    LBaseline += quil::bench::Cost([&] { benchmark::DoNotOptimize(LPackage.Md5sum()); }, true);
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * CPackageSize));
  quil::bench::ReportRatio(AState, "ratio", LOurs, LBaseline);
}
BENCHMARK(BM_PackageSumCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
