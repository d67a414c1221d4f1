// The agent end to end: the staged agent folder is zipped as the launcher's setup package, the
// launcher program installs and starts it, the agent registers with the stand-in server, runs a
// job, answers a pushed pull request, installs a patch from its update location (vsftpd or
// smbd) and is stopped and removed again. Every process started here is ended here; all
// folders are the test's own.

#include "core/common/HashGuid.h"
#include "core/crypto/KeyholdLibrary.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "launcher/LauncherProcesses.h"
#include "launcher/LauncherServerRequestDispatcher.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/Guid.h"
#include "platform/windows/InstallerProcess.h"
#include "platform/windows/NetworkShares.h"
#include "platform/windows/Registry.h"
#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceDatabase.h"
#include "selfupdate/ParkedUpdatesManager.h"
#include "selfupdate/UpdateChecksum.h"
#include "tests/platform/servicecontrol/EndServices.h"
#include "tests/repositories/ftpbridge/FtpServers.h"
#include "tests/repositories/sharehop/SmbServer.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/system/SystemFixture.h"

#include <csignal>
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

using test::AgentStatus;
using test::FileText;
using test::WaitFor;

constexpr const char* kServerId = test::kSystemServerId;
constexpr const char* kJobId = "{3C9D6E21-7A4B-4C5D-9E8F-1A2B3C4D5E6F}";

void WriteText(const fs::path& APath, const std::string& AText) {
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << AText;
}

// A zip of a folder's content, made with the zip program.
void ZipFolder(const fs::path& AFolder, const fs::path& AZip) {
  const TToolResult zip =
      RunTool({"/bin/sh", "-c", "cd \"$0\" && exec zip -q -r -0 \"$1\" .", AFolder.string(), AZip.string()});
  ASSERT_EQ(0, zip.ExitCode) << zip.Errors;
}

