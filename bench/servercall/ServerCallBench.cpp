// One whole server call of the request sender (connect, TLS 1.2, banner, request, answer)
// against the stand-in management server, and as the baseline the TLS connections that
// openssl s_time makes to the same server in the same time. Prints calls per second and the
// ratio to s_time's connections per second.
//   QUIL_BENCH_STIME_SECONDS: how long s_time runs (default 5).

#include "bench/support/BenchSupport.h"
#include "bench/support/StandinServer.h"

#include <benchmark/benchmark.h>

using namespace quil;

namespace {

// The stand-in server over TLS, answering every call with one short record.
quil::bench::TStandinServer& Server() {
  static quil::bench::TStandinServer server(
      "quil-bench-servercall", QUIL_SOURCE_DIR,
      nlohmann::json::parse(
          R"({"banner": "Quil stand-in server", "answers": [{"code": 0, "records": [[{"text": "0"}], [{"text": "pong"}]]}]})"));
  return server;
}

// s_time's TLS 1.2 connections per second with the agent's cipher list, each resuming the
// session as the agent's calls do.
double STimeConnectionsPerSecond() {
  const char* seconds = std::getenv("QUIL_BENCH_STIME_SECONDS");
  const quil::bench::TSTimeFigure figure = quil::bench::RunSTime(fmt::format(
      "openssl s_time -connect 127.0.0.1:{} -reuse -tls1_2 -cipher '{}' -CAfile {} -time {}", Server().Port(),
      quil::test::kAgentCipherList, Server().CAFile(), seconds != nullptr ? seconds : "5"));
  return figure.Connections / figure.Seconds;
}

void BM_ServerCall(benchmark::State& AState) {
  const auto sender = quil::bench::MakeSender(Server().Port(), Server().CAFile());
  for (auto _ : AState) {
    TUlvexBuffer request(true);
    request.WriteFields(true, {"ping"});
    TUlvexBuffer answer(true);
    if (sender->SendBufferRequest("{0A0B0C0D-0000-0000-0000-000000000001}", request, answer) != 0)
      AState.SkipWithError("the call failed");
  }
  const double stime = STimeConnectionsPerSecond();
  AState.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(AState.iterations()), benchmark::Counter::kIsRate);
  AState.counters["stime_connections_per_s"] = stime;
  AState.counters["ratio_to_stime"] =
      benchmark::Counter(static_cast<double>(AState.iterations()) / stime, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ServerCall)->MinTime(3.0)->Unit(benchmark::kMillisecond)->UseRealTime();
