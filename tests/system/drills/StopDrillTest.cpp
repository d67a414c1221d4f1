// The stop drill: the staged agent program, told to stop by SIGTERM at many moments of its
// start-up and of its shutdown, ends within 5 s while its server is away (refused, unreachable
// or behind a name server that never answers) and within 45 s against a server that accepts and
// never speaks. The bounds are limits on a stop, not measures of speed; the stop times are
// printed as figures.

#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/windows/Registry.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/service/communication/HostileServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quil {
namespace {

using test::FileText;
using test::json;
using namespace std::chrono_literals;

constexpr const char* kSilentName = "server.quil-drill.test";
// Routed in the agent's namespace, where every packet to it is dropped.
constexpr const char* kUnreachable = "10.97.0.2";

// Runs a command of the namespace's set-up; false when it failed.
bool Run(const std::vector<std::string>& AArgs) {
  auto child = platform::StartProcess(AArgs);
  return child.Started() && child.Wait() == 0;
}

// The agent in network and mount namespaces of its own: loopback, a route to kUnreachable whose
// packets a filter rule drops, and a name server on 127.0.0.1 that reads queries and never
// answers (its socket stays open in the agent). Then the agent program itself, in this process.
QUIL_CHILD_MAIN(AgentInSilentNetwork) {
  if (AArgs.size() != 2 || ::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return 90;
  if (!Run({"/usr/sbin/ip", "link", "set", "lo", "up"}) ||
      !Run({"/usr/sbin/ip", "route", "add", "10.97.0.0/24", "dev", "lo"}) ||
      !Run({"/usr/sbin/nft", "add table inet drill; add chain inet drill out { type filter hook output priority 0; };"
                             " add rule inet drill out ip daddr 10.97.0.2 drop"}))
    return 91;
  const int server = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return 92;
  if (::mount(AArgs[1].c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
    return 93;
  ::execl(AArgs[0].c_str(), AArgs[0].c_str(), static_cast<char*>(nullptr));
  return 94;
}

// Queries waiting at the silent name server of the agent's namespace (its socket on port 53).
bool QueryWaiting(int APid) {
  std::ifstream table(fmt::format("/proc/{}/net/udp", APid));
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    if (local.ends_with(":0035") && queues.substr(queues.find(':') + 1) != "00000000")
      return true;
  }
  return false;
}

class StopDrill : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: the agent runs as root, and in namespaces of its own";
    test::ClearAgentRegistry();
    std::ofstream(FRoot / "resolv.conf") << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
  }
  void TearDown() override {
    if (!FFigures.empty())
      std::cout << "[ figures  ] stop times: " << FFigures << "\n";
  }

  // The built agent in a folder of the test's own, its one server AServer:APort.
  std::filesystem::path Stage(const std::string& AServer, int APort, const std::string& ACAFile = "") {
    const auto agent = FRoot / "agent";
    if (!std::filesystem::exists(agent))
      std::filesystem::copy(QUIL_STAGE_DIR, agent, std::filesystem::copy_options::recursive);
    std::ofstream(agent / "ClientID.ini") << "[ClientID]\nValue=" << test::kClientId << "\n";
    std::ofstream(agent / "Client.ini") << "[Servers]\nMax=0\n[SERVER|0]\nServername=" << AServer
                                        << "\nServerPort=" << APort << "\n";
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", ACAFile);
    return agent;
  }

  platform::TChildProcess Start(const std::filesystem::path& AAgent, bool AInSilentNetwork = false) {
    std::filesystem::remove(platform::RunDir() / "QuilClient.status");
    const std::string program = (AAgent / "QuilClientService").string();
    if (!AInSilentNetwork)
      return platform::StartProcess({program});
    return platform::StartProcess({std::filesystem::read_symlink("/proc/self/exe").string(), "--quil-child",
                                   "AgentInSilentNetwork", program, (FRoot / "resolv.conf").string()});
  }

  std::string State() const {
    const std::string status = FileText(platform::RunDir() / "QuilClient.status");
    const auto at = status.find("State=");
    return at == std::string::npos ? "none" : status.substr(at + 6, status.find('\n', at) - at - 6);
  }

  // Polls what the process shows on the outside; the bound only ends a broken run.
  template <typename F>
  static bool Eventually(F ACondition) {
    for (int i = 0; i < 2400; ++i) {
      if (ACondition())
        return true;
      std::this_thread::sleep_for(25ms);
    }
    return ACondition();
  }

  // SIGTERM now, and ASecond more after the first each; the exit code if the process ended
  // within ABound of the first, else none (and it is killed).
  std::optional<int> StopWithin(platform::TChildProcess& AChild, std::chrono::seconds ABound,
                                const std::string& AMoment, std::vector<std::chrono::milliseconds> ASecond = {}) {
    const std::string state = State();
    const auto started = std::chrono::steady_clock::now();
    if (!AChild.Terminate())
      return std::nullopt;
    std::optional<int> code;
    for (const auto after : ASecond) {
      code = AChild.WaitFor(std::max(0ms, after - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - started)));
      if (code)
        break;
      // A second signal to a process that ended meanwhile has nobody to reach.
      (void)AChild.Terminate();
    }
    if (!code)
      code = AChild.WaitFor(
          std::chrono::duration_cast<std::chrono::milliseconds>(ABound - (std::chrono::steady_clock::now() - started)));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    FFigures += fmt::format("{}{} ({}) {} ms", FFigures.empty() ? "" : "; ", AMoment, state, took.count());
    if (!code) {
      (void)AChild.Terminate(true);
      AChild.Wait();
    }
    return code;
  }

