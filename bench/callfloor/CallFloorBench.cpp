// One whole server call of the request sender (connect, TLS 1.2, banner, request, answer)
// against its floor: a plain OpenSSL client in this program that sends the very request bytes
// as one TLS record to the same stand-in server and reads the answer to its end. Rounds of the
// two alternate; each is timed as the fastest round, in wall and in CPU time of this process
// (the server runs in a process of its own). A third figure sets the call's CPU time against a
// TLS handshake alone, resumed as the calls' are, and the process's first call is shown on
// its own, against one full handshake of openssl s_time with the same server (its target is 3
// times that; the sender makes its TLS context when it is made, before the first call).
//   QUIL_BENCH_CALLS: calls per round (default 40).

#include "bench/support/BenchSupport.h"
#include "bench/support/LeanTlsClient.h"
#include "bench/support/StandinServer.h"

#include <benchmark/benchmark.h>
#include <csignal>

using namespace quil;

namespace {

constexpr const char* kBanner = "Quil stand-in server";
constexpr const char* kFunction = "{0A0B0C0D-0000-0000-0000-000000000001}";

int CallsPerRound() {
  const char* calls = std::getenv("QUIL_BENCH_CALLS");
  return calls != nullptr ? std::max(1, std::atoi(calls)) : 40;
}

// The stand-in server over TLS, answering every call with a few short records.
quil::bench::TStandinServer& Server() {
  static quil::bench::TStandinServer server(
      "quil-bench-callfloor", QUIL_SOURCE_DIR,
      nlohmann::json::parse(
          std::string(R"({"banner": ")") + kBanner +
          R"(", "answers": [{"code": 0, "records": [[{"text": "0"}], [{"text": "pong"}, {"text": "second field"}]]}]})"));
  return server;
}

int Call(IServerRequestSender& ASender) {
  TUlvexBuffer request(true);
  request.WriteFields(true, {"ping"});
  TUlvexBuffer answer(true);
  return ASender.SendBufferRequest(kFunction, request, answer);
}

// The bytes the sender puts on the wire for the call.
std::string CapturedRequest() {
  const auto requests = quil::bench::CapturedRequests(kBanner, [](IServerRequestSender& ASender) { Call(ASender); });
  if (requests.size() != 1)
    throw std::runtime_error("the request could not be captured");
  return requests.front();
}

// What one full TLS 1.2 handshake with the agent's cipher list and trust costs openssl s_time
// with the same server, in seconds: the yardstick of the process's first call, which cannot
// resume a session.
double STimeSecondsPerNewConnection() {
  const quil::bench::TSTimeFigure figure = quil::bench::RunSTime(
      fmt::format("openssl s_time -connect 127.0.0.1:{} -new -tls1_2 -cipher '{}' -CAfile {} -time 3", Server().Port(),
                  quil::test::kAgentCipherList, Server().CAFile()));
  return figure.Seconds / figure.Connections;
}

void BM_ServerCallFloor(benchmark::State& AState) {
  const std::string request = CapturedRequest();
  auto sender = quil::bench::MakeSender(Server().Port(), Server().CAFile());
  quil::bench::TLeanTlsClient plain(Server().CAFile(), quil::test::kAgentCipherList);
  const int calls = CallsPerRound();
  const auto ours = [&] {
    for (int i = 0; i < calls; ++i)
      if (Call(*sender) != 0)
        throw std::runtime_error("the call failed");
  };
  const auto floor = [&] {
    for (int i = 0; i < calls; ++i)
      if (!plain.Call(Server().Port(), &request))
        throw std::runtime_error("the plain TLS call failed");
  };
  const auto handshakes = [&] {
    for (int i = 0; i < calls; ++i)
      if (!plain.Call(Server().Port(), nullptr))
        throw std::runtime_error("the plain TLS handshake failed");
  };
  // The plain client's close may meet a server that is gone already.
  std::signal(SIGPIPE, SIG_IGN);
  // The server is a new process, whose own first handshakes are slower than the rest: s_time
  // goes first, from a process of its own, so that this process's first call is warm only on
  // the server's side.
  const double stime = STimeSecondsPerNewConnection();
  // The process's first call pays for what is made once and not yet made with the sender.
  const double first = quil::bench::Seconds([&] {
    if (Call(*sender) != 0)
      throw std::runtime_error("the call failed");
  });
  ours();
  floor();
  quil::bench::TCost bestOurs{1e30, 1e30};
  quil::bench::TCost bestFloor{1e30, 1e30};
  quil::bench::TCost bestHandshake{1e30, 1e30};
  for (auto _ : AState) {
    // Alternating, so that a change in the machine's load meets both alike.
    bestOurs = quil::bench::TCost::Min(bestOurs, quil::bench::Cost(ours));
    bestFloor = quil::bench::TCost::Min(bestFloor, quil::bench::Cost(floor));
    bestHandshake = quil::bench::TCost::Min(bestHandshake, quil::bench::Cost(handshakes));
  }
  AState.counters["first_call_ms"] = first * 1e3;
  AState.counters["s_time_new_ms"] = stime * 1e3;
  // the target is 3
  AState.counters["first_call_x_s_time"] = first / stime;
  AState.counters["call_ms"] = bestOurs.Wall * 1e3 / calls;
  AState.counters["call_cpu_ms"] = bestOurs.Cpu * 1e3 / calls;
  AState.counters["floor_ms"] = bestFloor.Wall * 1e3 / calls;
  AState.counters["floor_cpu_ms"] = bestFloor.Cpu * 1e3 / calls;
  AState.counters["request_bytes"] = static_cast<double>(request.size());
  quil::bench::ReportRatio(AState, "ratio_to_one_record_client", bestOurs, bestFloor);
  AState.counters["ratio_to_handshake_cpu"] = bestHandshake.Cpu > 0 ? bestOurs.Cpu / bestHandshake.Cpu : 0;
}

} // namespace

BENCHMARK(BM_ServerCallFloor)->Iterations(5)->Unit(benchmark::kMillisecond);
