// The whole agent as installed by the launcher into a temporary root, against the stand-in
// server: start-up to "running", an idle minute (CPU time and resident memory of the agent's
// process) and the time from a pushed pull request to the start of the job it brings. The
// measured values are printed beside their targets. Needs root. Run by hand:
// build/release/bench/system/bench_system_agent

#include "bench/support/BenchSupport.h"

#include "tests/system/SystemFixture.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using quil::test::json;
using quil::test::TAgentSystem;

constexpr double kIdleSeconds = 60;
constexpr double kIdleCpuTargetPercent = 0.1;
constexpr double kResidentTargetMB = 20;
constexpr int kRounds = 3;
constexpr const char* kJobInbox = "{B700D6AD-059A-4047-B040-6472FD9158D0}";

// The private folders a test main would give: the agent's run, data and registry stay inside.
struct TEnvironment {
  quil::bench::TScratchFolder Folder{"agent-bench"};
  TEnvironment() {
    const fs::path& root = Folder.Path();
    for (const char* sub : {"run", "data", "tmp"})
      fs::create_directories(root / sub);
    setenv("QUIL_TEST_ROOT", root.c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("QUIL_RUN", (root / "run").c_str(), 1);
    setenv("QUIL_DATA", (root / "data").c_str(), 1);
    setenv("QUIL_REGISTRY", (root / "data" / "registry.db").c_str(), 1);
    // No host firewall table may be touched.
    setenv("QUIL_NFT", "/nonexistent/nft", 1);
    // The agent runs with the heap settings and trusted certificates a machine's service gets,
    // not the benchmark's shell's.
    unsetenv("GLIBC_TUNABLES");
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
  }
};

double Since(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

// Polls finely (the measured times are around a second) with a generous bound.
bool WaitClosely(const std::function<bool()>& AReady) {
  const auto start = std::chrono::steady_clock::now();
  while (Since(start) < 240) {
    if (AReady())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return AReady();
}

// CPU seconds (all threads) and resident bytes of a process, from /proc.
struct TProcessUse {
  double CpuSeconds = -1;
  double ResidentBytes = -1;
};
TProcessUse ProcessUse(std::uint32_t APid) {
  TProcessUse use;
  std::ifstream stat("/proc/" + std::to_string(APid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos)
    return use;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14)
      utime = std::stod(field);
    if (number == 15)
      stime = std::stod(field);
  }
  use.CpuSeconds = (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(APid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      use.ResidentBytes = std::stod(line.substr(6)) * 1024;
  return use;
}

// The pull request as the server pushes it: three lines, the payload's length, the payload.
bool PushPullRequest(int APort, const std::string& AClientId) {
  const std::string payload = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<TPullRequest><Targets><option>aiAgentTask</option></Targets></TPullRequest>";
  std::string message = std::string(kJobInbox) + "\r\n" + AClientId + "\r\n" + quil::test::kSystemServerId + "\r\n";
  for (int shift = 56; shift >= 0; shift -= 8)
    message.push_back(static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
  message += payload;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
  char answer[4];
  sent = sent && ::recv(fd, answer, sizeof(answer), MSG_WAITALL) == 4;
  if (fd >= 0)
    ::close(fd);
  return sent;
}

void BM_Agent(benchmark::State& AState) {
  if (::geteuid() != 0) {
    AState.SkipWithError("needs root: the launcher installs the agent as a service");
    return;
  }
  static TEnvironment environment;
  for (auto _ : AState) {
    TAgentSystem agent(QUIL_STAGE_DIR);
    if (const std::string why = agent.Stage(); !why.empty()) {
      AState.SkipWithError(why.c_str());
      return;
    }
    agent.StartServer({{"calcjobs", {{"jobs", json::array()}}}});
    if (const std::string why = agent.InstallAndWaitUntilRunning(); !why.empty()) {
      AState.SkipWithError(why.c_str());
      return;
    }

    // Start-up to running: the service started again until it reports running and ready.
    double startUp = 1e30;
    for (int round = 0; round < kRounds; ++round) {
      agent.Launcher({"/TERMINATE"});
      const auto start = std::chrono::steady_clock::now();
      if (!TAgentSystem::StartAgent() ||
          !WaitClosely([&] { return TAgentSystem::IsRunning() && fs::exists(agent.FAgentDir / "Ready.dat"); })) {
        AState.SkipWithError("the agent did not start again");
        return;
      }
      startUp = std::min(startUp, Since(start));
    }

    // Idle: once its first fetch is done, the agent left alone for a minute.
    WaitClosely([&] { return !agent.Calls("calcjobs").empty(); });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const std::uint32_t pid = quil::test::AgentStatus().ProcessId;
    const TProcessUse before = ProcessUse(pid);
    const auto idleStart = std::chrono::steady_clock::now();
    double peakResident = before.ResidentBytes;
    while (Since(idleStart) < kIdleSeconds) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      peakResident = std::max(peakResident, ProcessUse(pid).ResidentBytes);
    }
    const TProcessUse after = ProcessUse(pid);
    const double idleCpuPercent = (after.CpuSeconds - before.CpuSeconds) / Since(idleStart) * 100;

    // Push to job start: each round a server that brings one manual job on the next fetch.
    double pushToStart = 1e30;
    for (int round = 0; round < kRounds; ++round) {
      char jobId[64];
      std::snprintf(jobId, sizeof(jobId), "{6A1F0C52-93D4-4E7B-8C21-5B9E0D4A7F%02d}", round);
      const json job = {{"id", jobId},
                        {"name", "Settings watch"},
                        {"manual", true},
                        {"content_id", "{EE727092-AD9C-42F3-B73D-053CAD48C72B}"},
                        {"exec_id", "{0E1D2C3B-4A59-4687-9A8B-7C6D5E4F3A21}"}};
      agent.StartServer(
          {{"calcjobs", {{"answers", json::array({{{"jobs", json::array({job})}}, {{"jobs", json::array()}}})}}}},
          {"--port", std::to_string(agent.FServer->Port())});
      const auto start = std::chrono::steady_clock::now();
      if (!PushPullRequest(agent.FAgentPort, agent.ClientId()) ||
          !WaitClosely([&] { return !agent.JobStates(jobId).empty(); })) {
        AState.SkipWithError("a pushed job did not start");
        return;
      }
      pushToStart = std::min(pushToStart, Since(start));
    }
    agent.Launcher({"/TERMINATE"});

    AState.counters["startup_s"] = startUp;
    AState.counters["idle_cpu_percent"] = idleCpuPercent;
    AState.counters["idle_cpu_target_percent"] = kIdleCpuTargetPercent;
    AState.counters["resident_MB"] = peakResident / (1024 * 1024);
    AState.counters["resident_target_MB"] = kResidentTargetMB;
    AState.counters["push_to_start_s"] = pushToStart;
    char line[256];
    std::snprintf(line, sizeof(line), "idle CPU %.3f %% (target < %.1f %%), resident %.1f MB (target < %.0f MB)%s",
                  idleCpuPercent, kIdleCpuTargetPercent, peakResident / (1024 * 1024), kResidentTargetMB,
                  idleCpuPercent < kIdleCpuTargetPercent && peakResident < kResidentTargetMB * 1024 * 1024
                      ? ""
                      : "  OVER TARGET");
    AState.SetLabel(line);
  }
}
BENCHMARK(BM_Agent)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
