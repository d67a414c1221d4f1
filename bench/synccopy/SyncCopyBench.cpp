// The resumable copy against its baselines: cp for a local copy, smbclient get for a download
// from a real smbd on loopback (root only), and the limit itself for throttled copies. A small
// file fetched as the share plug-in fetches it (connect, connection test, download) in a
// process of its own is paired with one smbclient process getting the same two files.
// Each benchmark reports ours / baseline as "ratio" (time per copy; below 1: we are faster);
// the throttled ones report "rate_ratio", the rate kept against the limit (1 is exact).
// Run by hand: build/release/bench/synccopy/bench_synccopy

#include "bench/support/BenchSupport.h"

#include "platform/windows/NetworkShares.h"
#include "platform/windows/Registry.h"
#include "repositories/synccopy/SyncCopy.h"
#include "tests/repositories/sharehop/SmbServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace fs = std::filesystem;
using namespace quil;

namespace {

// The generator has a fixed seed, so a given size yields the same bytes on each run. They are
// pseudo-random, so nothing on the way can gain by compressing them or skipping zeros.
void WriteRandom(const fs::path& APath, std::size_t ASize) {
  std::mt19937_64 LGen(42);
  std::vector<std::uint64_t> LBlock(1 << 17);
  std::ofstream LOut(APath, std::ios::binary);
  for (std::size_t LDone = 0; LDone < ASize;) {
    for (auto& LWord : LBlock)
      LWord = LGen();
    // A block is 131072 words of 8 bytes, 1 MiB, and the last write is cut to what is left. For
    // 11010048 bytes that makes ten full blocks and then 524288 bytes; for size 0 the loop is not
    // entered and an empty file remains.
    const auto LCount = std::min(ASize - LDone, LBlock.size() * sizeof(std::uint64_t));
    LOut.write(reinterpret_cast<const char*>(LBlock.data()), static_cast<std::streamsize>(LCount));
    LDone += LCount;
  }
}

// The registry of this process lies in the scratch folder, not in the machine's.
void PrivateRegistry(const fs::path& AFolder) {
  ::setenv("QUIL_REGISTRY", (AFolder / "registry.db").c_str(), 1);
  ::setenv("QUIL_DATA", AFolder.c_str(), 1);
  ::setenv("QUIL_RUN", AFolder.c_str(), 1);
}

void BM_LocalCopy_vs_Cp(benchmark::State& AState) {
  quil::bench::TScratchFolder LDir("bench-synccopy-local");
  // The benchmark's argument counts MiB: 256 becomes 268435456 bytes.
  const auto LSize = static_cast<std::size_t>(AState.range(0)) << 20;
  WriteRandom(LDir.Path() / "source.bin", LSize);
  const auto LSource = (LDir.Path() / "source.bin").string();
  const auto LOurs = (LDir.Path() / "ours.bin").string();
  const auto LTheirs = (LDir.Path() / "cp.bin").string();
  quil::bench::TCost LOursCost, LBaseCost;
  for (auto _ : AState) {
    // Both targets go before each round. A resumable copy that found last round's finished file
    // might have little left to do, and the time would mean nothing.
    fs::remove(LOurs);
    fs::remove(LTheirs);
    LOursCost += quil::bench::Cost([&] {
      TSyncCopy LCopy;
      if (!LCopy.CopyFile(LSource, LOurs, true))
        AState.SkipWithError("copy failed");
    });
    LBaseCost += quil::bench::Cost([&] { quil::test::Run({"cp", "--preserve=timestamps", LSource, LTheirs}); }, true);
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * LSize));
  // The ratio comes from the two summed costs, not from the loop's own time, which spans both
  // copies and the removals.
  quil::bench::ReportRatio(AState, "ratio", LOursCost, LBaseCost);
}
BENCHMARK(BM_LocalCopy_vs_Cp)->Arg(256)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SmbDownload_vs_SmbclientGet(benchmark::State& AState) {
  if (::geteuid() != 0) {
    AState.SkipWithError("smbd needs root");
    // After SkipWithError the loop ends at once, so this makes no rounds.
    for (auto _ : AState) {
    }
    return;
  }
  quil::bench::TScratchFolder LDir("bench-synccopy-smb");
  // Must come before the registry is opened below, so that the port is written to the scratch
  // folder's registry.
  PrivateRegistry(LDir.Path());
  // Declared after LDir and so destroyed before it: the server is gone by the time its folder is
  // removed.
  quil::test::TSmbServer LServer(LDir.Path() / "smbd");
  // Start gives an empty string on success and otherwise the reason, which becomes the benchmark's
  // error text.
  if (const auto LWhy = LServer.Start(); !LWhy.empty()) {
    AState.SkipWithError(LWhy.c_str());
    for (auto _ : AState) {
    }
    return;
  }
  {
    TRegistry LReg(HKEY_LOCAL_MACHINE);
    (void)LReg.OpenKey(CNetworkSharesKey, true);
    LReg.WriteInteger("SmbPort", LServer.Port());
  }
  const auto LSize = static_cast<std::size_t>(AState.range(0)) << 20;
  WriteRandom(LServer.ShareFolder() / "big.bin", LSize);
  TNetResource LResource;
  LResource.lpRemoteName = "\\\\127.0.0.1\\repo";
  // Zero means connected. This happens once, ahead of the loop, so our timed part holds no login,
  // unlike in BM_SmallSmbFetch_vs_Smbclient, where connecting belongs to the round.
  if (WNetAddConnection2(LResource, quil::test::CPassword, quil::test::TSmbServer::User(), 0) != 0) {
    AState.SkipWithError("no connection");
    for (auto _ : AState) {
    }
    return;
  }
  const auto LOurs = (LDir.Path() / "ours.bin").string();
  const auto LTheirs = (LDir.Path() / "smbclient.bin").string();
  quil::bench::TCost LOursCost, LBaseCost;
  for (auto _ : AState) {
    fs::remove(LOurs);
    fs::remove(LTheirs);
    LOursCost += quil::bench::Cost([&] {
      TSyncCopy LCopy;
      if (!LCopy.CopyFile("\\\\127.0.0.1\\repo\\big.bin", LOurs, true))
        AState.SkipWithError("copy failed");
    });
    LBaseCost += quil::bench::Cost([&] { LServer.Client("get big.bin " + LTheirs); }, true);
  }
  // Drops the connections while LServer is still alive; it is destroyed only when the function
  // ends.
  platform::CancelAllNetworkConnections();
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * LSize));
  quil::bench::ReportRatio(AState, "ratio", LOursCost, LBaseCost);
}
BENCHMARK(BM_SmbDownload_vs_SmbclientGet)->Arg(256)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr const char* CSmbChildVariable = "QUIL_BENCH_SMB_CHILD";

