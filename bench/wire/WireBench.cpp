// A large stream field sent over loopback, against socat moving the same bytes, plain and
// over TLS with the agent's protocol version and cipher list, both moving the bytes in blocks of
// one size. Prints the throughput as a ratio to socat's, in wall and in CPU time, and the growth
// of resident memory.
//   QUIL_BENCH_WIRE_MIB: size of the stream (default 1024).

#include "bench/support/BenchSupport.h"

#include "agentruntime/protocol/StreamBasedProtocol.h"
#include "model/wire/SocketCommunicationConnection.h"
#include "tests/platform/net/Peers.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>

using namespace quil;
namespace fs = std::filesystem;

namespace {

// The blocks a connection moves a stream field in; socat is given the same on both sides.
constexpr int kBlockSize = 64 * 1024;

std::int64_t StreamSize() {
  const char* mib = std::getenv("QUIL_BENCH_WIRE_MIB");
  return (mib != nullptr ? std::atoll(mib) : 1024) * 1024 * 1024;
}

// A folder with the payload file and, for TLS, a certificate; removed at the end.
struct TWorkDir {
  quil::bench::TScratchFolder Folder{"quil-bench-wire"};
  const fs::path& Path = Folder.Path();
  TWorkDir() {
    std::ofstream out(Path / "payload.bin", std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = static_cast<char>(i * 13 % 251);
    for (std::int64_t done = 0; done < StreamSize(); done += static_cast<std::int64_t>(chunk.size()))
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    quil::test::MakeCertificates(Path);
  }
};

TWorkDir& Work() {
  static TWorkDir dir;
  return dir;
}

int FreePort() {
  TTcpServer probe("127.0.0.1", 0);
  return probe.GetPort();
}

// A socat that swallows every connection; ready once a client gets through.
std::unique_ptr<quil::test::TPeerProcess> StartSink(int APort, bool ATls) {
  const std::string listen =
      ATls ? fmt::format("OPENSSL-LISTEN:{},bind=127.0.0.1,reuseaddr,fork,verify=0,cert={},key={}", APort,
                         (Work().Path / "server.crt").string(), (Work().Path / "server.key").string())
           : fmt::format("TCP-LISTEN:{},bind=127.0.0.1,reuseaddr,fork", APort);
  auto sink = std::make_unique<quil::test::TPeerProcess>(
      std::vector<std::string>{"socat", "-u", "-b", std::to_string(kBlockSize), listen, "OPEN:/dev/null"});
  for (int attempt = 0; attempt < 500; ++attempt) {
    TTcpClient probe("127.0.0.1", APort);
    try {
      probe.Connect();
      return sink;
    } catch (const ESocketError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  throw std::runtime_error("socat does not listen");
}

quil::bench::TCost SocatCost(int APort, bool ATls) {
  // TLS 1.2 with the cipher the agent's list picks for this certificate, so both move the
  // bytes with one cipher (socat reads ":" as a separator, so the list cannot be given whole).
  const std::string target = ATls ? fmt::format("OPENSSL:127.0.0.1:{},verify=0,max-version=TLS1.2,"
                                                "ciphers=ECDHE-ECDSA-AES256-SHA384",
                                                APort)
                                  : fmt::format("TCP:127.0.0.1:{}", APort);
  const std::string command =
      fmt::format("socat -u -b {} FILE:{} {}", kBlockSize, (Work().Path / "payload.bin").string(), target);
  return quil::bench::Cost(
      [&] {
        if (std::system(command.c_str()) != 0)
          throw std::runtime_error("socat failed");
      },
      true);
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atol(line.c_str() + 6);
  return 0;
}

void BM_StreamField(benchmark::State& AState, bool ATls) {
  const int port = FreePort();
  auto sink = StartSink(port, ATls);
  const quil::bench::TCost socat = SocatCost(port, ATls);
  const long before = ResidentKiB();
  quil::bench::TCost ours;
  for (auto _ : AState) {
    TTcpClient client("127.0.0.1", port);
    if (ATls)
      client.SetTls(ServerTlsSettings(quil::test::kAgentCipherList, (Work().Path / "ca.crt").string(), true));
    ours = quil::bench::Cost([&] {
      client.Connect();
      TSocketCommunicationConnection connection(&client);
      TUlvexBuffer request(true);
      request.WriteStreamField(true, new TFileStream((Work().Path / "payload.bin").string(), fmOpenRead));
      TStreamBasedProtocol protocol;
      protocol.Write(connection, request.RawBuffer);
      if (ATls)
        AState.SetLabel(client.Connection().TlsCipher());
      client.Disconnect();
    });
    AState.SetIterationTime(ours.Wall);
  }
  AState.SetBytesProcessed(AState.iterations() * StreamSize());
  // socat's time over ours: above 1, ours moves the bytes faster
  AState.counters["ratio_to_socat"] = socat.Wall / ours.Wall;
  AState.counters["ratio_to_socat_cpu"] = ours.Cpu > 0 ? socat.Cpu / ours.Cpu : 0;
  AState.counters["rss_growth_MiB"] = static_cast<double>(ResidentKiB() - before) / 1024.0;
}

} // namespace

BENCHMARK_CAPTURE(BM_StreamField, plain, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamField, tls, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