  test::TempDir FRoot;
  test::TempDir FServerDir;
  std::string FFigures;
};

// A clean stop: the exit code 0 and the status file at "stopped". A SIGTERM before the program
// has set up its signals ends it as the signal does.
void ExpectStoppedCleanly(const std::optional<int>& ACode, const std::string& AStatus, const std::string& AMoment) {
  ASSERT_TRUE(ACode.has_value()) << AMoment << ": still running at the bound";
  if (*ACode == 128 + SIGTERM)
    return;
  EXPECT_EQ(0, *ACode) << AMoment;
  EXPECT_NE(std::string::npos, AStatus.find("State=stopped")) << AMoment << ": " << AStatus;
}

TEST_F(StopDrill, WithTheServerRefusingASigtermAtAnyMomentOfTheStartUpEndsTheAgentWithin5s) {
  for (const auto at : {0ms, 20ms, 60ms, 150ms, 300ms, 600ms, 1000ms, 1700ms, 2500ms, 4000ms, 7000ms, 12000ms}) {
    const std::string moment = fmt::format("refused, {} ms after start", at.count());
    SCOPED_TRACE(moment);
    auto child = Start(Stage("127.0.0.1", test::DeadPort()));
    ASSERT_TRUE(child.Started());
    std::this_thread::sleep_for(at);
    const auto code = StopWithin(child, 5s, moment);
    ExpectStoppedCleanly(code, FileText(platform::RunDir() / "QuilClient.status"), moment);
  }
}

// A second and third SIGTERM while the agent stops (its shutdown registration among it) do
// not hold it up.
TEST_F(StopDrill, WithTheServerRefusingMoreSigtermsDuringTheShutdownEndTheAgentWithin5sOfTheFirst) {
  for (const auto again : {0ms, 30ms, 150ms, 600ms, 2000ms}) {
    const std::string moment = fmt::format("refused, running, again after {} ms", again.count());
    SCOPED_TRACE(moment);
    auto child = Start(Stage("127.0.0.1", test::DeadPort()));
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(Eventually([&] { return State() == "running"; }));
    std::this_thread::sleep_for(1500ms);
    const auto code = StopWithin(child, 5s, moment, {again, again + 200ms});
    ExpectStoppedCleanly(code, FileText(platform::RunDir() / "QuilClient.status"), moment);
  }
}

// Connects that no one answers and names no one resolves: the stop ends the wait for them.
TEST_F(StopDrill, WithTheServerUnreachableOrItsNameUnresolvedASigtermEndsTheAgentWithin5s) {
  struct TCase {
    const char* Server;
    std::chrono::milliseconds At;
    bool AtQuery;
  } cases[] = {
      {kUnreachable, 300ms, false}, {kUnreachable, 2500ms, false}, {kUnreachable, 9000ms, false},
      {kSilentName, 0ms, true},     {kSilentName, 1000ms, true},   {kSilentName, 8000ms, true},
  };
  for (const TCase& c : cases) {
    const std::string moment = fmt::format("{} {} ms{}", c.Server, c.At.count(), c.AtQuery ? " into its lookup" : "");
    SCOPED_TRACE(moment);
    auto child = Start(Stage(c.Server, 2106), true);
    ASSERT_TRUE(child.Started());
    if (c.AtQuery)
      ASSERT_TRUE(Eventually([&] { return QueryWaiting(child.Pid()); })) << "no lookup came";
    std::this_thread::sleep_for(c.At);
    const auto code = StopWithin(child, 5s, moment);
    ExpectStoppedCleanly(code, FileText(platform::RunDir() / "QuilClient.status"), moment);
  }
}

// A server that accepts and never completes TLS: each stop, whenever it comes, ends within 45 s,
// the shutdown registration's one attempt included.
TEST_F(StopDrill, AgainstAServerThatAcceptsAndNeverSpeaksASigtermAtAnyMomentEndsTheAgentWithin45s) {
  test::THostileServer server(FServerDir, "silent");
  struct TCase {
    std::chrono::milliseconds At;
    std::vector<std::chrono::milliseconds> Again;
  } cases[] = {{0ms, {}}, {200ms, {}}, {1500ms, {}}, {5000ms, {}}, {1500ms, {1000ms, 4000ms}}};
  for (const TCase& c : cases) {
    const std::string moment =
        fmt::format("silent server, {} ms after its first accept{}", c.At.count(), c.Again.empty() ? "" : ", again");
    SCOPED_TRACE(moment);
    const int before = server.Count("accept");
    auto child = Start(Stage("127.0.0.1", server.Port(), server.CAFile()));
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(Eventually([&] { return server.Count("accept") > before; }));
    std::this_thread::sleep_for(c.At);
    const auto code = StopWithin(child, 45s, moment, c.Again);
    ExpectStoppedCleanly(code, FileText(platform::RunDir() / "QuilClient.status"), moment);
  }
}

} // namespace
} // namespace quil