// Processes whose command line names APath (the install script the agent started, which is
// nobody's child once it runs).
std::vector<pid_t> ProcessesNaming(const std::string& APath) {
  std::vector<pid_t> pids;
  std::error_code error;
  for (auto it = fs::directory_iterator("/proc", error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string line = FileText(it->path() / "cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find(APath) != std::string::npos)
      pids.push_back(std::stoi(name));
  }
  return pids;
}

class AgentSystem : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: the launcher installs the agent as a service run by root";
    ASSERT_TRUE(kNoPacketFilter);
    test::ClearAgentRegistry();
    (void)DeleteServiceEntry(kLauncherServiceName);
    fs::create_directories(FLauncherDir);
    fs::copy(QUIL_STAGE_DIR, FLauncherDir, fs::copy_options::recursive);
    // The setup package: the staged agent folder and what a test adds to it.
    fs::create_directories(FPackage);
    fs::copy(QUIL_STAGE_DIR, FPackage, fs::copy_options::recursive);
    std::ofstream(FLauncherDir / "Launcher.ini") << "[Install]\nAgentDir=" << FAgentDir.string() << "\n";
  }
  void TearDown() override {
    if (::geteuid() != 0)
      return;
    // A failed step leaves nothing running behind.
    if (ServiceEntryExists(kLauncherServiceName))
      Launcher({"/UNINSTALLSRV"});
    test::EndEveryService();
    for (const pid_t pid : ProcessesNaming((FAgentDir / "PatchUpdate").string()))
      ::kill(pid, SIGKILL);
    (void)DeleteServiceEntry(kLauncherServiceName);
    test::ClearAgentRegistry();
  }

  // ARepoMesh: the repository list the server hands out; ARegistration: further settings of
  // the registration call.
  void StartServer(const json& ACalls, const std::string& ARepoMesh = "<?xml version=\"1.0\"?><Repositories/>",
                   const json& ARegistration = json::object()) {
    json calls = ACalls;
    calls["registration"] = ARegistration;
    calls["registration"]["answer"] = {
        {"form", FAnswerForm},
        {"ClientConfig", {{"ConnectionReadTimeout", 120}, {"PortRangeStart", 12666}, {"PortRangeEnd", 12699}}},
        {"files", json::array({{{"name", "RepoMesh.xml"}, {"text", ARepoMesh}}})}};
    FServer = std::make_unique<test::TStandinServer>(FServerDir, json{{"calls", calls}});
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", FServer->CAFile());
    // The agent's programs log into the test's folder, for a failure's message.
    registry.WriteInteger("DebugEnabled", 1);
    registry.WriteString("DirectDebugDirectory", (FRoot / "logs").string());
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

  // AUpdating: the agent updates itself at its first registration, so the launcher's start
  // check may find it stopped by its patch, and then says so.
  void Install(bool AUpdating = false) {
    ASSERT_NO_FATAL_FAILURE(ZipFolder(FPackage, FLauncherDir / "Data.cab"));
    const TToolResult install = Launcher({"/MAKENEWCLIENTID"});
    if (AUpdating && install.ExitCode == 1)
      EXPECT_NE(std::string::npos, install.Errors.find("Service failed to start")) << install.Errors;
    else
      ASSERT_EQ(0, install.ExitCode) << install.Output << install.Errors;
    ASSERT_TRUE(fs::is_regular_file(FAgentDir / "QuilClientService"));
  }

  bool Running() const { return AgentStatus().CurrentState == SERVICE_RUNNING && fs::exists(FAgentDir / "Ready.dat"); }

  void InstallAndWaitUntilRunning() {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_TRUE(WaitFor([&] { return Running(); })) << Log();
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

  // The registration information the agent sent, in order.
  std::vector<json> Registrations() const {
    std::vector<json> registrations;
    for (const json& entry : Calls("registration"))
      if (entry.contains("xml_call") && entry["xml_call"].contains("registration"))
        registrations.push_back(entry["xml_call"]["registration"]);
    return registrations;
  }

  std::vector<std::string> RegistrationStates() const {
    std::vector<std::string> states;
    for (const json& registration : Registrations())
      states.push_back(registration.value("AgentStatus", ""));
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
      for (auto it = fs::recursive_directory_iterator(folder, error);
           !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if ((it->path().extension() == ".log" || it->path().extension() == ".sil") &&
            it->path().filename() != "requests.log") {
          const std::string content = FileText(it->path());
          text += "== " + it->path().string() + "\n" +
                  (content.size() > 8000 ? content.substr(content.size() - 8000) : content);
        }
    return text;
  }

  test::TempDir FRoot;
  test::TempDir FServerDir;
  fs::path FMedia = FRoot / "media";
  fs::path FPackage = FRoot / "package";
  fs::path FLauncherDir = FMedia / "Installer";
  fs::path FAgentDir = FRoot / "opt" / "quil" / "agent";
  int FAgentPort = test::DeadPort();
  std::unique_ptr<test::TStandinServer> FServer;
  // Where the server puts the registration answer's values: in the answer class's element or
  // straight in the action's element.
  std::string FAnswerForm = "alias";
};

class AgentSystemAnswers : public AgentSystem, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Forms, AgentSystemAnswers, ::testing::Values("alias", "direct"));

TEST_P(AgentSystemAnswers, InstallRegisterRunAJobAnswerAPushStopAndRemove) {
  FAnswerForm = GetParam();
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
  EXPECT_FALSE(ServiceEntryExists(kLauncherServiceName));
  EXPECT_TRUE(fs::is_regular_file(FAgentDir / "QuilClientService"));
}

TEST_F(AgentSystem, WithTheFirstServerDownTheSecondTakesOverInMemoryOnly) {
  StartServer({});
  const int dead = test::DeadPort();
  WriteSettings({dead, FServer->Port()});
  ASSERT_NO_FATAL_FAILURE(InstallAndWaitUntilRunning());
  EXPECT_FALSE(Calls("registration").empty());
  // The backup is the first server of the file as the load read it; the promotion of the one
  // that answered changes the order in memory alone.
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Ulvex\\Quil\\Client")) << Log();
  EXPECT_EQ(std::optional<std::uint32_t>(dead), registry.ReadDWordValue("LastPort"));
  // The start names the system it runs on.
  std::string logs;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(test::TestRoot())))
    if (entry.path().filename() == "quilclientservice.sil")
      logs += FileText(entry.path());
  EXPECT_NE(std::string::npos, logs.find("Operating system")) << Log();
  EXPECT_NE(std::string::npos, logs.find("64-bit")) << Log();
  Launcher({"/TERMINATE"});
  EXPECT_EQ(SERVICE_STOPPED, AgentStatus().CurrentState);
}

// ---- Self-update from the update location ----------------------------------------------------

enum class TLocation { Ftp, Share };

// A store file: the installed full update 7.2 and the installed patches given (level, client
// sum), as the server and the agent keep it.
void SaveStore(const fs::path& AFile, const std::vector<std::pair<int, std::string>>& APatches) {
  auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  store->GetInstalledFullUpdateInfo().SetMajorVersion(7);
  store->GetInstalledFullUpdateInfo().SetMinorVersion(2);
  for (const auto& [level, sum] : APatches) {
    auto patch = std::make_unique<TPatch>();
    patch->SetMajorVersion(7);
    patch->SetMinorVersion(2);
    patch->SetPatchLevel(level);
    patch->SetStatus(TUpdateStatus::usInstalled);
    patch->SetClientMD5(sum);
    EXPECT_TRUE(store->AddPatch(patch));
  }
  fs::create_directories(AFile.parent_path());
  EXPECT_TRUE(store->SaveToFile(AFile.string()));
}

