#pragma once
// The whole agent in a temporary root: the staged agent folder zipped as the launcher's setup
// package, installed and started by the real launcher, run by our supervisor against the
// stand-in server (TLS with its own test CA). Everything it starts is ended when it goes.
// Free of gtest, so the benchmarks use it too; needs root (the launcher installs a service).

#include "launcher/LauncherServerRequestDispatcher.h"
#include "platform/PlatformPaths.h"
#include "platform/windows/InstallerProcess.h"
#include "platform/windows/Registry.h"
#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceDatabase.h"
#include "tests/platform/servicecontrol/EndServices.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quil::test {

namespace sysfs = std::filesystem;

inline constexpr const char* kSystemServerId = "{0B7D5C3A-2E19-4F68-9A47-5C3D2B1A0F9E}";

// Polls with a generous bound (four minutes): a busy machine and a dead server slow it down.
inline bool WaitFor(const std::function<bool()>& AReady) {
  for (int i = 0; i < 2400; ++i) {
    if (AReady())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return AReady();
}

inline platform::TServiceStatus AgentStatus() {
  using namespace quil::platform;
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_CONNECT);
  TServiceHandle service = OpenService(manager, kLauncherServiceName, SERVICE_QUERY_STATUS);
  TServiceStatus status;
  if (!service || !QueryServiceStatusEx(service, status))
    status.CurrentState = 0;
  return status;
}

class TAgentSystem {
public:
  // AStageDir: the build's staged agent folder (QUIL_STAGE_DIR).
  explicit TAgentSystem(const sysfs::path& AStageDir) : FStageDir(AStageDir) {
    ClearAgentRegistry();
    (void)platform::DeleteServiceEntry(kLauncherServiceName);
  }
  ~TAgentSystem() {
    // A failed step leaves nothing running behind.
    if (platform::ServiceEntryExists(kLauncherServiceName))
      Launcher({"/UNINSTALLSRV"});
    EndEveryService();
    (void)platform::DeleteServiceEntry(kLauncherServiceName);
    ClearAgentRegistry();
  }
  TAgentSystem(const TAgentSystem&) = delete;
  TAgentSystem& operator=(const TAgentSystem&) = delete;

  // The launcher's folder with the setup package; empty when done, else why not.
  std::string Stage() {
    sysfs::create_directories(FLauncherDir);
    sysfs::copy(FStageDir, FLauncherDir, sysfs::copy_options::recursive);
    const platform::TToolResult zip = platform::RunTool({"/bin/sh", "-c", "cd \"$0\" && exec zip -q -r -0 \"$1\" .",
                                                         FStageDir.string(), (FLauncherDir / "Data.cab").string()});
    if (zip.ExitCode != 0)
      return "zip failed: " + zip.Errors;
    std::ofstream(FLauncherDir / "Launcher.ini") << "[Install]\nAgentDir=" << FAgentDir.string() << "\n";
    return {};
  }

  // The agent's log on, at every level, into LogDir().
  void EnableLogging() {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteInteger("DebugEnabled", 1);
    registry.WriteInteger("ActiveLevel", 0);
    registry.WriteString("DirectDebugDirectory", LogDir().string());
  }
  sysfs::path LogDir() const { return FRoot / "logs"; }

  // The stand-in server with these call settings; the registration answer is added.
  void StartServer(const json& ACalls, const std::vector<std::string>& AExtra = {}) {
    json calls = ACalls;
    if (!calls.contains("registration"))
      calls["registration"] = {
          {"answer",
           {{"ClientConfig", {{"ConnectionReadTimeout", 120}, {"PortRangeStart", 12666}, {"PortRangeEnd", 12699}}},
            {"files", json::array({{{"name", "RepoMesh.xml"}, {"text", "<?xml version=\"1.0\"?><Repositories/>"}}})}}}};
    const bool first = !FServer;
    FServer.reset();
    FServer = std::make_unique<TStandinServer>(FServerDir, json{{"calls", calls}}, AExtra);
    if (!first)
      return; // the same CA, port and settings
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", FServer->CAFile());
    WriteSettings({FServer->Port()});
  }

  // A new server process with new call settings on the port the agent knows.
  void ServeAgain(const json& ACalls) { StartServer(ACalls, {"--port", std::to_string(FServer->Port())}); }