// In the process started for a round of BM_SmallSmbFetch_vs_Smbclient: what the share plug-in
// does for one download, then the process ends with 0 when all of it went well.
const bool CRanSmbChild = [] {
  // This runs while the globals are initialised, before main. A normal start finds the variable
  // unset and goes on to the benchmarks; in the child it holds the path to download to.
  const char* LTarget = std::getenv(CSmbChildVariable);
  if (LTarget == nullptr)
    return false;
  const std::string LShare = "\\\\127.0.0.1\\repo";
  TNetResource LResource;
  LResource.lpRemoteName = LShare;
  // The port is found because the child inherits the environment PrivateRegistry set in its
  // parent. From here on LOk chains the steps: after the first failure the later ones are not
  // tried, but the connection is still cancelled.
  bool LOk = WNetAddConnection2(LResource, quil::test::CPassword, quil::test::TSmbServer::User(), 0) == 0;
  platform::TNetFileInfo LInfo;
  LOk = LOk && platform::NetFileInfo(LShare, LInfo) == 0 && LInfo.IsDirectory;
  TSyncCopy LTest;
  LTest.SetCopyTimeStamps(false);
  LOk = LOk && LTest.CopyFile(LShare + "\\QuilConnectionTest.dat", std::string(LTarget) + ".test", true);
  TSyncCopy LCopy;
  LOk = LOk && LCopy.CopyFile(LShare + "\\small.bin", LTarget, false);
  (void)WNetCancelConnection2(LShare, 0, true);
  // Ends the process here, without entering main and without running destructors of globals or
  // exit handlers. The parent reads the code as LStatus.
  std::_Exit(LOk ? 0 : 1);
}();