class AgentUpdate : public AgentSystem, public ::testing::WithParamInterface<TLocation> {
protected:
  void SetUp() override {
    AgentSystem::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    if (GetParam() == TLocation::Share && ::access("/usr/sbin/smbd", X_OK) != 0)
      GTEST_SKIP() << "smbd is not installed";
    // Passwords in the repository list are kept with the machine's key.
    const fs::path key = platform::DataDir() / "keyhold.key";
    if (!fs::exists(key)) {
      WriteText(key, "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n");
      fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    }
    TKeyholdLibrary::SetLibraryFolder(QUIL_STAGE_DIR);
    ::setenv("QUIL_PATCHRUNNER_APPLY", "1", 1);
    ::setenv("QUIL_PATCHRUNNER_LOG", FPatcherCalls.c_str(), 1);
  }
  void TearDown() override {
    AgentSystem::TearDown();
    ::unsetenv("QUIL_PATCHRUNNER_APPLY");
    ::unsetenv("QUIL_PATCHRUNNER_LOG");
    TKeyholdLibrary::SetLibraryFolder({});
    if (::geteuid() == 0) {
      TRegistry registry(HKEY_LOCAL_MACHINE);
      if (registry.OpenKey(CNetworkSharesKey, false))
        (void)registry.DeleteValue("SmbPort");
    }
  }

  // The update location's tree below ARoot: the connection test file, the location's store and
  // patch 1, whose files hold the agent's store with the patch installed. Answers the patch's
  // sum.
  std::string PublishPatch(const fs::path& ARoot) {
    WriteText(ARoot / "QuilConnectionTest.dat", "connection test");
    const fs::path source = FRoot / "patch-1";
    WriteText(source / "PatchScript.xml", "<PatchScript/>");
    WriteText(source / "Files" / "PatchNote.txt", "patch 7.2.1");
    // Installed patches carry no sum the agent checks again; any sum marks it for the agent.
    SaveStore(source / "Files" / "Updates" / "Updates.xml", {{1, "0"}});
    const fs::path zip = ARoot / "Updates" / "Patches" / "1" / "Client.zip";
    fs::create_directories(zip.parent_path());
    ZipFolder(source, zip);
    const std::string sum = FileMD5Hex(zip.string());
    SaveStore(ARoot / "Updates" / "Updates.xml", {{1, sum}});
    return sum;
  }

  // Starts the peer that serves the location; the repository list that names it for updates.
  std::string ServeLocation(std::string& ASum) {
    TDistribFileRepoList repos(true);
    auto& repo = repos.Emplace();
    repo.SetID(GetHashGUID("update location"));
    repo.SetName("update location");
    repo.SetPriority(0);
    repo.SetSynchronizedContent({TDfrContentType::ctUpdates});
    auto* config = repo.GetClientConfiguration();
    if (GetParam() == TLocation::Ftp) {
      const fs::path served = FRoot / "ftp";
      ASum = PublishPatch(served / "repo");
      test::OpenForServer(served);
      test::TVsftpdOptions options;
      options.AnonRoot = served;
      fs::create_directories(FRoot / "vsftpd");
      FFtp = std::make_unique<test::TVsftpd>(FRoot / "vsftpd", options);
      config->SetConnectionType(TConnectionType::ctFTP);
      config->SetFtpServer("ftp://127.0.0.1/repo");
      config->SetFtpPort(FFtp->Port());
      config->SetFtpIsPassive(true);
      config->SetFtpIsAnonymous(true);
      config->SetUserName("anonymous");
    } else {
      FSmb = std::make_unique<test::TSmbServer>(FRoot / "smbd");
      if (const std::string why = FSmb->Start(); !why.empty())
        ADD_FAILURE() << why;
      ASum = PublishPatch(FSmb->ShareFolder());
      TRegistry registry(HKEY_LOCAL_MACHINE);
      EXPECT_TRUE(registry.OpenKey(CNetworkSharesKey, true));
      registry.WriteInteger("SmbPort", FSmb->Port());
      config->SetConnectionType(TConnectionType::ctUNC);
      config->SetUncPath("\\\\127.0.0.1\\repo");
      config->SetUserName(test::TSmbServer::User());
      config->SetPassword(test::CPassword);
    }
    SaveDistribFileRepoList(repos, (FRoot / "RepoMesh.xml").string());
    return FileText(FRoot / "RepoMesh.xml");
  }

