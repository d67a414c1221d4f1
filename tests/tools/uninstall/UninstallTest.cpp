// The agent's uninstaller as the launcher runs it, in a test's private roots: a running service,
// its unit, the firewall table (real nft, in a network namespace of the test), the agent
// folder, state (with a setup folder the launcher left), runtime files and logs; what is kept on
// request; what others put into the agent folder; and the paths it refuses to touch.

#include "launcher/LauncherMain.h"
#include "platform/PlatformPaths.h"
#include "platform/windows/Firewall.h"
#include "platform/windows/InstallerProcess.h"
#include "platform/windows/Registry.h"
#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceDatabase.h"
#include "tests/platform/servicecontrol/EndServices.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

namespace {

using namespace quil;
using namespace quil::platform;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr const char* kClientId = "{6F1C2A7E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";

class Uninstall : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: the uninstaller stops and deletes services as root";
    if (RunTool({"nft", "--version"}).ExitCode != 0 || ::unshare(CLONE_NEWNET) != 0)
      GTEST_SKIP() << "needs nft and a network namespace of its own";
    ::setenv("QUIL_NFT", "nft", 1);
    // A store of each case's own: the uninstaller removes the store under this process's
    // connections, which a new path leaves behind. Its folders are made again for the same reason.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(DataDir());
    fs::create_directories(RunDir());
    ::setenv("QUIL_REGISTRY", (DataDir() / ("registry-" + name + ".db")).c_str(), 1);
    ASSERT_EQ(0, RunTool({"nft", "add", "table", "inet", FirewallTableName}).ExitCode);
    OverrideServiceRunner(TServiceRunner::srSupervisor);

    // The agent folder: the uninstaller, its library and the supervisor, with the test
    // service as the agent's program.
    fs::create_directories(FAgentDir);
    for (const char* name : {"unins000", "libQuilPlatform.so", "QuilServiceSupervisor", "quil-regedit"})
      fs::copy_file(fs::path(QUIL_STAGE_DIR) / name, FAgentDir / name);
    fs::copy_file(QUIL_TEST_SERVICE, FAgentDir / "QuilClientService");
    std::ofstream(FAgentDir / "Client.ini") << "[Servers]\nMax=0\n";
    std::ofstream(FAgentDir / "ClientID.ini") << "[ClientID]\nValue=" << kClientId << "\n";
    fs::create_directories(FAgentDir / "Plugins" / "Managers");

    TServiceEntry entry;
    entry.Name = "QuilClient";
    entry.DisplayName = "Quil Client";
    entry.ImagePath = "\"" + (FAgentDir / "QuilClientService").string() + "\" QuilClient normal";
    ASSERT_TRUE(CreateServiceEntry(entry));
    TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    TServiceHandle service = OpenService(manager, "QUILCLIENT", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(StartService(service)) << GetLastError();

    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("StoredClientID", "{11111111-2222-3333-4444-555555555555}");
    registry.WriteString("DirectDebugDirectory", FLogs.string());
    registry.WriteInteger("DebugEnabled", 1);
    fs::create_directories(FLogs);
    std::ofstream(FLogs / "quilclientservice.sil") << "log";
    fs::create_directories(DataDir() / "Ulvex" / "Quil" / "ClientTasks");
    std::ofstream(RunDir() / "QuilClient.extra") << "x";
    fs::create_directories(FSetup / "Client");
    std::ofstream(FSetup / "Client" / "Data.cab") << "x";
    // The old setup folder's name in the temporary folder is anyone's: not the uninstaller's.
    fs::create_directories(FOtherSetup);
    std::ofstream(FOtherSetup / "theirs") << "x";
  }
  void TearDown() override {
    if (::geteuid() != 0)
      return;
    test::EndEveryService();
    (void)DeleteServiceEntry("QuilClient");
    OverrideServiceRunner(std::nullopt);
  }

  // The store as another process sees it: this one holds connections to the removed file.
  std::string Registry(const std::vector<std::string>& AArgs) {
    std::vector<std::string> args = {(fs::path(QUIL_STAGE_DIR) / "quil-regedit").string()};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    const TToolResult result = RunTool(args);
    return result.ExitCode == 0 ? result.Output : "exit " + std::to_string(result.ExitCode);
  }

