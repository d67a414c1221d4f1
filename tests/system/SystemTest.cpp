// The agent end to end: the staged agent folder is zipped as the launcher's setup package, the
// launcher program installs and starts it, the agent registers with the stand-in server, runs a
// job, answers a pushed pull request and is stopped and removed again. Every process started
// here is ended here; all folders are the test's own.

#include "launcher/LauncherProcesses.h"
#include "launcher/LauncherServerRequestDispatcher.h"
#include "platform/rtl/Guid.h"
#include "platform/windows/InstallerProcess.h"
#include "platform/windows/Registry.h"
#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceDatabase.h"
#include "tests/platform/servicecontrol/EndServices.h"
#include "tests/service/communication/CommunicationSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace quil {
namespace {

using namespace quil::platform;
using test::json;
namespace fs = std::filesystem;

// No host firewall table may be touched by the agent under test.
const bool kNoPacketFilter = setenv("QUIL_NFT", "/nonexistent/nft", 1) == 0;

constexpr const char* kServerId = "{0B7D5C3A-2E19-4F68-9A47-5C3D2B1A0F9E}";
constexpr const char* kJobId = "{3C9D6E21-7A4B-4C5D-9E8F-1A2B3C4D5E6F}";

std::string FileText(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Polls with a generous bound (four minutes): a busy machine and a dead server slow it down.
bool WaitFor(const std::function<bool()>& AReady) {
  for (int i = 0; i < 2400; ++i) {
    if (AReady())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return AReady();
}

TServiceStatus AgentStatus() {
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_CONNECT);
  TServiceHandle service = OpenService(manager, launcher::kAgentServiceName, SERVICE_QUERY_STATUS);
  TServiceStatus status;
  if (!service || !QueryServiceStatusEx(service, status))
    status.CurrentState = 0;
  return status;
}

class AgentSystem : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: the launcher installs the agent as a service run by root";
    ASSERT_TRUE(kNoPacketFilter);
    test::ClearAgentRegistry();
    DeleteServiceEntry(launcher::kAgentServiceName);
    fs::create_directories(FLauncherDir);
    fs::copy(QUIL_STAGE_DIR, FLauncherDir, fs::copy_options::recursive);
    const TToolResult zip = RunTool({"/bin/sh", "-c", "cd \"$0\" && exec zip -q -r -0 \"$1\" .",
                                     std::string(QUIL_STAGE_DIR), (FLauncherDir / "Data.cab").string()});
    ASSERT_EQ(0, zip.ExitCode) << zip.Errors;
    std::ofstream(FLauncherDir / "Launcher.ini") << "[Install]\nAgentDir=" << FAgentDir.string() << "\n";
  }
  void TearDown() override {
    if (::geteuid() != 0)
      return;
    // A failed step leaves nothing running behind.
    if (ServiceEntryExists(launcher::kAgentServiceName))
      Launcher({"/UNINSTALLSRV"});
    test::EndEveryService();
    DeleteServiceEntry(launcher::kAgentServiceName);
    test::ClearAgentRegistry();
  }

  void StartServer(const json& ACalls) {
    json calls = ACalls;
    calls["registration"] = {
        {"answer",
         {{"ClientConfig", {{"ConnectionReadTimeout", 120}, {"PortRangeStart", 12666}, {"PortRangeEnd", 12699}}},
          {"files", json::array({{{"name", "RepoMesh.xml"}, {"text", "<?xml version=\"1.0\"?><Repositories/>"}}})}}}};
    FServer = std::make_unique<test::TStandinServer>(FServerDir, json{{"calls", calls}});
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", FServer->CAFile());
    WriteSettings({FServer->Port()});
  }

  // "Settings.ini" above the launcher's folder: the servers in order of preference.
  void WriteSettings(const std::vector<int>& APorts) {
    std::ofstream out(FMedia / "Settings.ini");
    out << "[CLTDEFLOC]\nVALUE=1\n[Servers]\nMax=" << APorts.size() - 1 << "\n";
    for (std::size_t i = 0; i < APorts.size(); ++i)
      out << "[SERVER|" << i << "]\nServername=127.0.0.1\nServerPort=" << APorts[i] << "\nServerId=" << kServerId
          << "\n";
    out << "[CLIENTPORT]\nValue=" << FAgentPort << "\n";
  }

  void InstallAndWaitUntilRunning() {
    const TToolResult install = Launcher({"/MAKENEWCLIENTID"});
    ASSERT_EQ(0, install.ExitCode) << install.Output << install.Errors;
    ASSERT_TRUE(fs::is_regular_file(FAgentDir / "QuilClientService"));
    ASSERT_TRUE(WaitFor([&] { return AgentStatus().CurrentState == SERVICE_RUNNING && fs::exists(FAgentDir / "Ready.dat"); }))
        << Log();
  }

  TToolResult Launcher(const std::vector<std::string>& ASwitches) {
    std::vector<std::string> args{(FLauncherDir / "Launcher").string()};
    args.insert(args.end(), ASwitches.begin(), ASwitches.end());
    return RunTool(args);
  }

  std::vector<json> Calls(const std::string& AFamily) const {
    std::vector<json> calls;
    for (const json& entry : FServer->Requests())
      if (entry.value("family", "") == AFamily)
        calls.push_back(entry);
    return calls;
  }

  std::vector<std::string> RegistrationStates() const {
    std::vector<std::string> states;
    for (const json& entry : Calls("registration"))
      if (entry.contains("xml_call") && entry["xml_call"].contains("registration"))
        states.push_back(entry["xml_call"]["registration"].value("AgentStatus", ""));
    return states;
  }