  // "Settings.ini" above the launcher's folder: the servers in order of preference.
  void WriteSettings(const std::vector<int>& APorts) {
    std::ofstream out(FMedia / "Settings.ini");
    out << "[CLTDEFLOC]\nVALUE=1\n[Servers]\nMax=" << APorts.size() - 1 << "\n";
    for (std::size_t i = 0; i < APorts.size(); ++i)
      out << "[SERVER|" << i << "]\nServername=127.0.0.1\nServerPort=" << APorts[i] << "\nServerId=" << kSystemServerId
          << "\n";
    out << "[CLIENTPORT]\nValue=" << FAgentPort << "\n";
  }

  platform::TToolResult Launcher(const std::vector<std::string>& ASwitches) const {
    std::vector<std::string> args{(FLauncherDir / "Launcher").string()};
    args.insert(args.end(), ASwitches.begin(), ASwitches.end());
    return platform::RunTool(args);
  }

  // Installs and starts the agent; empty once it runs and is ready, else why not.
  std::string InstallAndWaitUntilRunning() {
    const platform::TToolResult install = Launcher({"/MAKENEWCLIENTID"});
    if (install.ExitCode != 0)
      return "install failed: " + install.Output + install.Errors;
    if (!sysfs::is_regular_file(FAgentDir / "QuilClientService"))
      return "no agent program installed";
    if (!WaitFor([&] { return IsRunning() && sysfs::exists(FAgentDir / "Ready.dat"); }))
      return "the agent did not come up\n" + Log();
    return {};
  }

  static bool IsRunning() { return AgentStatus().CurrentState == platform::SERVICE_RUNNING; }

  // Ends the agent's process at once, as a crash would; true once it is gone and its supervisor
  // has started it again, as the unit's Restart=on-failure does.
  static bool KillAgent() {
    using namespace quil::platform;
    TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    TServiceHandle service = OpenService(manager, kLauncherServiceName, SERVICE_ALL_ACCESS);
    TServiceStatus status;
    TFileDescriptor process = OpenServiceProcess(service, status);
    const std::uint32_t killed = status.ProcessId;
    return process && KillProcess(process) && WaitForProcessEnd(process, std::chrono::seconds(30)) && WaitFor([killed] {
             const TServiceStatus now = AgentStatus();
             return now.CurrentState == SERVICE_RUNNING && now.ProcessId != killed;
           });
  }

  // Starts the installed service again, as the init system would.
  static bool StartAgent() {
    using namespace quil::platform;
    TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    TServiceHandle service = OpenService(manager, kLauncherServiceName, SERVICE_ALL_ACCESS);
    return service && StartService(service);
  }

  std::string ClientId() const {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    return registry.OpenKeyReadOnly("\\SOFTWARE\\ULVEX\\QUIL") ? registry.ReadString("StoredClientID") : "";
  }

  // A pull request pushed to the agent's port, as the server sends it.
  platform::TToolResult Push(const std::string& ATargets = "aiAgentTask") const {
    return platform::RunTool({"/usr/bin/python3", SourcePath("tools/standin-server/push.py").string(), "--port",
                              std::to_string(FAgentPort), "--client-id", ClientId(), "--server-id", kSystemServerId,
                              "--targets", ATargets});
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
  bool JobReached(const std::string& AJobId, const std::string& AState) const {
    const auto states = JobStates(AJobId);
    return std::find(states.begin(), states.end(), AState) != states.end();
  }

  // Every log the agent and the launcher wrote, the last 20000 characters, for a failure's message.
  std::string Log() const {
    std::string text = AllLogs();
    return text.size() > 20000 ? text.substr(text.size() - 20000) : text;
  }
  std::string AllLogs() const {
    std::string text;
    std::error_code error;
    for (const sysfs::path& folder : {FAgentDir, FRoot.Path()})
      for (auto it = sysfs::recursive_directory_iterator(folder, error);
           !error && it != sysfs::recursive_directory_iterator(); it.increment(error))
        if ((it->path().extension() == ".log" || it->path().extension() == ".sil") &&
            it->path().filename() != "requests.log" &&
            !(folder == FRoot.Path() && it->path().string().starts_with(FAgentDir.string())))
          text += "== " + it->path().string() + "\n" + FileText(it->path());
    return text;
  }

  // The job pipeline's storage folder: the manual-job files and the condition states.
  static sysfs::path JobStorageDir() { return platform::DataDir() / "Ulvex" / "Quil"; }

  TempDir FRoot;
  TempDir FServerDir;
  sysfs::path FStageDir;
  sysfs::path FMedia = FRoot / "media";
  sysfs::path FLauncherDir = FMedia / "Installer";
  sysfs::path FAgentDir = FRoot / "opt" / "quil" / "agent";
  int FAgentPort = DeadPort();
  std::unique_ptr<TStandinServer> FServer;
};

} // namespace quil::test
