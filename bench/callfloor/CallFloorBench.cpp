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

#include "service/communication/ClientServerRequestSender.h"
#include "tests/platform/net/Peers.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quil;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBanner = "Quil stand-in server";
constexpr const char* kFunction = "{0A0B0C0D-0000-0000-0000-000000000001}";

int CallsPerRound() {
  const char* calls = std::getenv("QUIL_BENCH_CALLS");
  return calls != nullptr ? std::max(1, std::atoi(calls)) : 40;
}

// The stand-in server over TLS, answering every call with a few short records.
struct TServer {
  quil::bench::TScratchFolder Folder{"quil-bench-callfloor"};
  std::unique_ptr<quil::test::TPeerProcess> Process;
  int Port = 0;

  TServer() {
    quil::test::MakeCertificates(Folder.Path());
    std::ofstream(Folder.Path() / "scenario.json")
        << R"({"banner": ")" << kBanner
        << R"(", "answers": [{"code": 0, "records": [[{"text": "0"}], [{"text": "pong"}, {"text": "second field"}]]}]})";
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

class TPlainHandlers final : public IUlvexIOHandlerProvider {
public:
  TServerIOHandler GetIOHandler(int) override { return {}; }
};

std::unique_ptr<TClientServerRequestSender> MakeSender(int APort, IUlvexIOHandlerProviderPtr AHandlers) {
  auto waits = std::make_shared<TServiceStopSignal>();
  if (!AHandlers)
    AHandlers = std::make_shared<TUlvexSSLIOHandlerProvider>(TServerTlsOptions{Server().CAFile(), true}, waits);
  return std::make_unique<TClientServerRequestSender>("{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55",
                                                      std::make_shared<TOneServer>(APort), 0, TSenderType::stClient,
                                                      nullptr, nullptr, true, waits, std::move(AHandlers));
}

int Call(TClientServerRequestSender& ASender) {
  TUlvexBuffer request(true);
  request.WriteFields(true, {"ping"});
  TUlvexBuffer answer(true);
  return ASender.SendBufferRequest(kFunction, request, answer);
}

// The bytes the sender puts on the wire for the call, taken from a plain connection: a
// listener that greets, keeps what comes until the sender falls silent, and answers with an
// empty answer.
std::string CapturedRequest() {
  TTcpServer listener("127.0.0.1", 0);
  std::string request;
  std::thread capture([&] {
    auto connection = listener.Accept(TTimeout(10000));
    if (!connection)
      return;
    const std::string greeting = std::string(kBanner) + "\r\n";
    connection->WriteAll(greeting.data(), greeting.size());
    char buffer[4096];
    while (connection->WaitReadable(TTimeout(300))) {
      const std::size_t n = connection->ReadSome(buffer, sizeof buffer);
      request.append(buffer, n);
    }
    const std::uint8_t answer[] = {'0', ' ', 0x7F, 0x12, 0x14, 0, 0, 0, 0};
    connection->WriteAll(answer, sizeof answer);
  });
  auto sender = MakeSender(listener.GetPort(), std::make_shared<TPlainHandlers>());
  const int result = Call(*sender);
  capture.join();
  if (result != 0 || request.empty())
    throw std::runtime_error("the request could not be captured");
  return request;
}

struct TSslCtxDeleter {
  void operator()(SSL_CTX* ACtx) const noexcept { SSL_CTX_free(ACtx); }
};

// A blocking TLS client as lean as OpenSSL allows, with the agent's protocol version, cipher
// list and certificate check; like the agent it resumes its last session with the server.
class TPlainTlsClient {
public:
  TPlainTlsClient() : FCtx(SSL_CTX_new(TLS_client_method())) {
    SSL_CTX_set_min_proto_version(FCtx.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(FCtx.get(), TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(FCtx.get(), quil::test::kAgentCipherList);
    SSL_CTX_set_verify(FCtx.get(), SSL_VERIFY_PEER, nullptr);
    // It reads the answer to the server's close, which comes without a TLS close: taken as an
    // error, that would spoil the session for the next call.
    SSL_CTX_set_options(FCtx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (SSL_CTX_load_verify_locations(FCtx.get(), Server().CAFile().c_str(), nullptr) != 1)
      throw std::runtime_error("the CA file does not load");
  }

  // Handshake only, when ARequest is null; else the banner, the request in one write and the
  // answer up to the server's end.
  void Call(const std::string* ARequest) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(Server().Port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      throw std::runtime_error("connect failed");
    }
    SSL* ssl = SSL_new(FCtx.get());
    SSL_set_fd(ssl, fd);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
    if (FSession)
      SSL_set_session(ssl, FSession.get());
    bool ok = SSL_connect(ssl) == 1;
    if (ok && SSL_session_reused(ssl) != 1)
      FSession.reset(SSL_get1_session(ssl));
    if (ok && ARequest != nullptr) {
      char buffer[16384];
      std::string banner;
      while (ok && banner.find('\n') == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        ok = n > 0;
        if (ok)
          banner.append(buffer, static_cast<std::size_t>(n));
      }
      ok = ok && SSL_write(ssl, ARequest->data(), static_cast<int>(ARequest->size())) == static_cast<int>(ARequest->size());
      std::size_t answer = 0;
      for (int n; ok && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;)
        answer += static_cast<std::size_t>(n);
      ok = ok && answer > 2;
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
    if (!ok)
      throw std::runtime_error("the plain TLS call failed");
  }

private:
  struct TSessionDeleter {
    void operator()(SSL_SESSION* ASession) const noexcept { SSL_SESSION_free(ASession); }
  };
  std::unique_ptr<SSL_CTX, TSslCtxDeleter> FCtx;
  std::unique_ptr<SSL_SESSION, TSessionDeleter> FSession;
};

// What one full TLS 1.2 handshake with the agent's cipher list and trust costs openssl s_time
// with the same server, in seconds: the yardstick of the process's first call, which cannot
// resume a session.
double STimeSecondsPerNewConnection() {
  const quil::bench::TSTimeFigure figure = quil::bench::RunSTime(
      fmt::format("openssl s_time -connect 127.0.0.1:{} -new -tls1_2 -cipher '{}' -CAfile {} -time 3", Server().Port,
                  quil::test::kAgentCipherList, Server().CAFile()));
  return figure.Seconds / figure.Connections;
}

void BM_ServerCallFloor(benchmark::State& AState) {
  const std::string request = CapturedRequest();
  auto sender = MakeSender(Server().Port, nullptr);
  TPlainTlsClient plain;
  const int calls = CallsPerRound();
  const auto ours = [&] {
    for (int i = 0; i < calls; ++i)
      if (Call(*sender) != 0)
        throw std::runtime_error("the call failed");
  };
  const auto floor = [&] {
    for (int i = 0; i < calls; ++i)
      plain.Call(&request);
  };
  const auto handshakes = [&] {
    for (int i = 0; i < calls; ++i)
      plain.Call(nullptr);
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