  bool TableExists() { return RunTool({"nft", "list", "table", "inet", FirewallTableName}).ExitCode == 0; }

  TToolResult RunUninstaller(const std::vector<std::string>& AArgs) {
    std::vector<std::string> args = {(FAgentDir / "unins000").string()};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    return RunTool(args);
  }

  test::TempDir FRoot;
  fs::path FAgentDir = FRoot / "opt" / "agent";
  fs::path FLogs = FRoot / "log" / "quil";
  fs::path FSetup = DataDir() / "DOQUILCLTINST.a1B2c3";
  fs::path FOtherSetup = fs::path(std::getenv("TMPDIR")) / "DOQUILCLTINST";
};

TEST_F(Uninstall, AfterTheLauncherRunsItNothingOfTheAgentIsLeftButTheClientId) {
  ASSERT_TRUE(TableExists());
  launcher::TLauncherOptions options;
  options.AppPath = FAgentDir;
  launcher::TDMMain(options).DoUninstallClient(FAgentDir);

  EXPECT_FALSE(fs::exists(FAgentDir));
  EXPECT_FALSE(fs::exists(RunDir()));
  EXPECT_FALSE(fs::exists(FLogs));
  EXPECT_FALSE(fs::exists(FSetup));
  EXPECT_TRUE(fs::exists(FOtherSetup / "theirs"));
  EXPECT_FALSE(TableExists());
  EXPECT_FALSE(fs::exists(SystemdUnitDir() / "quil-client.service"));
  // The store holds the agent's client ID for a re-installation, and nothing else: no service
  // entry, no settings, no firewall rules.
  std::vector<std::string> data;
  for (const auto& entry : fs::directory_iterator(DataDir()))
    data.push_back(entry.path().filename().string());
  EXPECT_THAT(data, ::testing::Each(::testing::StartsWith(RegistryPath().filename().string())))
      << ::testing::PrintToString(data);
  EXPECT_EQ("Software\\\n", Registry({"list", "\\"}));
  EXPECT_EQ(std::string("StoredClientID\tstring\t") + kClientId + "\n", Registry({"list", "\\Software\\Ulvex\\Quil"}));
  EXPECT_EQ("exit 1", Registry({"list", "HKLM\\SYSTEM"}));
}

TEST_F(Uninstall, KeepsWhatTheAdministratorChoseAndNothingElse) {
  {
    const TToolResult run = RunUninstaller({"/KEEP=config,logs"});
    EXPECT_EQ(0, run.ExitCode) << run.Output << run.Errors;
    EXPECT_THAT(run.Output, HasSubstr("Service \"QuilClient\" deleted"));
  }
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(FAgentDir))
    kept.push_back(entry.path().filename().string());
  EXPECT_THAT(kept, ::testing::UnorderedElementsAre("Client.ini", "ClientID.ini"));
  EXPECT_TRUE(fs::exists(FLogs / "quilclientservice.sil"));
  // No client ID kept: the store goes with the rest of the state.
  EXPECT_FALSE(fs::exists(DataDir()));
  EXPECT_FALSE(TableExists());

  // Put back, the uninstaller finds no agent program there any more and removes nothing.
  for (const char* name : {"unins000", "libQuilPlatform.so"})
    fs::copy_file(fs::path(QUIL_STAGE_DIR) / name, FAgentDir / name);
  const TToolResult again = RunUninstaller({"/SILENT"});
  EXPECT_EQ(1, again.ExitCode);
  EXPECT_THAT(again.Errors, HasSubstr("it is not an agent folder"));
  EXPECT_TRUE(fs::exists(FAgentDir / "Client.ini"));
}