  // The job states the agent reported, in order ("esStarted", "esFinished", ...).
  std::vector<std::string> JobStates(const std::string& AJobId) const {
    std::vector<std::string> states;
    for (const json& entry : Calls("jobexecstate")) {
      const json document = entry["records"][2][1].value("document", json::object());
      const json values = document.value("values", json::object());
      if (document.value("root", "") == "TChangeJobExecStateRequest" && values.value("JobId", "") == AJobId)
        states.push_back(values.value("NewState", ""));
    }
    return states;
  }

  // The tail of every log the agent wrote, for a failure's message.
  std::string Log() const {
    std::string text;
    std::error_code error;
    for (const fs::path& folder : {FAgentDir, fs::path(test::TestRoot())})
      for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
           it.increment(error))
        if (it->path().extension() == ".log" && it->path().filename() != "requests.log")
          text += "== " + it->path().string() + "\n" + FileText(it->path());
    return text.size() > 20000 ? text.substr(text.size() - 20000) : text;
  }

  test::TempDir FRoot;
  test::TempDir FServerDir;
  fs::path FMedia = FRoot / "media";
  fs::path FLauncherDir = FMedia / "Installer";
  fs::path FAgentDir = FRoot / "opt" / "quil" / "agent";
  int FAgentPort = test::DeadPort();
  std::unique_ptr<test::TStandinServer> FServer;
};

TEST_F(AgentSystem, InstallRegisterRunAJobAnswerAPushStopAndRemove) {
  const json job = {{"id", kJobId},
                    {"name", "Settings watch"},
                    {"manual", true},
                    {"content_id", "{EE727092-AD9C-42F3-B73D-053CAD48C72B}"},
                    {"exec_id", "{0E1D2C3B-4A59-4687-9A8B-7C6D5E4F3A21}"}};
  StartServer({{"calcjobs", {{"answers", json::array({{{"jobs", json::array({job})}}, {{"jobs", json::array()}}})}}}});

  // Installed and started; registered; the client ID kept where the agent finds it again.
  ASSERT_NO_FATAL_FAILURE(InstallAndWaitUntilRunning());
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\SOFTWARE\\ULVEX\\QUIL"));
  const std::string clientId = registry.ReadString("StoredClientID");
  TGUID guid;
  EXPECT_TRUE(TGUID::TryParse(clientId, guid)) << clientId;
  EXPECT_THAT(FileText(FAgentDir / "ClientID.ini"), ::testing::HasSubstr(clientId));
  ASSERT_FALSE(Calls("registration").empty());
  const json first = Calls("registration").front();
  EXPECT_EQ(clientId, first["xml_call"]["registration"].value("Id", ""));
  // Every call carries the session, the primary MAC and the client ID in a header record.
  std::string mac;
  for (const json& record : first["records"])
    if (record.size() == 3 && record[2].value("text", "") == clientId)
      mac = record[1].value("text", "");
  EXPECT_THAT(mac, ::testing::MatchesRegex("[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2}){5}")) << first.dump();
  EXPECT_TRUE(fs::exists(FAgentDir / "RepoMesh.xml"));

  // The job assigned at start-up is fetched, run and reported finished.
  ASSERT_TRUE(WaitFor([&] {
    const auto states = JobStates(kJobId);
    return std::find(states.begin(), states.end(), "esFinished") != states.end();
  })) << Log();

  // A pull request pushed to the agent port makes it ask for its jobs at once.
  const std::size_t fetches = Calls("calcjobs").size();
  const TToolResult push = RunTool({"/usr/bin/python3", test::SourcePath("tools/standin-server/push.py").string(),
                                    "--port", std::to_string(FAgentPort), "--client-id", clientId, "--server-id",
                                    kServerId, "--targets", "aiAgentTask"});
  ASSERT_EQ(0, push.ExitCode) << push.Output << push.Errors;
  EXPECT_TRUE(WaitFor([&] { return Calls("calcjobs").size() > fetches; })) << Log();

  // Stopped: the shutdown registration; then the service entry removed, the files kept.
  const TToolResult stop = Launcher({"/TERMINATE"});
  EXPECT_EQ(0, stop.ExitCode) << stop.Output << stop.Errors;
  EXPECT_EQ(SERVICE_STOPPED, AgentStatus().CurrentState);
  const auto states = RegistrationStates();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ("asShutdown", states.back());
  EXPECT_FALSE(fs::exists(FAgentDir / "Ready.dat"));
  Launcher({"/UNINSTALLSRV"});
  EXPECT_FALSE(ServiceEntryExists(launcher::kAgentServiceName));
  EXPECT_TRUE(fs::is_regular_file(FAgentDir / "QuilClientService"));
}

TEST_F(AgentSystem, WithTheFirstServerDownTheSecondTakesOverAndIsKeptAsTheLastGoodOne) {
  StartServer({});
  WriteSettings({test::DeadPort(), FServer->Port()});
  ASSERT_NO_FATAL_FAILURE(InstallAndWaitUntilRunning());
  EXPECT_FALSE(Calls("registration").empty());
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Ulvex\\Quil\\Client")) << Log();
  EXPECT_EQ(std::optional<std::uint32_t>(FServer->Port()), registry.ReadDWordValue("LastPort"));
  Launcher({"/TERMINATE"});
  EXPECT_EQ(SERVICE_STOPPED, AgentStatus().CurrentState);
}

} // namespace
} // namespace quil
