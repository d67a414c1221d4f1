// A stream across a named pipe against the same bytes sent raw over a Unix socket pair in the
// same 64 KiB chunks. Each iteration times both and reports ours / baseline as "ratio"
// (near 1: the typed layer costs nothing worth naming). Run by hand:
// build/release/bench/system/bench_core_system

#include "bench/support/BenchSupport.h"

#include "core/osutils/Pipes.h"
#include "platform/rtl/Classes.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using quil::bench::Cost;

// The pipe folder of this run.
struct TEnvironment {
  quil::bench::TScratchFolder Folder{"pipe-bench"};
  // Refers into Folder, so it must stay declared after it; members are initialised in that order.
  const fs::path& Root = Folder.Path();
  TEnvironment() { setenv("QUIL_RUN", Root.c_str(), 1); }
};

void RawTransfer(std::size_t ASize) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
    throw std::runtime_error("socketpair");
  // Sending needs a thread of its own: a socket buffers only a limited amount, so one thread
  // sending 16 MiB before reading would block for good.
  std::thread writer([&] {
    std::vector<char> chunk(65536, 'x');
    for (std::size_t sent = 0; sent < ASize;) {
      std::size_t n = std::min(chunk.size(), ASize - sent);
      // send may take fewer bytes than offered, so the rest of the chunk is offered again.
      for (std::size_t done = 0; done < n;) {
        ssize_t w = ::send(fds[0], chunk.data() + done, n - done, MSG_NOSIGNAL);
        if (w <= 0)
          return;
        done += static_cast<std::size_t>(w);
      }
      sent += n;
    }
  });
  std::vector<char> buffer(65536);
  std::string received;
  received.reserve(ASize);
  // Counts bytes rather than waiting for the end of the stream, since fds[0] stays open until
  // after the join.
  while (received.size() < ASize) {
    ssize_t r = ::recv(fds[1], buffer.data(), buffer.size(), 0);
    if (r <= 0)
      break;
    received.append(buffer.data(), static_cast<std::size_t>(r));
  }
  writer.join();
  ::close(fds[0]);
  ::close(fds[1]);
  benchmark::DoNotOptimize(received);
}

// The host is set up before the client exists, and waiting and writing run on a second thread
// while this one connects and reads.
void PipeTransfer(std::size_t ASize) {
  quil::TNamedPipeHost host("Bench.Stream");
  if (!host.Setup())
    throw std::runtime_error("pipe setup");
  std::thread writer([&] {
    if (!host.WaitForConnection(5000))
      return;
    quil::TMemoryStream stream;
    stream.SetSize(static_cast<std::int64_t>(ASize));
    stream.SetPosition(0);
    (void)host.WriteStream(stream);
  });
  quil::TNamedPipeConnection client("Bench.Stream");
  quil::TMemoryStream received;
  if (client.Connect())
    client.ReadStream(received);
  // The writer uses host by reference, so it must finish before host is destroyed.
  writer.join();
  benchmark::DoNotOptimize(received.Memory());
}

void BM_PipeStream(benchmark::State& AState) {
  // Sets QUIL_RUN before the first pipe is made and outlives the loop.
  TEnvironment environment;
  const auto size = static_cast<std::size_t>(AState.range(0));
  quil::bench::TCost ours, baseline;
  for (auto _ : AState) {
    ours += Cost([&] { PipeTransfer(size); });
    baseline += Cost([&] { RawTransfer(size); });
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * size));
  quil::bench::ReportRatio(AState, "ratio", ours, baseline);
}
// 65536 bytes fill one chunk of the raw transfer, 16777216 fill 256.
BENCHMARK(BM_PipeStream)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace
