// The installed agent's own paths against their floors, side by side in one run:
// - the start message of the last plug-in (the agent port starts listening) to "Ready.dat";
//   the target is 100 ms at most;
// - a pushed pull request answered, against the same command answered by a plain listener,
//   pair by pair; the target is 3x;
// - a pushed pull request to the start report of the job it brings, against a push to a
//   plain listener plus three whole TLS calls to the same stand-in server, the first making
//   the session and the others resuming it, as the agent's fetch, registration and start
//   report do with a server that is new each round; idle and with stress-ng loading every
//   core. The target is 2x the floor;
// - the start of the service to its first job-list fetch at the server, against the program's
//   own start (its libraries loaded, to the end of "--version") plus two lean calls to the same
//   server, the second resumed; the target is 2x. Its run folder is on a memory file system,
//   as the installed agent's "/run" is.
// Needs root (the launcher installs the agent as a service). Run by hand:
// build/release/bench/agentpaths/bench_agentpaths
//   QUIL_BENCH_ROUNDS: rounds per figure (default 5); QUIL_BENCH_PUSHES: pairs of pushes (300).

#include "bench/support/BenchSupport.h"
#include "bench/support/LeanTlsClient.h"

#include "tests/platform/net/Peers.h"
#include "tests/system/SystemFixture.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

namespace fs = std::filesystem;
using quil::test::json;
using quil::test::TAgentSystem;
using TClock = std::chrono::steady_clock;

constexpr const char* kJobInbox = "{B700D6AD-059A-4047-B040-6472FD9158D0}";

int Rounds() {
  const char* text = std::getenv("QUIL_BENCH_ROUNDS");
  return text != nullptr ? std::max(1, std::atoi(text)) : 5;
}

double Since(TClock::time_point AStart) {
  return std::chrono::duration<double>(TClock::now() - AStart).count();
}

using quil::bench::Median;

// The private folders a test main would give: the agent's run, data and registry stay inside.
struct TEnvironment {
  quil::bench::TScratchFolder Folder{"agentpaths-bench"};
  TEnvironment() {
    const fs::path& root = Folder.Path();
    for (const char* sub : {"run", "data", "tmp"})
      fs::create_directories(root / sub);
    setenv("QUIL_TEST_ROOT", root.c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("QUIL_RUN", (root / "run").c_str(), 1);
    setenv("QUIL_DATA", (root / "data").c_str(), 1);
    setenv("QUIL_REGISTRY", (root / "data" / "registry.db").c_str(), 1);
    setenv("QUIL_NFT", "/nonexistent/nft", 1);
    unsetenv("GLIBC_TUNABLES");
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
  }
};

// An installed agent keeps its status and lock files in "/run", a memory file system; a run
// folder there makes their writes cost what they cost in place, not a flush of this disk.
struct TMemoryRunFolder {
  fs::path Path;
  TMemoryRunFolder() {
    std::string folder = "/dev/shm/agentpaths-run-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
      return; // the run folder stays where the environment put it
    Path = folder;
    setenv("QUIL_RUN", folder.c_str(), 1);
  }
  ~TMemoryRunFolder() {
    std::error_code ignored;
    if (!Path.empty())
      fs::remove_all(Path, ignored);
  }
};

bool WaitClosely(const std::function<bool()>& AReady, double ASeconds = 120) {
  const auto start = TClock::now();
  while (Since(start) < ASeconds) {
    if (AReady())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return AReady();
}

int ConnectLoopback(int APort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
  }
  if (fd >= 0)
    ::close(fd);
  return -1;
}

bool PortListens(int APort) {
  const int fd = ConnectLoopback(APort);
  if (fd < 0)
    return false;
  ::close(fd);
  return true;
}

std::string PullRequestMessage(const std::string& AClientId) {
  const std::string payload = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<TPullRequest><Targets><option>aiAgentTask</option></Targets></TPullRequest>";
  std::string message = std::string(kJobInbox) + "\r\n" + AClientId + "\r\n" + quil::test::kSystemServerId + "\r\n";
  for (int shift = 56; shift >= 0; shift -= 8)
    message.push_back(static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
  return message + payload;
}

// Sends the command and waits for the 4-byte answer.
bool Push(int APort, const std::string& AMessage) {
  const int fd = ConnectLoopback(APort);
  bool done =
      fd >= 0 && ::send(fd, AMessage.data(), AMessage.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(AMessage.size());
  char answer[4];
  done = done && ::recv(fd, answer, sizeof(answer), MSG_WAITALL) == 4;
  if (fd >= 0)
    ::close(fd);
  return done;
}

// The floor of a listener: reads the whole command, answers 0 and closes.
class TPlainListener {
public:
  TPlainListener() {
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(FSocket, 16) != 0 || ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no plain listener");
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TPlainListener() {
    FStop = true;
    ::shutdown(FSocket, SHUT_RDWR);
    FThread.join();
    ::close(FSocket);
  }
  int Port() const { return FPort; }

private:
  void Serve() {
    while (!FStop) {
      const int client = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        continue;
      std::string got;
      char buffer[4096];
      for (;;) {
        // Three lines, the length, then that many bytes.
        std::size_t lines = 0, at = 0;
        for (; at < got.size() && lines < 3; ++at)
          if (got[at] == '\n')
            ++lines;
        if (lines == 3 && got.size() >= at + 8) {
          std::uint64_t length = 0;
          for (int i = 0; i < 8; ++i)
            length = length << 8 | static_cast<unsigned char>(got[at + i]);
          if (got.size() >= at + 8 + length)
            break;
        }
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0)
          break;
        got.append(buffer, static_cast<std::size_t>(n));
      }
      const char zero[4] = {};
      ::send(client, zero, sizeof(zero), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int FSocket = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// The request of a minimal call: one record of one text field.
std::string MinimalRequest() {
  const std::string text = "ping";
  std::string request = "CALLCOMMANDSTREAM \x7f\x12\x14";
  const auto be32 = [&request](std::uint32_t AValue) {
    for (int shift = 24; shift >= 0; shift -= 8)
      request.push_back(static_cast<char>(AValue >> shift & 0xFF));
  };
  be32(1);
  be32(1);
  be32(0);
  for (int shift = 56; shift >= 0; shift -= 8)
    request.push_back(static_cast<char>(static_cast<std::uint64_t>(text.size()) >> shift & 0xFF));
  return request + text;
}

// stress-ng on every core for as long as it lives.
class TCpuLoad {
public:
  TCpuLoad() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    FProcess = std::make_unique<quil::test::TPeerProcess>(
        std::vector<std::string>{"stress-ng", "--cpu", std::to_string(cores), "--timeout", "3600", "--quiet"});
    // Its workers are running once they take the cores.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }

private:
  std::unique_ptr<quil::test::TPeerProcess> FProcess;
};

// The server may be writing its log's last line: a half line is read again on the next try.
bool Reached(const TAgentSystem& AAgent, const std::string& AJobId, const std::string& AState) {
  try {
    return AAgent.JobReached(AJobId, AState);
  } catch (const json::exception&) {
    return false;
  }
}

std::size_t CallCount(const TAgentSystem& AAgent, const std::string& AFamily) {
  try {
    return AAgent.Calls(AFamily).size();
  } catch (const json::exception&) {
    return 0;
  }
}

// True once the agent has made no call to the server for a while.
bool WaitForQuiet(const TAgentSystem& AAgent) {
  constexpr double kQuiet = 0.3;
  // The server's log grows by one line a call; a line may be half written, so none is parsed.
  const auto size = [&] {
    std::error_code error;
    return fs::file_size(AAgent.FServerDir.Path() / "requests.log", error);
  };
  const auto start = TClock::now();
  std::uintmax_t seen = size();
  auto last = TClock::now();
  while (Since(start) < 60) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (const std::uintmax_t now = size(); now != seen) {
      seen = now;
      last = TClock::now();
    } else if (Since(last) >= kQuiet) {
      return true;
    }
  }
  return false;
}

// Polls the server's log closely and reads it only when it grew, handing over when it saw it grow:
// a read every millisecond would put the parse of the whole log, and up to a millisecond's
// sleep, between a call and its sighting.
bool WatchLog(const TAgentSystem& AAgent, TClock::time_point AStart, const std::function<bool(double)>& AOnGrowth,
              double ASeconds) {
  const fs::path path = AAgent.FServerDir.Path() / "requests.log";
  std::uintmax_t seen = static_cast<std::uintmax_t>(-1);
  while (Since(AStart) < ASeconds) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size != seen) {
      seen = size;
      if (AOnGrowth(Since(AStart)))
        return true;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  return AOnGrowth(Since(AStart));
}

struct TInstalledAgent {
  TAgentSystem Agent{QUIL_STAGE_DIR};
  std::string Why;
  TInstalledAgent() {
    // QUIL_BENCH_LOG=1: the agent logs, and a failed round prints its log.
    if (std::getenv("QUIL_BENCH_LOG") != nullptr)
      Agent.EnableLogging();
    if ((Why = Agent.Stage()).empty()) {
      Agent.StartServer({{"calcjobs", {{"jobs", json::array()}}}});
      Why = Agent.InstallAndWaitUntilRunning();
    }
  }
};

// Start of the service to "Ready.dat", and the moment its one manager plug-in got the start
// message (the agent port listens) to "Ready.dat".
void BM_ReadyAfterLastStartMessage(benchmark::State& AState) {
  if (::geteuid() != 0) {
    AState.SkipWithError("needs root: the launcher installs the agent as a service");
    return;
  }
  static TEnvironment environment;
  for (auto _ : AState) {
    TInstalledAgent installed;
    if (!installed.Why.empty()) {
      AState.SkipWithError(installed.Why.c_str());
      return;
    }
    TAgentSystem& agent = installed.Agent;
    std::vector<double> startToReady, lastStartToReady;
    for (int round = 0; round < Rounds(); ++round) {
      agent.Launcher({"/TERMINATE"});
      WaitClosely([&] { return !PortListens(agent.FAgentPort); }, 30);
      const auto start = TClock::now();
      if (!TAgentSystem::StartAgent()) {
        AState.SkipWithError("the agent did not start again");
        return;
      }
      double listening = -1, ready = -1;
      WaitClosely([&] {
        if (listening < 0 && PortListens(agent.FAgentPort))
          listening = Since(start);
        if (ready < 0 && fs::exists(agent.FAgentDir / "Ready.dat"))
          ready = Since(start);
        return listening >= 0 && ready >= 0;
      });
      if (listening < 0 || ready < 0) {
        AState.SkipWithError("the agent did not get ready");
        return;
      }
      startToReady.push_back(ready);
      lastStartToReady.push_back(std::max(0.0, ready - listening));
    }
    agent.Launcher({"/TERMINATE"});
    AState.counters["start_to_ready_ms"] = Median(startToReady) * 1e3;
    AState.counters["last_start_to_ready_ms"] = Median(lastStartToReady) * 1e3;
    AState.counters["last_start_to_ready_target_ms"] = 100;
  }
}
BENCHMARK(BM_ReadyAfterLastStartMessage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Start of the service to the server's sight of its first job-list fetch, each round against the
// floor measured just before it: the program started to the end of "--version", then one whole
// TLS call and one resumed to the same server.
void BM_StartToFirstJobFetched(benchmark::State& AState) {
  if (::geteuid() != 0) {
    AState.SkipWithError("needs root: the launcher installs the agent as a service");
    return;
  }
  static TEnvironment environment;
  static TMemoryRunFolder run;
  for (auto _ : AState) {
    TInstalledAgent installed;
    if (!installed.Why.empty()) {
      AState.SkipWithError(installed.Why.c_str());
      return;
    }
    TAgentSystem& agent = installed.Agent;
    std::vector<double> ours, floors, ratios;
    for (int round = 0; round < Rounds(); ++round) {
      agent.Launcher({"/TERMINATE"});
      WaitClosely([&] { return !PortListens(agent.FAgentPort); }, 30);
      const auto floorStart = TClock::now();
      const auto version = quil::platform::RunTool({(agent.FAgentDir / "QuilClientService").string(), "--version"});
      quil::bench::TLeanTlsClient caller(agent.FServer->CAFile(), quil::test::kAgentCipherList);
      const std::string request = MinimalRequest();
      const bool called = caller.Call(agent.FServer->Port(), &request) &&
                          caller.Call(agent.FServer->Port(), &request) && caller.Resumed();
      const double floor = Since(floorStart);
      if (version.ExitCode != 0 || !called) {
        const std::string why = version.ExitCode != 0 ? "the program's start failed: " + version.Output + version.Errors
                                                      : "the floor's calls failed or did not resume";
        AState.SkipWithError(why.c_str());
        return;
      }
      const std::size_t fetches = CallCount(agent, "calcjobs");
      const auto start = TClock::now();
      double fetched = -1;
      if (!TAgentSystem::StartAgent() || !WatchLog(
                                             agent, start,
                                             [&](double ASeen) {
                                               fetched = ASeen;
                                               return CallCount(agent, "calcjobs") > fetches;
                                             },
                                             60)) {
        AState.SkipWithError("the agent fetched no job list after its start");
        return;
      }
      ours.push_back(fetched);
      floors.push_back(floor);
      ratios.push_back(fetched / floor);
      WaitForQuiet(agent);
    }
    agent.Launcher({"/TERMINATE"});
    AState.counters["start_to_first_fetch_ms"] = Median(ours) * 1e3;
    AState.counters["floor_ms"] = Median(floors) * 1e3;
    AState.counters["x_floor"] = Median(ratios);
    AState.counters["x_floor_target"] = 2;
  }
}
BENCHMARK(BM_StartToFirstJobFetched)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A pushed pull request answered by the installed agent against the same command answered by a
// plain listener, pair by pair; the median of the pair ratios is the figure, with its spread.
// QUIL_BENCH_PUSHES: pairs (default 300). The target is 3x the plain listener.
void BM_PushAnswered(benchmark::State& AState) {
  if (::geteuid() != 0) {
    AState.SkipWithError("needs root: the launcher installs the agent as a service");
    return;
  }
  static TEnvironment environment;
  const char* text = std::getenv("QUIL_BENCH_PUSHES");
  const int pushes = text != nullptr ? std::max(1, std::atoi(text)) : 300;
  for (auto _ : AState) {
    TInstalledAgent installed;
    if (!installed.Why.empty()) {
      AState.SkipWithError(installed.Why.c_str());
      return;
    }
    TAgentSystem& agent = installed.Agent;
    WaitClosely([&] { return !agent.Calls("calcjobs").empty(); });
    WaitForQuiet(agent);
    TPlainListener plain;
    const std::string message = PullRequestMessage(agent.ClientId());
    std::vector<double> ours, floors, ratios;
    for (int i = 0; i < pushes; ++i) {
      auto start = TClock::now();
      bool done = Push(plain.Port(), message);
      const double floor = Since(start);
      start = TClock::now();
      done = done && Push(agent.FAgentPort, message);
      const double answer = Since(start);
      if (!done) {
        AState.SkipWithError("a push was not answered");
        return;
      }
      floors.push_back(floor);
      ours.push_back(answer);
      ratios.push_back(answer / floor);
      // Each push wakes a pass that fetches from the server: the next pair waits for its end.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    agent.Launcher({"/TERMINATE"});
    AState.counters["push_answer_ms"] = Median(ours) * 1e3;
    AState.counters["plain_ms"] = Median(floors) * 1e3;
    std::sort(ratios.begin(), ratios.end());
    AState.counters["x_plain"] = Median(ratios);
    AState.counters["x_plain_p25"] = ratios[ratios.size() / 4];
    AState.counters["x_plain_p75"] = ratios[ratios.size() * 3 / 4];
    AState.counters["x_plain_target"] = 3;
  }
}
BENCHMARK(BM_PushAnswered)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Push to the job's start report, each round against the floor measured just before it.
void PushToStartReport(benchmark::State& AState, bool ALoaded) {
  if (::geteuid() != 0) {
    AState.SkipWithError("needs root: the launcher installs the agent as a service");
    return;
  }
  static TEnvironment environment;
  for (auto _ : AState) {
    TInstalledAgent installed;
    if (!installed.Why.empty()) {
      AState.SkipWithError(installed.Why.c_str());
      return;
    }
    TAgentSystem& agent = installed.Agent;
    WaitClosely([&] { return !agent.Calls("calcjobs").empty(); });
    WaitForQuiet(agent);
    TPlainListener plain;
    std::unique_ptr<TCpuLoad> load;
    if (ALoaded)
      load = std::make_unique<TCpuLoad>();
    std::vector<double> ours, floors, pushes, answers, fetchSeen, registrationSeen;
    const std::string message = PullRequestMessage(agent.ClientId());
    auto lastPush = TClock::now();
    for (int round = 0; round < Rounds(); ++round) {
      // The job's start registers the agent, at most once a second: every round registers.
      std::this_thread::sleep_until(lastPush + std::chrono::milliseconds(1200));
      char jobId[64];
      std::snprintf(jobId, sizeof(jobId), "{6A1F0C52-93D4-4E7B-8C21-5B9E0D4A7F%02d}", round);
      const json job = {{"id", jobId},
                        {"name", "Settings watch"},
                        {"manual", true},
                        {"content_id", "{EE727092-AD9C-42F3-B73D-053CAD48C72B}"},
                        {"exec_id", "{0E1D2C3B-4A59-4687-9A8B-7C6D5E4F3A21}"}};
      agent.ServeAgain(
          {{"calcjobs", {{"answers", json::array({{{"jobs", json::array({job})}}, {{"jobs", json::array()}}})}}}});
      const std::string request = MinimalRequest();
      // The server is a new process: its first call, slower than the rest, is neither side's.
      if (!quil::bench::TLeanTlsClient(agent.FServer->CAFile(), quil::test::kAgentCipherList)
               .Call(agent.FServer->Port(), &request)) {
        AState.SkipWithError("the server did not answer");
        return;
      }
      // As the agent's: the fetch makes the session with the new server, the registration and
      // the start report resume it.
      quil::bench::TLeanTlsClient caller(agent.FServer->CAFile(), quil::test::kAgentCipherList);
      const auto floorStart = TClock::now();
      bool floorDone = Push(plain.Port(), message);
      const double push = Since(floorStart);
      for (int call = 0; call < 3 && floorDone; ++call)
        floorDone = caller.Call(agent.FServer->Port(), &request) && caller.Resumed() == (call > 0);
      const double floor = Since(floorStart);
      if (!floorDone) {
        AState.SkipWithError("the floor's calls failed or did not resume their session");
        return;
      }
      // Where the time goes: when the server has read the fetch and the registration.
      const std::size_t fetches = CallCount(agent, "calcjobs"), registrations = CallCount(agent, "registration");
      double fetched = -1, registered = -1;
      const auto start = lastPush = TClock::now();
      const bool answered = Push(agent.FAgentPort, message);
      answers.push_back(Since(start));
      double started = -1;
      if (!answered || !WatchLog(
                           agent, start,
                           [&](double ASeen) {
                             if (fetched < 0 && CallCount(agent, "calcjobs") > fetches)
                               fetched = ASeen;
                             if (registered < 0 && CallCount(agent, "registration") > registrations)
                               registered = ASeen;
                             started = ASeen;
                             return Reached(agent, jobId, "esStarted");
                           },
                           60)) {
        if (std::getenv("QUIL_BENCH_LOG") != nullptr)
          std::fprintf(stderr, "%s\n", agent.Log().c_str());
        AState.SkipWithError("a pushed job did not start");
        return;
      }
      ours.push_back(started);
      fetchSeen.push_back(fetched);
      registrationSeen.push_back(registered);
      floors.push_back(floor);
      pushes.push_back(push);
      // The next round restarts the server: the job's end report and the pass after it go
      // first, or their retries would hold up the next round's calls.
      if (!WaitClosely([&] { return Reached(agent, jobId, "esFinished"); }, 60) || !WaitForQuiet(agent)) {
        AState.SkipWithError("a pushed job did not end");
        return;
      }
    }
    load.reset();
    agent.Launcher({"/TERMINATE"});
    AState.counters["push_to_start_report_ms"] = Median(ours) * 1e3;
    AState.counters["floor_ms"] = Median(floors) * 1e3;
    AState.counters["floor_push_ms"] = Median(pushes) * 1e3;
    // The agent's answer to the push against the plain listener's.
    AState.counters["push_answer_ms"] = Median(answers) * 1e3;
    AState.counters["x_plain_push"] = Median(answers) / Median(pushes);
    AState.counters["fetch_seen_ms"] = Median(fetchSeen) * 1e3;
    AState.counters["registration_seen_ms"] = Median(registrationSeen) * 1e3;
    // Each round against the floor measured just before it, so that the machine's drift cancels.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i)
      ratios.push_back(ours[i] / floors[i]);
    AState.counters["x_floor"] = Median(ratios);
    AState.counters["x_floor_target"] = 2;
  }
}

void BM_PushToStartReport(benchmark::State& AState) {
  PushToStartReport(AState, false);
}
void BM_PushToStartReportUnderCpuLoad(benchmark::State& AState) {
  PushToStartReport(AState, true);
}
BENCHMARK(BM_PushToStartReport)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PushToStartReportUnderCpuLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
