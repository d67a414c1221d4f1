// One whole server call of the request sender (connect, TLS 1.2, banner, request, answer)
// against the stand-in management server, and as the baseline the TLS connections that
// openssl s_time makes to the same server in the same time. Prints calls per second and the
// ratio to s_time's connections per second.
//   QUIL_BENCH_STIME_SECONDS: how long s_time runs (default 5).

#include "bench/support/BenchSupport.h"

#include "service/communication/ClientServerRequestSender.h"
#include "tests/platform/net/Peers.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>

using namespace quil;
namespace fs = std::filesystem;

namespace {

// The stand-in server over TLS, answering every call with one short record.
struct TServer {
  quil::bench::TScratchFolder Folder{"quil-bench-servercall"};
  std::unique_ptr<quil::test::TPeerProcess> Process;
  int Port = 0;

  TServer() {
    quil::test::MakeCertificates(Folder.Path());
    std::ofstream(Folder.Path() / "scenario.json")
        << R"({"banner": "Quil stand-in server", "answers": [{"code": 0, "records": [[{"text": "0"}], [{"text": "pong"}]]}]})";
    fs::create_directories(Folder.Path() / "blobs");
    Process = std::make_unique<quil::test::TPeerProcess>(std::vector<std::string>{
        "/usr/bin/python3", std::string(QUIL_SOURCE_DIR) + "/tools/standin-server/standin_server.py", "--scenario",
        (Folder.Path() / "scenario.json").string(), "--log", "/dev/null", "--blob-dir",
        (Folder.Path() / "blobs").string(), "--cert", (Folder.Path() / "server.crt").string(), "--key",
        (Folder.Path() / "server.key").string()});
    Port = std::stoi(Process->WaitForLine("LISTENING ").substr(10));
  }
  std::string CAFile() const { return (Folder.Path() / "ca.crt").string(); }
};

TServer& Server() {
  static TServer server;
  return server;
}

class TOneServer final : public TCustomServerListProvider {
public:
  explicit TOneServer(int APort) : FPort(APort) { LoadData(); }

protected:
  std::int32_t InternalLoadData() override {
    FItemList.Clear();
    auto entry = std::make_unique<TSrvConnInfo>();
    entry->SetServer("127.0.0.1");
    entry->SetPort(FPort);
    entry->SetMaxBandWidth(-1);
    FItemList.Add(std::move(entry));
    return 0;
  }

private:
  int FPort;
};

// s_time's TLS 1.2 connections per second with the agent's cipher list, each resuming the
// session as the agent's calls do.
double STimeConnectionsPerSecond() {
  const char* seconds = std::getenv("QUIL_BENCH_STIME_SECONDS");
  const quil::bench::TSTimeFigure figure = quil::bench::RunSTime(
      fmt::format("openssl s_time -connect 127.0.0.1:{} -reuse -tls1_2 -cipher '{}' -CAfile {} -time {}", Server().Port,
                  quil::test::kAgentCipherList, Server().CAFile(), seconds != nullptr ? seconds : "5"));
  return figure.Connections / figure.Seconds;
}

void BM_ServerCall(benchmark::State& AState) {
  auto waits = std::make_shared<TServiceStopSignal>();
  TClientServerRequestSender sender(
      "{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55", std::make_shared<TOneServer>(Server().Port), 0,
      TSenderType::stClient, nullptr, nullptr, true, waits,
      std::make_shared<TUlvexSSLIOHandlerProvider>(TServerTlsOptions{Server().CAFile(), true}, waits));
  for (auto _ : AState) {
    TUlvexBuffer request(true);
    request.WriteFields(true, {"ping"});
    TUlvexBuffer answer(true);
    if (sender.SendBufferRequest("{0A0B0C0D-0000-0000-0000-000000000001}", request, answer) != 0)
      AState.SkipWithError("the call failed");
  }
  const double stime = STimeConnectionsPerSecond();
  AState.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(AState.iterations()), benchmark::Counter::kIsRate);
  AState.counters["stime_connections_per_s"] = stime;
  AState.counters["ratio_to_stime"] =
      benchmark::Counter(static_cast<double>(AState.iterations()) / stime, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ServerCall)->MinTime(3.0)->Unit(benchmark::kMillisecond)->UseRealTime();
