// Downloads through the FTP plug-in against curl fetching the same files from the same vsftpd
// on loopback: one large file, and many small files over one login (curl given all of them in
// one call, so it too logs in once). Prints our time as a ratio to curl's, wall and CPU (curl's
// CPU time is that of its process); the large file's target is 1.1.
//   QUIL_BENCH_FTP_MIB: size of the large file (default 256).
//   QUIL_BENCH_FTP_FILES: number of small files (default 50).

#include "bench/support/BenchSupport.h"

#include "repositories/ftpbridge/FtpRepo.h"
#include "repositories/repomesh/RepoReports.h"
#include "tests/repositories/ftpbridge/FtpServers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace quil;
namespace fs = std::filesystem;

namespace {

long Setting(const char* AName, long ADefault) {
  const char* LValue = std::getenv(AName);
  return LValue != nullptr ? std::atol(LValue) : ADefault;
}

struct TBenchServer {
  bench::TScratchFolder Folder{"quil-bench-ftp"};
  fs::path Served = Folder.Path() / "served";
  long Files = Setting("QUIL_BENCH_FTP_FILES", 50);
  std::unique_ptr<test::TVsftpd> Server;

  TBenchServer() {
    fs::create_directories(Served / "repo" / "many");
    std::ofstream(Served / "repo" / std::string(TDfrFlagFiles::ConnectionTestFile())) << "ok";
    {
      std::ofstream LOut(Served / "repo" / "big.bin", std::ios::binary);
      std::vector<char> LChunk(1 << 20);
      for (std::size_t i = 0; i < LChunk.size(); ++i)
        LChunk[i] = static_cast<char>(i * 13 % 251);
      for (long i = 0; i < Setting("QUIL_BENCH_FTP_MIB", 256); ++i)
        LOut.write(LChunk.data(), LChunk.size());
    }
    for (long i = 0; i < Files; ++i)
      std::ofstream(Served / "repo" / "many" / ("f" + std::to_string(i) + ".dat")) << std::string(4096, 'x');
    test::OpenForServer(Served);
    test::TVsftpdOptions LOptions;
    LOptions.AnonRoot = Served;
    Server = std::make_unique<test::TVsftpd>(Folder.Path(), LOptions);
  }

  std::string Url(const std::string& APath) const {
    return "ftp://127.0.0.1:" + std::to_string(Server->Port()) + "/repo/" + APath;
  }

  std::unique_ptr<TFtpRepo> Plugin() const {
    TDistribFileRepo LRepo;
    auto* LConfig = LRepo.GetClientConfiguration();
    LConfig->SetConnectionType(TConnectionType::ctFTP);
    LConfig->SetFtpServer("ftp://127.0.0.1/repo");
    LConfig->SetFtpPort(Server->Port());
    LConfig->SetFtpIsPassive(true);
    LConfig->SetFtpIsAnonymous(true);
    auto LPlugin = std::make_unique<TFtpRepo>();
    LPlugin->SetCurrentFileRepo(LRepo);
    return LPlugin;
  }
};

TBenchServer* Server(benchmark::State& AState) {
  if (::geteuid() != 0) {
    AState.SkipWithError("vsftpd needs root");
    return nullptr;
  }
  static TBenchServer LServer;
  return &LServer;
}

// Rounds of ours and curl's alternate, each writing a file of its own that is gone before it
// starts; the ratio is the median of the rounds' pairs, with the lowest and highest beside it.
void BM_LargeDownload(benchmark::State& AState) {
  TBenchServer* LServer = Server(AState);
  if (LServer == nullptr)
    return;
  const fs::path LOursTarget = LServer->Folder.Path() / "ours.bin";
  const fs::path LCurlTarget = LServer->Folder.Path() / "curl.bin";
  auto LPlugin = LServer->Plugin();
  if (LPlugin->TestConnection() != TConnectionTestResult::trSuccessful) {
    AState.SkipWithError("no connection");
    return;
  }
  const auto LOurs = [&] {
    fs::remove(LOursTarget);
    return bench::Cost([&] {
      if (!LPlugin->DownloadFile("big.bin", LOursTarget.string()))
        AState.SkipWithError("the download failed");
    });
  };
  const auto LCurl = [&] {
    fs::remove(LCurlTarget);
    return bench::Cost(
        [&] {
          test::RunProgram({"/usr/bin/curl", "-s", "-o", LCurlTarget.string(), LServer->Url("big.bin")});
        },
        true);
  };
  for (auto _ : AState) {
    LOurs();
    LCurl();
    std::vector<double> LWall, LCpu;
    double LOursWall = 0;
    for (int i = 0; i < 5; ++i) {
      const bench::TCost LOursCost = LOurs();
      const bench::TCost LCurlCost = LCurl();
      LWall.push_back(LOursCost.Wall / LCurlCost.Wall);
      LCpu.push_back(LOursCost.Cpu / LCurlCost.Cpu);
      LOursWall += LOursCost.Wall / 5;
    }
    AState.counters["vs_curl"] = bench::Median(LWall);
    AState.counters["vs_curl_min"] = *std::min_element(LWall.begin(), LWall.end());
    AState.counters["vs_curl_max"] = *std::max_element(LWall.begin(), LWall.end());
    AState.counters["vs_curl_cpu"] = bench::Median(LCpu);
    AState.counters["MiB_per_s"] = static_cast<double>(fs::file_size(LOursTarget)) / (1 << 20) / LOursWall;
  }
}
BENCHMARK(BM_LargeDownload)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ManyFilesOneLogin(benchmark::State& AState) {
  TBenchServer* LServer = Server(AState);
  if (LServer == nullptr)
    return;
  const fs::path LTargets = LServer->Folder.Path() / "many";
  fs::create_directories(LTargets);
  auto LPlugin = LServer->Plugin();
  std::vector<std::string> LCurl{"/usr/bin/curl", "-s"};
  for (long i = 0; i < LServer->Files; ++i) {
    const std::string LName = "f" + std::to_string(i) + ".dat";
    LCurl.insert(LCurl.end(), {"-o", (LTargets / LName).string(), LServer->Url("many/" + LName)});
  }
  bool LAllOk = true;
  for (auto _ : AState) {
    const bench::TCost LOurs = bench::CostPerRound(
        [&] {
          bool LOk = LPlugin->TestConnection() == TConnectionTestResult::trSuccessful;
          for (long i = 0; i < LServer->Files; ++i) {
            const std::string LName = "f" + std::to_string(i) + ".dat";
            LOk = LPlugin->DownloadFile("many\\" + LName, (LTargets / LName).string()) && LOk;
          }
          LPlugin->CloseConnection();
          LAllOk = LAllOk && LOk;
          return LOk;
        },
        3);
    bench::TCost LBase{1e30, 1e30};
    for (int i = 0; i < 3; ++i)
      LBase = bench::TCost::Min(LBase, bench::Cost([&] { test::RunProgram(LCurl); }, true));
    bench::ReportRatio(AState, "vs_curl", LOurs, LBase);
    AState.counters["files_per_s"] = static_cast<double>(LServer->Files) / LOurs.Wall;
  }
  if (!LAllOk)
    AState.SkipWithError("a download failed");
}
BENCHMARK(BM_ManyFilesOneLogin)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
