// The job-state pipe server with all 256 slots taken: process CPU while nobody sends
// anything ("idle_cpu_s" per second of wall time, expected near 0), and the time from one
// broadcast until the last of the 256 clients has the whole message.
// Run by hand: build/release/bench/jobstate/bench_jobstate

#include "platform/rtl/TextEncoding.h"
#include "platform/windows/NamedPipes.h"
#include "service/jobstate/PipeServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Fills every slot of the server through its own handshake: a client sends a name to the connector
// pipe, gets the name of another pipe back and connects to that one. Texts in the handshake travel
// as UTF-16LE behind a four-byte length. Each benchmark builds its own full server, then either
// sleeps beside it and reads the process's CPU clock, or broadcasts and reads from all clients.
// QUIL_RUN points to a fresh folder before the server starts.
int Connect(const std::string& APipe) {
  int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  quil::platform::PipeSocketPath(APipe).string().copy(address.sun_path, sizeof address.sun_path - 1);
  if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("connect " + APipe);
  return handle;
}

// A stream socket may deliver a message in pieces, so this reads on until it has exactly ASize
// bytes. It never asks for more than are left, so the bytes of a following message stay in the
// socket. The limit of 10 seconds holds for each wait, not for the whole message.
std::string ReceiveAll(int AHandle, std::size_t ASize) {
  std::string bytes;
  while (bytes.size() < ASize) {
    pollfd fd{AHandle, POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0)
      throw std::runtime_error("no answer");
    char buffer[512];
    ssize_t got = ::recv(AHandle, buffer, std::min(sizeof buffer, ASize - bytes.size()), 0);
    if (got <= 0)
      throw std::runtime_error("closed");
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// The length counts bytes, not characters: "B7" becomes the number 4 and four bytes of text, eight
// bytes in all.
std::string Str(const std::string& AText) {
  std::string utf16 = quil::Utf8ToUtf16LE(AText);
  std::int32_t n = static_cast<std::int32_t>(utf16.size());
  return std::string(reinterpret_cast<const char*>(&n), 4) + utf16;
}

struct TFullServer {
  TFullServer() : Server("QuilClientJobStateNotifier", nullptr) {
    char folder[] = "/tmp/quil-bench-XXXXXX";
    if (!::mkdtemp(folder))
      throw std::runtime_error("mkdtemp");
    Folder = folder;
    ::setenv("QUIL_RUN", folder, 1);
    if (!Server.Start())
      throw std::runtime_error("no connector");
    for (int i = 0; i < quil::TPipeServer::SlotCount; ++i) {
      int connector = Connect("QuilClientJobStateNotifierConnector");
      std::string name = Str("B" + std::to_string(i));
      ::send(connector, name.data(), name.size(), 0);
      std::string length = ReceiveAll(connector, 4);
      std::int32_t n;
      std::memcpy(&n, length.data(), 4);
      std::string pipe = quil::Utf16LEToUtf8(ReceiveAll(connector, static_cast<std::size_t>(n)));
      Clients.push_back(Connect(pipe));
      ::close(connector);
    }
    // A connect can succeed before the server has accepted it, so the last slot is awaited before
    // anything is measured.
    while (!Server.IsClientConnected(quil::TPipeServer::SlotCount - 1))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TFullServer() {
    // The server stops before its clients close and its folder goes, so it does not have to deal
    // with 256 lost connections.
    Server.Stop();
    for (int c : Clients)
      ::close(c);
    // With an error code the removal reports a failure without throwing, which in a destructor
    // would end the process.
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  std::string Folder;
  quil::TPipeServer Server;
  std::vector<int> Clients;
};

// Counts the CPU time of all threads, the server's included; a sleeping thread adds nothing.
double ProcessCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_IdleCpuWith256Clients(benchmark::State& AState) {
  TFullServer full;
  double cpu = 0;
  for (auto _ : AState) {
    double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cpu += ProcessCpuSeconds() - before;
  }
  AState.counters["idle_cpu_s"] = cpu / static_cast<double>(AState.iterations());
}
BENCHMARK(BM_IdleCpuWith256Clients)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BroadcastTo256Clients(benchmark::State& AState) {
  TFullServer full;
  const std::string job = "{00000000-0000-0000-0000-000000000001}";
  // Eight bytes come before the text, then two for each of its 38 ASCII characters: 84 bytes.
  const std::size_t size = 8 + 2 * job.size();
  for (auto _ : AState) {
    full.Server.SendBroadCast(1, job);
    // Reading in turn still ends with the slowest client, as data for the others waits in their
    // sockets. It also empties each socket for the next round.
    for (int c : full.Clients)
      benchmark::DoNotOptimize(ReceiveAll(c, size));
  }
}
BENCHMARK(BM_BroadcastTo256Clients)->Unit(benchmark::kMicrosecond);

} // namespace