void BM_SmallSmbFetch_vs_Smbclient(benchmark::State& AState) {
  if (::geteuid() != 0) {
    AState.SkipWithError("smbd needs root");
    for (auto _ : AState) {
    }
    return;
  }
  quil::bench::TScratchFolder LDir("bench-synccopy-smbsmall");
  PrivateRegistry(LDir.Path());
  quil::test::TSmbServer LServer(LDir.Path() / "smbd");
  if (const auto LWhy = LServer.Start(); !LWhy.empty()) {
    AState.SkipWithError(LWhy.c_str());
    for (auto _ : AState) {
    }
    return;
  }
  {
    TRegistry LReg(HKEY_LOCAL_MACHINE);
    (void)LReg.OpenKey(CNetworkSharesKey, true);
    LReg.WriteInteger("SmbPort", LServer.Port());
  }
  // Here the argument counts KiB: 64 becomes 65536 bytes.
  const auto LSize = static_cast<std::size_t>(AState.range(0)) << 10;
  WriteRandom(LServer.ShareFolder() / "small.bin", LSize);
  // The temporary stream closes at the end of the statement, so the 15 bytes are on disk before a
  // round asks for them.
  std::ofstream(LServer.ShareFolder() / "QuilConnectionTest.dat") << "connection test";
  const auto LOurs = (LDir.Path() / "ours.bin").string();
  const auto LTheirs = (LDir.Path() / "smbclient.bin").string();
  const auto LOursRound = [&] {
    fs::remove(LOurs);
    ::setenv(CSmbChildVariable, LOurs.c_str(), 1);
    int LStatus = 0;
    // /proc/self/exe starts this same program again, and the variable set just before turns it
    // into the child. The cost therefore includes starting a process, as it does for smbclient.
    const auto LCost = quil::bench::Cost([&] { LStatus = quil::test::Run({"/proc/self/exe"}); }, true);
    ::unsetenv(CSmbChildVariable);
    if (LStatus != 0)
      AState.SkipWithError("our fetch failed");
    return LCost;
  };
  const auto LTheirRound = [&] {
    fs::remove(LTheirs);
    return quil::bench::Cost(
        [&] { LServer.Client("get QuilConnectionTest.dat " + LTheirs + ".test; get small.bin " + LTheirs); }, true);
  };
  // One round of each with its cost dropped, so that first-time work such as loading the programs
  // from disk stays out of the ratios.
  LOursRound();
  LTheirRound();
  std::vector<double> LRatios;
  // Each pass gives a ratio of its own from two neighbouring rounds, so a slow spell of the
  // machine tends to hit both sides, and the median below keeps a single bad pair from deciding
  // the result.
  for (auto _ : AState)
    LRatios.push_back(LOursRound().Wall / LTheirRound().Wall);
  AState.counters["ratio"] = quil::bench::Median(LRatios);
  // Dereferencing needs a non-empty list; the registration's 15 passes each add an entry, even
  // when a fetch failed.
  AState.counters["ratio_min"] = *std::min_element(LRatios.begin(), LRatios.end());
  AState.counters["ratio_max"] = *std::max_element(LRatios.begin(), LRatios.end());
}
BENCHMARK(BM_SmallSmbFetch_vs_Smbclient)->Arg(64)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

// Ten seconds and a half at the limit, on the real clock.
void BM_Throttled_vs_Limit(benchmark::State& AState) {
  quil::bench::TScratchFolder LDir("bench-synccopy-throttle");
  const auto LLimit = static_cast<std::int32_t>(AState.range(0));
  // Multiplied before it is halved, which keeps the half second: 8192 * 21 / 2 is 86016 bytes,
  // while 21 / 2 alone would be cut to 10.
  const auto LSize = static_cast<std::size_t>(LLimit) * 21 / 2;
  WriteRandom(LDir.Path() / "source.bin", LSize);
  double LSeconds = 0;
  for (auto _ : AState) {
    fs::remove(LDir.Path() / "out.bin");
    TSyncCopy LCopy;
    LCopy.SetSpeedLimit(LLimit);
    LSeconds += quil::bench::Seconds(
        [&] { (void)LCopy.CopyFile((LDir.Path() / "source.bin").string(), (LDir.Path() / "out.bin").string(), true); });
  }
  const double LRate = static_cast<double>(LSize) * static_cast<double>(AState.iterations()) / LSeconds;
  AState.counters["bytes_per_s"] = LRate;
  // Above 1 the copy broke its limit, below 1 it lagged: 86016 bytes in 12 s are 7168 per second,
  // 0.875 of 8192.
  AState.counters["rate_ratio"] = LRate / LLimit;
}
BENCHMARK(BM_Throttled_vs_Limit)->Arg(8192)->Arg(1024 * 1024)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