  // The patch program's calls, one argument vector each.
  std::vector<json> PatcherCalls() const {
    std::vector<json> calls;
    std::ifstream in(FPatcherCalls);
    for (std::string line; std::getline(in, line);)
      calls.push_back(json::parse(line));
    return calls;
  }

  std::string FPatcherCalls = (FRoot / "patchrunner.calls").string();
  std::unique_ptr<test::TVsftpd> FFtp;
  std::unique_ptr<test::TSmbServer> FSmb;
};

TEST_P(AgentUpdate, APatchFromTheUpdateLocationIsInstalledByTheScriptAndTheRestartedAgentReportsIt) {
  std::string sum;
  const std::string repoMesh = ServeLocation(sum);
  ASSERT_FALSE(HasFailure());
  // The agent comes as 7.2; the server's store, placed where the agent keeps it, has patch 1
  // installed, and the server asks every agent below 7.2.1 to update.
  SaveStore(FPackage / "Updates" / "Updates.xml", {});
  SaveStore(FPackage / "Updates" / "UpdatesOfServer.xml", {{1, sum}});
  fs::create_directories(FPackage / "Patcher");
  fs::copy_file(QUIL_TEST_PATCHRUNNER, FPackage / "Patcher" / "PatchRunner");
  // The launcher of the agent folder, which the patch program runs, finds the agent there.
  std::ofstream(FPackage / "Launcher.ini") << "[Install]\nAgentDir=" << FAgentDir.string() << "\n";
  StartServer({}, repoMesh, {{"update_to", {{"major", 7}, {"minor", 2}, {"patch", 1}}}});

  ASSERT_NO_FATAL_FAILURE(Install(true));
  auto reportedPatchLevel = [&](const std::string& ALevel) {
    for (const json& registration : Registrations())
      if (registration.value("AgentStatus", "") == "asStartup" &&
          registration.value("InstalledPatchLevel", "") == ALevel)
        return true;
    return false;
  };
  ASSERT_TRUE(WaitFor([&] { return reportedPatchLevel("1") && Running(); })) << Log();
  const std::string script = (FAgentDir / "PatchUpdate" / "Install.sh").string();
  EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(script).empty(); }));

  // The agent came up as 7.2.0, asked for the update time frame, reported that it updates and
  // fetched the patch.
  const auto registrations = Registrations();
  ASSERT_FALSE(registrations.empty());
  EXPECT_EQ("7", registrations.front().value("InstalledMajorVersion", ""));
  EXPECT_EQ("0", registrations.front().value("InstalledPatchLevel", ""));
  bool askedForTimeFrame = false;
  for (const json& entry : Calls("updates"))
    askedForTimeFrame = askedForTimeFrame || entry["xml_call"].value("action", "") == "GetUpdateTimeFrame";
  EXPECT_TRUE(askedForTimeFrame);
  bool reportedUpdating = false;
  for (const json& entry : Calls("status"))
    for (const json& field : entry["records"].at(2))
      reportedUpdating = reportedUpdating || field.value("text", "") == "Updating";
  EXPECT_TRUE(reportedUpdating);
  EXPECT_EQ(sum, FileMD5Hex((FAgentDir / "Updates" / "Patches" / "1" / "Client.zip").string()));

  // The script stopped the agent, let the patch program install the patch, started it again.
  const auto calls = PatcherCalls();
  ASSERT_EQ(3u, calls.size()) << FileText(FPatcherCalls);
  EXPECT_EQ("/Action=StopService", calls[0][0]);
  EXPECT_EQ("/Action=Execute", calls[1][0]);
  EXPECT_EQ("/Script=" + (FAgentDir / "PatchUpdate" / "Patches" / "1" / "PatchScript.xml").string(), calls[1][1]);
  EXPECT_EQ("/TargetDir=" + FAgentDir.string() + "/", calls[1].back());
  EXPECT_EQ("/Action=StartService", calls[2][0]);
  EXPECT_EQ("patch 7.2.1", FileText(FAgentDir / "PatchNote.txt"));

  // The agent, started again by the launcher, runs as 7.2.1 and is not asked to update again.
  EXPECT_EQ("1", Registrations().back().value("InstalledPatchLevel", ""));
  const TToolResult stop = Launcher({"/TERMINATE"});
  EXPECT_EQ(0, stop.ExitCode) << stop.Output << stop.Errors;
  EXPECT_EQ(SERVICE_STOPPED, AgentStatus().CurrentState);
  EXPECT_EQ(3u, PatcherCalls().size());
}

INSTANTIATE_TEST_SUITE_P(Locations, AgentUpdate, ::testing::Values(TLocation::Ftp, TLocation::Share),
                         [](const auto& AInfo) { return AInfo.param == TLocation::Ftp ? "Ftp" : "Share"; });

} // namespace
} // namespace quil