TEST_F(Uninstall, RefusesPathsThatAreNotPlainlyTheAgentsAndBadCommandLines) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"/KEEP=everything"}, {"/QUIET"}, {"--force"}, {"help"}}) {
    const TToolResult run = RunUninstaller(args);
    EXPECT_EQ(2, run.ExitCode) << args[0];
    EXPECT_THAT(run.Errors, HasSubstr("usage: unins000")) << args[0];
  }
  const TToolResult help = RunUninstaller({"--help"});
  EXPECT_EQ(0, help.ExitCode);
  EXPECT_THAT(help.Output, HasSubstr("/KEEP="));
  EXPECT_TRUE(fs::exists(FAgentDir / "QuilClientService"));

  // A runtime folder that is not named for the agent, and one that only a link names so.
  char plain[] = "/tmp/agent-run-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(plain));
  std::ofstream(fs::path(plain) / "keep") << "x";
  for (const fs::path& run : {fs::path(plain), FRoot / "quil-run-link"}) {
    if (run != fs::path(plain))
      fs::create_directory_symlink(plain, run);
    const TToolResult result =
        RunTool({"env", "QUIL_RUN=" + run.string(), (FAgentDir / "unins000").string(), "/SILENT"});
    EXPECT_EQ(1, result.ExitCode) << run;
    EXPECT_THAT(result.Errors, HasSubstr("is not named for the agent and is not removed")) << run;
    EXPECT_THAT(result.Errors, HasSubstr("nothing was removed")) << run;
    EXPECT_TRUE(fs::exists(fs::path(plain) / "keep")) << run;
  }
  fs::remove_all(plain);
  // Nothing else went either.
  EXPECT_TRUE(fs::exists(FAgentDir / "QuilClientService"));
  EXPECT_TRUE(fs::exists(FLogs / "quilclientservice.sil"));
  EXPECT_TRUE(ServiceEntryExists("QuilClient"));
  EXPECT_TRUE(TableExists());
}

TEST_F(Uninstall, TheAgentFolderLosesWhatTheInstallPutThereAndKeepsWhatOthersPutThere) {
  const fs::path outside = FRoot / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "x") << "x";
  fs::create_directories(FAgentDir / "doc");
  std::ofstream(FAgentDir / "doc" / "administration.md") << "guide";
  std::ofstream(FAgentDir / "doc" / "notes.txt") << "theirs";
  fs::create_directories(FAgentDir / "important");
  std::ofstream(FAgentDir / "important" / "data.txt") << "theirs";
  fs::create_directory_symlink(outside, FAgentDir / "link");
  std::ofstream(FAgentDir / "install-manifest.txt")
      << "unins000\nlibQuilPlatform.so\nQuilServiceSupervisor\nquil-regedit\nQuilClientService\n"
      << "doc/administration.md\nlink/x\n../outside/x\n/etc/hostname\ninstall-manifest.txt\n";

  const TToolResult run = RunUninstaller({"/KEEP="});
  EXPECT_EQ(1, run.ExitCode) << run.Output << run.Errors;
  for (const fs::path& kept :
       {FAgentDir / "important" / "data.txt", FAgentDir / "doc" / "notes.txt", FAgentDir / "link"})
    EXPECT_THAT(run.Errors, HasSubstr("kept \"" + kept.string() + "\": the install did not put it there"));
  EXPECT_THAT(run.Errors, HasSubstr("holds what the install did not put there and is kept (/FORCE removes it too)"));
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(FAgentDir))
    left.push_back(entry.path().lexically_relative(FAgentDir).string());
  EXPECT_THAT(left, ::testing::UnorderedElementsAre("doc", "doc/notes.txt", "important", "important/data.txt", "link"));
  EXPECT_TRUE(fs::exists(outside / "x"));
  EXPECT_TRUE(fs::exists("/etc/hostname"));
  // The rest of the agent went all the same.
  EXPECT_FALSE(fs::exists(DataDir()));
  EXPECT_FALSE(ServiceEntryExists("QuilClient"));

  // Told to, it removes the folder whole.
  for (const char* name : {"unins000", "libQuilPlatform.so"})
    fs::copy_file(fs::path(QUIL_STAGE_DIR) / name, FAgentDir / name);
  fs::copy_file(QUIL_TEST_SERVICE, FAgentDir / "QuilClientService");
  ASSERT_EQ(0, RunTool({"nft", "add", "table", "inet", FirewallTableName}).ExitCode);
  const TToolResult forced = RunUninstaller({"/KEEP=", "/FORCE"});
  EXPECT_EQ(0, forced.ExitCode) << forced.Output << forced.Errors;
  EXPECT_FALSE(fs::exists(FAgentDir));
  EXPECT_TRUE(fs::exists(outside / "x"));
}

} // namespace
