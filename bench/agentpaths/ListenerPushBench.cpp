// The agent-port listener with the job inbox answering a push, against a plain listener that
// reads the same command and answers 0 on one thread, with and without the preloader's hold on
// the receiver (the target is 3x); and the job inbox loaded and unloaded as
// the listener does for each command, against dlopen and dlclose of a plug-in that holds only
// the exports. The rounds alternate, so the machine's other load weighs on both alike; medians
// are printed with their ratio.

#include "bench/support/BenchSupport.h"

#include "platform/net/Tcp.h"
#include "receivers/listenerhub/ListenerHub.h"
#include "tests/receivers/FakeJobListProvider.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace {

using namespace quil;
using TClock = std::chrono::steady_clock;

// The client id is both the second line of the pushed message and the value written to
// ClientID.ini, and the server id is both the third line and the id of the entry in TServerList.
// Sharing the constants keeps the two ends in step.
constexpr const char* kClientId = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
constexpr const char* kServerId = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kInboxId = "{B700D6AD-059A-4047-B040-6472FD9158D0}";

class TServerList : public TCustomListProvider<TSrvConnInfo> {
public:
  TServerList() : TCustomListProvider(true) {
    auto& info = FItemList.Add(std::make_unique<TSrvConnInfo>());
    info.SetServer("127.0.0.1");
    info.SetServerId(kServerId);
  }

protected:
  // The one entry is made in the constructor, so a load has nothing to add.
  std::int32_t InternalLoadData() override { return 0; }
};

