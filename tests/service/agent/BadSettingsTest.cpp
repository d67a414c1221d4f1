// The staged agent with each setting an administrator may get wrong, all at once, each in a
// machine of its own (run folder, data, registry store, syslog socket): each gives one record
// in the system log naming what is wrong, and the status file shows it, while the agent runs on.

#include "platform/Posix.h"
#include "platform/windows/Registry.h"
#include "tests/platform/net/Peers.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/support/FakeSyslog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quil::badsettings {

using test::FileText;
using test::json;
using test::kClientId;

// One agent with a folder, a store and a syslog of its own.
struct TStagedAgent {
  // Each agent works on a full copy of the staged folder, so a setup can remove or chmod a file
  // without touching the other agents. Client.ini is taken out here, which leaves the case without
  // that file nothing more to do than set its CA.
  explicit TStagedAgent(const std::string& AName) : Name(AName) {
    std::filesystem::copy(QUIL_STAGE_DIR_FOR_TESTS, Agent, std::filesystem::copy_options::recursive);
    std::filesystem::remove(Agent / "Client.ini");
    std::ofstream(Agent / "ClientID.ini") << "[ClientID]\nValue=" << kClientId << "\n";
    std::filesystem::create_directories(Root / "run");
    std::filesystem::create_directories(Root / "data");
  }
  // Replaces the whole file, so a second call overrides the first: the cases start from working
  // settings and then write the wrong ones over them.
  void WriteClientIni(const std::string& AServer, int APort, int AAgentPort) const {
    std::ofstream(Agent / "Client.ini") << "[Servers]\nMax=0\n[SERVER|0]\nServername=" << AServer
                                        << "\nServerPort=" << APort << "\n[ClientPort]\nValue=" << AAgentPort << "\n";
  }
  // Into this agent's store, not the test's.
  void TrustCA(const std::string& ACAFile) const {
    // QUIL_REGISTRY has to be set already, because a std::string cannot be made from a null
    // pointer. The variable belongs to the whole process, so setups must run one after another.
    const std::string own = std::getenv("QUIL_REGISTRY");
    setenv("QUIL_REGISTRY", Store().c_str(), 1);
    {
      // The inner block ends the registry object while the variable still names this agent's
      // store; only then does the test's own store come back.
      TRegistry registry(HKEY_LOCAL_MACHINE);
      EXPECT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
      registry.WriteString("ServerCAFile", ACAFile);
    }
    setenv("QUIL_REGISTRY", own.c_str(), 1);
  }
  std::filesystem::path Store() const { return Root / "data" / "registry.db"; }
  void Start() {
    // The variables go through env and reach the child alone. They are what keeps agents running
    // at the same time out of each other's run folder, data, store and log.
    Process = platform::StartProcess({"/usr/bin/env", "QUIL_RUN=" + (Root / "run").string(),
                                      "QUIL_DATA=" + (Root / "data").string(), "QUIL_REGISTRY=" + Store().string(),
                                      "QUIL_SYSLOG_SOCKET=" + Syslog.Path(), (Agent / "QuilClientService").string()});
  }
  std::string Status() const { return FileText(Root / "run" / "QuilClient.status"); }

  std::string Name;
  // Root must stay ahead of Agent and Syslog: members are built in the order of declaration, and
  // both take their paths from it.
  test::TempDir Root;
  std::filesystem::path Agent = Root / "agent";
  test::TFakeSyslog Syslog{(Root / "log").string()};
  platform::TChildProcess Process;
};

TEST(BadSettings, EachGivesOneSystemLogRecordNamingItAndAProblemInTheStatus) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a refused library and the agent's folders as installed need a test run as root";
  test::TempDir serverDir;
  test::TempDir otherCA;
  test::MakeCertificates(otherCA.Path());
  test::TStandinServer server(serverDir, json{{"calls", {{"registration", {{"answer", json::object()}}}}}});
  // Kept in a variable because the expected record names this very port; the ports drawn for the
  // agent itself are not checked.
  const int deadPort = test::DeadPort();
  // Port 0 lets the system pick a free port, and this object keeps it occupied until the test
  // ends.
  TTcpServer taken("127.0.0.1", 0);

  struct TCase {
    std::string Name;
    std::function<void(TStagedAgent&)> Setup;
    // A part of the message, looked for both in the system log and in the status file.
    std::string Record;
  };
  // The working base: a server that answers and the CA that signed its certificate. Each case that
  // calls it then spoils one setting, so the record can have no other cause.
  const auto reachable = [&](TStagedAgent& AAgent) {
    AAgent.WriteClientIni("127.0.0.1", server.Port(), test::DeadPort());
    AAgent.TrustCA(server.CAFile());
  };
  const std::string noServer = "The agent cannot reach any management server: ";
  std::vector<TCase> cases{
      {"a wrong server port",
       [&](TStagedAgent& AAgent) {
         reachable(AAgent);
         AAgent.WriteClientIni("127.0.0.1", deadPort, test::DeadPort());
       },
       noServer + "127.0.0.1:" + std::to_string(deadPort) + " (Could not connect"},
      {"an unresolvable server name",
       [&](TStagedAgent& AAgent) {
         reachable(AAgent);
         // Names below .invalid are reserved and never resolve. The expected text stops at the
         // bracket, which leaves the resolver's wording open.
         AAgent.WriteClientIni("no-such-host.invalid", server.Port(), test::DeadPort());
       },
       noServer + "no-such-host.invalid:" + std::to_string(server.Port()) + " ("},
      {"a CA that did not sign the server's certificate",
       [&](TStagedAgent& AAgent) {
         reachable(AAgent);
         AAgent.TrustCA((otherCA / "ca.crt").string());
       },
       noServer + "127.0.0.1:" + std::to_string(server.Port()) + " (TLS handshake"},
      {"a damaged registry store",
       [&](TStagedAgent& AAgent) {
         reachable(AAgent);
         // The base settings have just made a valid store. Its SQLite journal files go too, so
         // that no good pages are left beside the damaged file.
         for (const char* suffix : {"", "-wal", "-shm"})
           std::filesystem::remove(AAgent.Store().string() + suffix);
         test::WriteFileWithMode(AAgent.Store(), std::string(8192, '\x5a'), 0600);
       },
       "is damaged: file is not a database"},
      {"no Client.ini", [&](TStagedAgent& AAgent) { AAgent.TrustCA(server.CAFile()); },
       "Client.ini\" is missing; the agent tries the server localhost:2106"},
      {"an empty Client.ini",
       [&](TStagedAgent& AAgent) {
         // The base settings are not used here, since they would write a complete Client.ini.
         AAgent.TrustCA(server.CAFile());
         std::ofstream(AAgent.Agent / "Client.ini") << "\n";
       },
       "Client.ini\" is empty; the agent tries the server localhost:2106"},
      {"the agent port taken by another program",
       [&](TStagedAgent& AAgent) {
         reachable(AAgent);
         AAgent.WriteClientIni("127.0.0.1", server.Port(), taken.GetPort());
       },
       "ListenerHub AppServer detected port " + std::to_string(taken.GetPort()) + " to be already in use"},
      {"a library others may change",
       [&](TStagedAgent& AAgent) {
         reachable(AAgent);
         ::chmod((AAgent.Agent / "Plugins/Managers/ListenerHub.mgp").c_str(), 0775);
       },
       "ListenerHub.mgp\" is not loaded: Refusing"},
  };

  std::vector<std::unique_ptr<TStagedAgent>> agents;
  for (const TCase& c : cases) {
    // The agent at an index belongs to the case at the same index; the loops below rely on that.
    agents.push_back(std::make_unique<TStagedAgent>(c.Name));
    ASSERT_TRUE(agents.back()->Syslog.Bound()) << c.Name;
    c.Setup(*agents.back());
  }
  for (auto& agent : agents) {
    // Started together after all setups, so the long waits of the agents overlap instead of adding
    // up.
    agent->Start();
    ASSERT_TRUE(agent->Process.Started()) << agent->Name;
  }
  // The server is tried five times with waits of 1 to 16 s before it counts as not reached.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TStagedAgent& agent = *agents[i];
    const std::string record = agent.Syslog.ReceiveUntil(cases[i].Record, std::chrono::seconds(120));
    EXPECT_NE("", record) << cases[i].Name;
    // Syslog priority 11 is facility 1 (user) times 8 plus severity 3 (error).
    EXPECT_TRUE(record.starts_with("<11>")) << "an error: " << record;
    // The process ID ties the record to this agent.
    EXPECT_NE(std::string::npos, record.find(" QuilClientService[" + std::to_string(agent.Process.Pid()) + "]: "))
        << record;
  }
  // The start-up and the job fetch each go on trying: still the one record.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TStagedAgent& agent = *agents[i];
    // Empties the socket until 100 ms pass without a record. The expected one was taken above, so
    // another match is a repeat.
    for (std::string more = agent.Syslog.Receive(std::chrono::milliseconds(100)); !more.empty();
         more = agent.Syslog.Receive(std::chrono::milliseconds(100)))
      EXPECT_EQ(std::string::npos, more.find(cases[i].Record)) << cases[i].Name << ": " << more;
    const std::string status = agent.Status();
    // The line break in front makes the key match only at the start of a line. The search for the
    // text then begins there, so the same words further up do not count.
    const std::size_t problem = status.find("\nProblem=");
    ASSERT_NE(std::string::npos, problem) << cases[i].Name << ":\n" << status;
    EXPECT_NE(std::string::npos, status.find(cases[i].Record, problem)) << cases[i].Name << ":\n" << status;
    // All agents are told to stop before any is waited for, so their shutdowns overlap as well.
    EXPECT_TRUE(agent.Process.Terminate());
  }
  for (auto& agent : agents)
    EXPECT_TRUE(agent->Process.WaitFor(std::chrono::seconds(45)).has_value()) << agent->Name;
}

} // namespace quil::badsettings