std::string Message() {
  const std::string payload = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<TPullRequest><Targets><option>aiAgentTask</option></Targets></TPullRequest>";
  std::string message = std::string(kInboxId) + "\r\n" + kClientId + "\r\n" + kServerId + "\r\n";
  // The length goes out as eight bytes, highest first. The payload here is 115 bytes, so seven
  // zero bytes are followed by 0x73.
  for (int shift = 56; shift >= 0; shift -= 8)
    message.push_back(static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
  return message + payload;
}

// The time covers the whole exchange, from making the socket to closing it. A push that fails at
// any step throws, so it never enters the samples as a short time.
double Push(int APort, const std::string& AMessage) {
  const auto start = TClock::now();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  // Each step runs only if the one before it succeeded, and a partial send counts as a failure.
  // MSG_NOSIGNAL turns a connection closed by the peer into an error here, where SIGPIPE would end
  // the process.
  bool done = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              ::send(fd, AMessage.data(), AMessage.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(AMessage.size());
  char answer[4];
  // MSG_WAITALL keeps waiting when the four bytes arrive in pieces; fewer than four means that the
  // connection ended or failed.
  done = done && ::recv(fd, answer, sizeof(answer), MSG_WAITALL) == 4;
  ::close(fd);
  if (!done)
    throw std::runtime_error("a push was not answered");
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// Reads three lines, the length and the payload; answers 0 and closes.
class TPlainListener {
public:
  // Port 0 lets the system choose a free port, which Port() then reports.
  TPlainListener() : FServer("127.0.0.1", 0, 16) {
    // Started in the constructor's body, when FServer and FStop already exist, as the loop uses
    // both from its first round.
    FThread = std::thread([this] {
      while (!FStop) {
        std::unique_ptr<TTcpConnection> client;
        try {
          client = FServer.Accept();
        } catch (const std::exception&) {
          continue;
        }
        if (!client)
          continue;
        try {
          // Only '\n' is counted, so the '\r' before it is passed over. Reading byte by byte stops
          // exactly behind the third line, with the length still unread.
          for (int lines = 0; lines < 3;)
            if (client->ReadByte() == '\n')
              ++lines;
          std::uint8_t size[8];
          client->ReadExact(size, sizeof(size));
          std::uint64_t length = 0;
          // Rebuilds the number from its highest byte down: bytes ending in 01 02 give 1 * 256 + 2
          // = 258.
          for (std::uint8_t b : size)
            length = length << 8 | b;
          std::string payload(length, '\0');
          client->ReadExact(payload.data(), payload.size());
          const char zero[4] = {};
          client->WriteAll(zero, sizeof(zero));
        } catch (const std::exception&) {
        }
      }
    });
  }
  ~TPlainListener() {
    // The flag is set before the interrupt, so that a thread coming out of Accept finds it and
    // leaves the loop. The join must come before the members go, as the thread still uses FServer
    // and a joinable std::thread ends the process when destroyed.
    FStop = true;
    FServer.Interrupt();
    FThread.join();
  }
  int Port() const { return FServer.GetPort(); }

private:
  TTcpServer FServer;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

void BM_ListenerPush(benchmark::State& AState) {
  quil::bench::TScratchFolder folder("listener-push-bench");
  const auto dir = folder.Path();
  std::filesystem::create_directories(dir / "Plugins/Receivers");
  std::filesystem::copy_file(QUIL_JOBINBOX_FILE, dir / "Plugins/Receivers/JobInbox.rcp");
  // AState.range(0): 1 when the receiver is held loaded before, as the agent's preloader holds it.
  void* preloaded = AState.range(0) != 0
                        ? ::dlopen((dir / "Plugins/Receivers/JobInbox.rcp").c_str(), RTLD_NOW | RTLD_LOCAL)
                        : nullptr;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the hub is made on the folder.
  std::ofstream(dir / "ClientID.ini") << "[ClientID]\nValue=" << kClientId << "\n";
  auto provider = std::make_shared<test::TFakeJobListProvider>();
  GlobalContainer().RegisterInstance<IJobListProviderOf<TScannerJobAction>>(provider);
  GlobalContainer().Build();
  TServerList servers;
  // Kept outside the block because the samples and both listeners are gone before the counters are
  // set.
  double hubMedian = 0, plainMedian = 0;
  {
    // The block ends the hub's life before the container is cleaned up and the preloaded handle is
    // closed.
    TListenerHub hub(dir);
    hub.Settings().Port = 0;
    hub.Settings().BindAddress = "127.0.0.1";
    hub.LoadPlugins(dir / "Plugins/Receivers");
    hub.GetReceiverFunctions().SetServerListProvider(&servers);
    hub.Start();
    TPlainListener plain;
    const std::string message = Message();
    std::vector<double> ours, floors;
    // One push that is not recorded, so that what the hub does only for its first command stays
    // out of the samples.
    Push(hub.GetPort(), message);
    for (auto _ : AState) {
      floors.push_back(Push(plain.Port(), message));
      ours.push_back(Push(hub.GetPort(), message));
    }
    hub.Stop();
    hubMedian = quil::bench::Median(ours);
    plainMedian = quil::bench::Median(floors);
  }
  GlobalContainer().Cleanup();
  if (preloaded)
    ::dlclose(preloaded);
  AState.counters["ms_listener"] = hubMedian * 1e3;
  AState.counters["ms_plain"] = plainMedian * 1e3;
  AState.counters["x_plain"] = hubMedian / plainMedian;
}
// Real time is what counts here: the pushing thread mostly waits for the listeners' threads, and
// its own CPU time would leave their work out.
BENCHMARK(BM_ListenerPush)->Arg(0)->Arg(1)->Iterations(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

using quil::bench::Median;
using quil::bench::Seconds;

// AState.range(0): 1 when the files are held loaded before, as the agent's preloader holds them.
void BM_ReceiverLoad(benchmark::State& AState) {
  quil::bench::TScratchFolder folder("receiver-load-bench");
  const auto dir = folder.Path() / "Plugins/Receivers";
  std::filesystem::create_directories(dir);
  const auto inbox = dir / "JobInbox.rcp", floor = dir / "FloorReceiver.rcp";
  std::filesystem::copy_file(QUIL_JOBINBOX_FILE, inbox);
  std::filesystem::copy_file(QUIL_FLOOR_RECEIVER_FILE, floor);
  TReceiverFunctions functions(folder.Path());
  std::vector<void*> held;
  if (AState.range(0) != 0)
    for (const auto& file : {inbox, floor}) {
      void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle)
        throw std::runtime_error("dlopen failed");
      // An open handle keeps the library mapped. The timed dlopen and dlclose then only raise and
      // lower its reference count, and the cost of mapping and relocating the file drops out of
      // the rounds with argument 1.
      held.push_back(handle);
    }
  std::vector<double> ours, raw, floors;
  const auto open = [](const std::filesystem::path& AFile) {
    void* handle = ::dlopen(AFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle || ::dlclose(handle) != 0)
      throw std::runtime_error("dlopen failed");
  };
  // Three figures per round: the bare floor file, the bare inbox file, and the inbox through
  // LoadReceiver and UnloadReceiver. The middle one tells the cost of the file itself from that of
  // the host.
  for (auto _ : AState) {
    floors.push_back(Seconds([&] { open(floor); }));
    raw.push_back(Seconds([&] { open(inbox); }));
    ours.push_back(Seconds([&] {
      TUlvexPlugin* plugin = functions.LoadReceiver(inbox.string());
      if (!plugin)
        throw std::runtime_error("the job inbox did not load");
      functions.UnloadReceiver(plugin);
    }));
  }
  for (void* handle : held)
    ::dlclose(handle);
  AState.counters["us_receiver"] = Median(ours) * 1e6;
  AState.counters["us_dlopen_receiver"] = Median(raw) * 1e6;
  AState.counters["us_dlopen_floor"] = Median(floors) * 1e6;
  // Measured against the floor file, not against the inbox's own dlopen. With medians of 300 us
  // for the receiver, 250 us for its bare dlopen and 100 us for the floor, this gives 3, and the
  // host's own share is about 50 us.
  AState.counters["x_floor"] = Median(ours) / Median(floors);
}
BENCHMARK(BM_ReceiverLoad)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
