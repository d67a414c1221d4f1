// The launcher's flows in temporary roots: the staged agent folder, zipped with the zip tool,
// is installed, started, stopped, re-installed and removed; the agent talks to the stand-in
// server. Waits run on a fake clock.

#include "launcher/LauncherCommandLine.h"
#include "launcher/LauncherMain.h"
#include "launcher/LauncherProcesses.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/IniFiles.h"
#include "platform/windows/InstallerProcess.h"
#include "platform/windows/Registry.h"
#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceDatabase.h"
#include "tests/platform/servicecontrol/EndServices.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/support/KeyholdFixture.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quil::launcher {
namespace {

using namespace quil::platform;
using test::json;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; from a
// helper it would end only the helper. Used in SetUp it keeps the test body from running, though
// TearDown is still called.
#define QUIL_REQUIRE_ROOT()                                                                                            \
  if (::geteuid() != 0)                                                                                                \
  GTEST_SKIP() << "needs root: the launcher installs and starts services as root"

using quil::test::kClientId;
constexpr const char* kQuilKey = "\\SOFTWARE\\ULVEX\\QUIL";

// The staged agent folder as the setup package, made once per test process.
fs::path SetupArchive() {
  // The static is filled on the first call, so zip runs once however many tests copy the archive.
  // If the lambda throws, the static stays unset and the next call tries again.
  static const fs::path archive = [] {
    const fs::path file = test::TestRoot() / "Data.cab";
    // After "-c" and the script, the shell takes the next two arguments as $0 and $1: the staged
    // folder and the archive. Changing into the folder first makes the archived names relative to
    // it, so "Client.ini" and not a full path. "-0" stores without compressing, which saves time.
    const TToolResult zip = RunTool(
        {"/bin/sh", "-c", "cd \"$0\" && exec zip -q -r -0 \"$1\" .", std::string(QUIL_STAGE_DIR), file.string()});
    if (zip.ExitCode != 0)
      throw std::runtime_error("zip failed: " + zip.Errors);
    return file;
  }();
  return archive;
}

// A file that cannot be opened gives an empty string and no error, so a comparison with expected
// text fails in the test instead of throwing. Where a missing and an empty file must be told
// apart, check existence as well.
std::string FileText(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Empty both when the key is missing and when no ID is stored.
std::string StoredClientId() {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  return registry.OpenKeyReadOnly(kQuilKey) ? registry.ReadString("StoredClientID") : std::string();
}

// The ASSERT ends only this helper; the calling test goes on after a failure, so look here first
// when a stored ID seems to be missing.
void StoreClientId(const std::string& AValue) {
  TRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kQuilKey, true));
  registry.WriteString("StoredClientID", AValue);
}

// Without a service entry, or when the query fails, the state is 0, which is none of the SERVICE_
// states. Tests can therefore tell "no such service" from SERVICE_STOPPED.
TServiceStatus AgentStatus() {
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_CONNECT);
  TServiceHandle service = OpenService(manager, kLauncherServiceName, SERVICE_QUERY_STATUS);
  TServiceStatus status;
  if (!service || !QueryServiceStatusEx(service, status))
    status.CurrentState = 0;
  return status;
}

// The launcher's setup folders in AFolder.
std::vector<std::string> SetupFolders(const fs::path& AFolder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code given, a folder that does not exist yields no entries instead of throwing,
  // so the list is empty for it. The check of rfind at position 0 is a prefix test, so folders
  // with a suffix after the name count too.
  for (const auto& entry : fs::directory_iterator(AFolder, error))
    if (entry.path().filename().string().rfind("DOQUILCLTINST", 0) == 0)
      names.push_back(entry.path().filename().string());
  return names;
}

// Polls (at most 60 seconds) until AReady holds.
bool WaitFor(const std::function<bool()>& AReady) {
  // This sleeps in real time, not on the fake clock, because the agent is a process of its own:
  // 6000 rounds of 10 ms make the 60 seconds, plus the time AReady takes.
  for (int i = 0; i < 6000; ++i) {
    if (AReady())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look, since the state may have changed during the last sleep.
  return AReady();
}

// Fixture for runs of TDMMain inside the test process, with its folders below FRoot. The service
// database, the registry and the service runner outlive a single test, so SetUp clears them before
// use and TearDown puts them back.
class LauncherProgram : public ::testing::Test {
protected:
  void SetUp() override {
    QUIL_REQUIRE_ROOT();
    // Holds for the whole process until TearDown passes std::nullopt.
    OverrideServiceRunner(TServiceRunner::srSupervisor);
    // Crypted values, even empty ones, need the encryption library and its key.
    test::UseStagedKeyhold();
    // The registry and the service entry may still hold what an earlier test left; a stored client
    // ID or an existing service would change which way the launcher goes.
    test::ClearAgentRegistry();
    (void)DeleteServiceEntry(kLauncherServiceName);
    fs::create_directories(FLauncherDir);
    fs::create_directories(FTemp);
    fs::permissions(FTemp, fs::perms::owner_all);
    CopySetup();
  }
  void CopySetup() {
    // fs::copy_file without an overwrite option fails on an existing target, so the old copy goes
    // first. BadSetupInputInstallsNothing relies on this to replace an archive it has spoiled.
    fs::remove(FLauncherDir / "Data.cab");
    fs::copy_file(SetupArchive(), FLauncherDir / "Data.cab");
    // Sets mode 0644 outright, so that neither the umask nor the mode of the staged archive
    // decides whether the launcher accepts the setup.
    fs::permissions(FLauncherDir / "Data.cab",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  // Runs even after a skip in SetUp. Without root nothing was set up, so there is nothing to undo.
  void TearDown() override {
    if (::geteuid() != 0)
      return;
    // The processes end before their service entry is removed and while the runner chosen in SetUp
    // is still in force.
    test::EndEveryService();
    (void)DeleteServiceEntry(kLauncherServiceName);
    OverrideServiceRunner(std::nullopt);
    test::DropKeyhold();
  }

  // Call this before WriteSettings and Options: the first takes the port from FServer, the second
  // its CA file. APushCodes are the codes for the "agentpush" call; {3} is used where the launcher
  // has to go on to the next server.
  void StartServer(const std::vector<int>& APushCodes = {0}) {
    FServer = std::make_unique<test::TStandinServer>(
        FServerDir,
        json{{"calls",
              {{"registration",
                {{"answer",
                  {{"ClientConfig",
                    {{"ConnectionReadTimeout", 120}, {"PortRangeStart", 12666}, {"PortRangeEnd", 12699}}},
                   {"files",
                    json::array({{{"name", "RepoMesh.xml"}, {"text", "<?xml version=\"1.0\"?><Repositories/>"}}})}}}}},
               {"agentpush", {{"codes", APushCodes}}},
               {"rollout", {{"codes", {0}}}}}}});
    // The launcher under test gets the same CA file through the handlers in Options; the registry
    // value serves what reads its settings from there.
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", FServer->CAFile());
  }

  // "Settings.ini" above the launcher's folder, naming the stand-in server.
  std::string WriteSettings(int APort = 0) {
    // APort 0 stands for the port of FServer, which must then exist. The text is returned as
    // written, so that a test can compare the installed Client.ini with it byte for byte. Max=0
    // goes with a single section, SERVER|0.
    const std::string text =
        "[CLTDEFLOC]\nVALUE=1\n[Servers]\nMax=0\n[SERVER|0]\nServername=127.0.0.1\nServerPort=" +
        std::to_string(APort ? APort : FServer->Port()) +
        "\nServerId={0B7D5C3A-2E19-4F68-9A47-5C3D2B1A0F9E}\n[CLIENTPORT]\nValue=" + std::to_string(test::DeadPort()) +
        "\n";
    std::ofstream(FMedia / "Settings.ini") << text;
    return text;
  }

  // Builds fresh options for each launcher. The sleep function keeps a pointer to the fixture, so
  // the options must not outlive the test.
  TLauncherOptions Options(std::vector<std::string> AParams) {
    TLauncherOptions options;
    options.AppPath = FLauncherDir;
    options.Params = std::move(AParams);
    // Both install roots are the same folder, so a test that blocks it leaves the launcher no
    // other place to install to.
    options.Roots = {FAgentDir, FAgentDir};
    options.SetupRoot = FSetupRoot;
    options.Waits = FWaits;
    // A pending service is looked at again once its state moved on, or after at most a second.
    options.ServiceWaits.Sleep = [this](std::chrono::milliseconds AWait) {
      const TServiceStatus from = AgentStatus();
      for (int i = 0;
           i < 100 && AgentStatus().CurrentState == from.CurrentState && AgentStatus().CheckPoint == from.CheckPoint;
           ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The clock advances by the full wait asked for, even if the loop ended early. The
      // launcher's time limits thus run out after a number of waits, however short those really
      // were.
      FClock->Advance(AWait);
    };
    // Without a server the CA file is an empty path, which will do for tests that reach no server.
    options.IOHandlers = test::TrustingHandlers(FServer ? FServer->CAFile() : std::string(), FWaits);
    // A fixed value in place of chance keeps the waits the same from run to run.
    options.RandomSeconds = [] { return 3; };
    options.ComputerName = [] { return "WORKSTATION7"; };
    return options;
  }

  // Each call makes a new TDMMain, so nothing kept in the object passes from one run to the next.
  // FLog does go on, and checks on its text see all runs of the test so far.
  int Run(std::vector<std::string> AParams) { return TDMMain(Options(std::move(AParams))).Run(); }

  bool AgentRuns() { return AgentStatus().CurrentState == SERVICE_RUNNING; }

  // Needs StartServer first, as FServer is used unchecked. Requests without a "family" count as
  // family "".
  std::vector<json> Calls(const std::string& AFamily) {
    std::vector<json> calls;
    for (const json& entry : FServer->Requests())
      if (entry.value("family", "") == AFamily)
        calls.push_back(entry);
    return calls;
  }

  // The order of these members matters: the override and the waits are built from FClock, the
  // paths from FRoot. Destruction goes in reverse, so FServer ends before its folder FServerDir is
  // removed.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<test::TFakeWaits> FWaits = std::make_shared<test::TFakeWaits>(FClock);
  test::TempDir FRoot;
  test::TempDir FServerDir;
  fs::path FMedia = FRoot / "media";
  fs::path FLauncherDir = FMedia / "Installer";
  // Several levels below FRoot, none of them made by SetUp, so tests can check that the launcher
  // makes the parents and removes them again after a failure.
  fs::path FAgentDir = FRoot / "opt" / "quil" / "agent";
  fs::path FTemp = FRoot / "tmp";
  // Empty: the state folder.
  fs::path FSetupRoot;
  std::unique_ptr<test::TStandinServer> FServer;
  test::TLogCapture FLog;
};

// One agent goes through its whole life here, each step building on the one before: install, wait
// until ready, stop, restart, and removal of the service.
TEST_F(LauncherProgram, InstallsStartsStopsRestartsAndRemovesTheAgent) {
  StartServer();
  const std::string settings = WriteSettings();
  // Another user's folder of the setup folder's old name stops nothing.
  const fs::path planted = fs::path(std::getenv("TMPDIR")) / "DOQUILCLTINST";
  fs::create_directories(planted / "Client");
  // Gives the folder to a user other than root, who runs the test.
  ASSERT_EQ(0, ::chown(planted.c_str(), 65534, 65534));
  // The install carries this file into the agent folder, where the ReadInstallRoots check and the
  // manifest check below look for it.
  std::ofstream(FLauncherDir / "Launcher.ini") << "[Install]\nAgentDir=" << FAgentDir.string() << "\n";
  {
    // An old autostart value that the install has to remove. The block closes the key before the
    // launcher runs.
    TRegistry run(HKEY_CURRENT_USER);
    ASSERT_TRUE(run.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", true));
    run.WriteString("QUILCLIENT", "/old/Launcher");
  }
  EXPECT_EQ(lxSuccess, Run({"/MakeNewClientId"})) << FLog.Text();

  ASSERT_TRUE(fs::is_regular_file(FAgentDir / "QuilClientService")) << FLog.Text();
  TGUID id;
  // SetUp cleared the registry, so a valid GUID here was stored during this run.
  EXPECT_TRUE(TGUID::TryParse(StoredClientId(), id));
  const auto entry = ReadServiceEntry(kLauncherServiceName);
  ASSERT_TRUE(entry);
  // Only a part is compared, as the image path may carry quotes or parameters around the program.
  EXPECT_THAT(entry->ImagePath, HasSubstr((FAgentDir / "QuilClientService").string()));
  // The install turns Settings.ini into Client.ini without changing a byte.
  EXPECT_EQ(settings, FileText(FAgentDir / "Client.ini"));
  // A launcher run from the agent's folder, as the agent's restart runs it, finds it there.
  EXPECT_EQ(FAgentDir, ReadInstallRoots(FAgentDir).AgentDir);
  for (const auto& file : fs::recursive_directory_iterator(FAgentDir))
    EXPECT_EQ(fs::perms::none, file.status().permissions() & (fs::perms::group_write | fs::perms::others_write))
        << file.path();
  // FSetupRoot is empty in this test, so the setup folder was made in the state folder. The
  // planted folder lies below TMPDIR and is not counted.
  EXPECT_EQ(std::vector<std::string>{}, SetupFolders(DataDir()));
  // The manifest names what the install put there, and the folder's owner alone may change it.
  const std::string manifest = FileText(FAgentDir / "install-manifest.txt");
  // The line break belongs to each name, so that "Client.ini" is matched only where the line ends
  // there, not as the start of a longer name.
  for (const char* file : {"QuilClientService\n", "Client.ini\n", "Plugins/Managers/ListenerHub.mgp\n",
                           "install-manifest.txt\n", "Launcher.ini\n"})
    EXPECT_THAT(manifest, HasSubstr(file));
  // The running state alone does not show that the agent is done starting; Ready.dat is awaited
  // too, before the server is asked for the registration.
  ASSERT_TRUE(WaitFor([&] { return AgentRuns() && fs::exists(FAgentDir / "Ready.dat"); })) << FLog.Text();
  EXPECT_FALSE(Calls("registration").empty());
  TRegistry run(HKEY_CURRENT_USER, KEY_READ);
  // Passes when the key is gone as well as when only the value is.
  EXPECT_FALSE(run.OpenKeyReadOnly("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run") &&
               run.ValueExists("QUILCLIENT"));

  // With nothing to end, this switch leaves a message in the log and the agent running. It differs
  // from /TERMINATE below, which stops the service.
  Run({"-terminateapp"});
  EXPECT_THAT(FLog.Text(), HasSubstr("Found unnecessary TerminateApp CmdLineSwitch."));
  EXPECT_TRUE(AgentRuns());
  EXPECT_EQ(lxSuccess, Run({"/TERMINATE"}));
  // The service is stopped but its entry stays: a removed entry would give 0 here.
  EXPECT_EQ(SERVICE_STOPPED, AgentStatus().CurrentState);

  Run({"/RESTART"});
  EXPECT_TRUE(WaitFor([&] { return AgentRuns(); }));
  EXPECT_EQ(lxSuccess, Run({"/UNINSTALLSRV"}));
  EXPECT_FALSE(ServiceEntryExists(kLauncherServiceName));
  // /UNINSTALLSRV takes away the service entry, not the installed files.
  EXPECT_TRUE(fs::is_regular_file(FAgentDir / "QuilClientService"));
}

// MAKENEWCLIENTID goes with any switch; of the others the launcher's order decides, not the
// command line's.
TEST_F(LauncherProgram, OfSeveralSwitchesTheLaunchersOrderDecidesTheRun) {
  // "-terminateapp" comes first but is passed over for /MARKFORUNINSTALL. It is spelled in lower
  // case on purpose for the check below: HasSubstr minds case, so the logged command line does not
  // match "TerminateApp".
  EXPECT_EQ(lxSuccess, Run({"-terminateapp", "/MakeNewClientId", "/MARKFORUNINSTALL"}));
  EXPECT_THAT(FLog.Text(), HasSubstr("Found MakeNewClientId CmdLineSwitch."));
  EXPECT_THAT(FLog.Text(), HasSubstr("Found MarkForUninstall CmdLineSwitch."));
  EXPECT_THAT(FLog.Text(), Not(HasSubstr("TerminateApp")));
  EXPECT_THAT(FLog.Text(), Not(HasSubstr("No exclusive CmdLineSwitch found.")));
  EXPECT_TRUE(fs::is_regular_file(FLauncherDir / "Markunins.dat"));
}

TEST_F(LauncherProgram, ForceReinstallationKeepsTheClientIdAndRunsTheUninstallerFirst) {
  StartServer();
  WriteSettings();
  // An ID in the registry before the first install; the forced run later has to replace it with
  // the one in ClientID.ini.
  StoreClientId("{11111111-2222-3333-4444-555555555555}");
  Run({});
  ASSERT_TRUE(WaitFor([&] { return AgentRuns(); })) << FLog.Text();

  // From here on the installed folder is given things whose fate shows what a forced run does: the
  // client ID must survive, while Leftover.mgp, Version.ini and Old.xml must go.
  std::ofstream(FAgentDir / "ClientID.ini") << "[ClientID]\nValue=" << kClientId << "\n";
  std::ofstream(FAgentDir / "Plugins" / "Leftover.mgp") << "old";
  std::ofstream(FAgentDir / "Version.ini") << "[Version]\n";
  fs::create_directories(DataDir() / "Ulvex" / "Quil" / "ClientTasks");
  std::ofstream(DataDir() / "Ulvex" / "Quil" / "ClientTasks" / "Old.xml") << "old";
  const fs::path mark = FRoot / "uninstalled";
  // An uninstaller that others may change is never run.
  test::WriteFileWithMode(FAgentDir / "unins000", "#!/bin/sh\ntouch '" + mark.string() + ".planted'\n", 0777);
  // Calls the uninstall step alone, so that the mode check is tested without a whole
  // reinstallation. The script would leave a file with the ending ".planted", which cannot be
  // mistaken for the mark of the proper uninstaller.
  TDMMain(Options({})).DoUninstallClient(FAgentDir);
  EXPECT_FALSE(fs::exists(mark.string() + ".planted"));
  // The same path, now writable by its owner only, so it is run. The script writes its parameters
  // to the mark, which shows both that it ran and with what.
  test::WriteFileWithMode(FAgentDir / "unins000", "#!/bin/sh\necho \"$@\" > '" + mark.string() + "'\n", 0755);

  Run({"/FORCEREINSTALLATION"});
  EXPECT_EQ(kClientId, StoredClientId());
  EXPECT_EQ("/SILENT /VERYSILENT\n", FileText(mark));
  EXPECT_FALSE(fs::exists(FAgentDir / "Plugins" / "Leftover.mgp"));
  // The Plugins folder was emptied of old files but filled again from the setup.
  EXPECT_TRUE(fs::exists(FAgentDir / "Plugins" / "Managers"));
  EXPECT_FALSE(fs::exists(FAgentDir / "Version.ini"));
  // The agent started again may have made the folder anew, but without what was in it.
  EXPECT_FALSE(fs::exists(DataDir() / "Ulvex" / "Quil" / "ClientTasks" / "Old.xml"));
  EXPECT_THAT(FileText(FAgentDir / "ClientID.ini"), HasSubstr(kClientId));
  EXPECT_TRUE(WaitFor([&] { return AgentRuns(); })) << FLog.Text();
}

TEST_F(LauncherProgram, WhereNothingMayBeInstalledTheServersArePushedToOncePerRun) {
  // The first server answers the push with code 3, so the launcher has to try the second, which
  // answers 0.
  StartServer({3});
  auto second = std::make_unique<test::TempDir>();
  // Both servers use the same certificate files, because the launcher is given only the CA file of
  // FServer and must accept the second server with it.
  for (const char* file : {"ca.crt", "server.crt", "server.key"})
    fs::copy_file(FServerDir / file, *second / file);
  test::TStandinServer good(*second, json{{"calls", {{"agentpush", {{"codes", {0}}}}}}});
  // Max is the highest index and not a count: Max=1 covers SERVER|0 and SERVER|1.
  std::ofstream(FMedia / "Settings.ini") << "[Servers]\nMax=1\n[SERVER|0]\nServername=127.0.0.1\nServerPort="
                                         << FServer->Port() << "\nServerId=a\n[SERVER|1]\nServername=127.0.0.1\n"
                                         << "ServerPort=" << good.Port() << "\nServerId=b\n";
  // The install location lies below a file, so no folder can be made there.
  std::ofstream(FRoot / "opt") << "a file";
  // The launcher is kept as one object, since it is the object that must remember the push between
  // Run and the Execute after it.
  TDMMain launcher(Options({}));
  EXPECT_EQ(lxPushRequested, launcher.Run());
  launcher.Execute();

  EXPECT_THAT(FLog.Text(), HasSubstr("Cannot Create Dir " + FAgentDir.string()));
  EXPECT_EQ(1u, Calls("agentpush").size());
  // Calls reads FServer only, so the pushes to the second server are counted here; each comparison
  // that holds adds 1.
  std::size_t pushes = 0;
  for (const json& entry : good.Requests())
    pushes += entry.value("family", "") == "agentpush";
  EXPECT_EQ(1u, pushes);
  EXPECT_THAT(FLog.Text(), HasSubstr("Push was already requested, not sending again."));
  EXPECT_FALSE(ServiceEntryExists(kLauncherServiceName));
}

TEST_F(LauncherProgram, TheMarksForUninstallAndForPostDeployment) {
  StartServer();
  WriteSettings();
  EXPECT_EQ(lxSuccess, Run({"/MARKFORUNINSTALL"}));
  EXPECT_EQ("1", TMemIniFile((FLauncherDir / "Markunins.dat").string()).ReadString("Un", "un", ""));

  // Neither text is a GUID, so the run fails, and the check after the loop shows that it does so
  // before the server is called.
  for (const char* stored : {"not a GUID", ""}) {
    StoreClientId(stored);
    EXPECT_EQ(lxFailed, Run({"/MARKFORPOSTDEPLOYMENT"})) << stored;
  }
  EXPECT_TRUE(Calls("rollout").empty());
  StoreClientId(kClientId);
  EXPECT_EQ(lxSuccess, Run({"/MarkForPostDeployment"}));
  const auto marks = Calls("rollout");
  // An ASSERT, as the next lines read marks[0], which must exist.
  ASSERT_EQ(1u, marks.size());
  EXPECT_EQ(kClientId, marks[0]["xml_call"]["values"]["ClientId"]);
  EXPECT_EQ("rsPostDeployment", marks[0]["xml_call"]["values"]["RolloutStep"]);
  EXPECT_FALSE(ServiceEntryExists(kLauncherServiceName));
}

TEST_F(LauncherProgram, BadSetupInputInstallsNothing) {
  StartServer();
  const fs::path elsewhere = FRoot / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "keep") << "kept";
  struct TCase {
    const char* Name;
    // Spoils one thing in an otherwise good setup, so a failed run can be put down to that.
    std::function<void()> Prepare;
  };
  // The functions capture by reference and read FSetupRoot when they are called. It is set only
  // after this table, but before the first call.
  const std::vector<TCase> cases{
      {"a setup root planted as a link", [&] { fs::create_directory_symlink(elsewhere, FSetupRoot); }},
      {"a setup root open to all",
       [&] {
         fs::create_directory(FSetupRoot);
         fs::permissions(FSetupRoot, fs::perms::all);
       }},
      {"a setup root of another user",
       [&] {
         fs::create_directory(FSetupRoot);
         ASSERT_EQ(0, ::chown(FSetupRoot.c_str(), 65534, 65534));
       }},
      {"no Settings.ini", [&] { fs::remove(FMedia / "Settings.ini"); }},
      {"a Settings.ini naming no server", [&] { std::ofstream(FMedia / "Settings.ini") << "[CLIENTPORT]\nValue=1\n"; }},
      {"a setup others may change",
       [&] { fs::permissions(FLauncherDir / "Data.cab", fs::perms::others_write, fs::perm_options::add); }},
      {"a setup that is no archive", [&] { std::ofstream(FLauncherDir / "Data.cab") << "MZ not a zip"; }},
  };
  // Not empty, so the setup folders are made here and not in the state folder, and each case can
  // plant its own root.
  FSetupRoot = FRoot / "state";
  for (const TCase& c : cases) {
    // Restores Settings.ini before each case, as two of them remove or overwrite it.
    WriteSettings();
    c.Prepare();
    EXPECT_EQ(lxFailed, Run({})) << c.Name;
    EXPECT_FALSE(ServiceEntryExists(kLauncherServiceName)) << c.Name;
    // No folder of the run stays: neither the agent folder (nor the one above it) nor a setup folder.
    EXPECT_FALSE(fs::exists(FRoot / "opt")) << c.Name;
    EXPECT_EQ(std::vector<std::string>{}, SetupFolders(FSetupRoot)) << c.Name;
    // For the case with the link this removes the link and not the folder it points to; "keep" is
    // checked after the loop.
    fs::remove_all(FSetupRoot);
    CopySetup();
  }
  EXPECT_EQ("kept", FileText(elsewhere / "keep"));
  // The log spans the whole loop, so this holds if any one of the cases wrote the message.
  EXPECT_THAT(FLog.Text(), HasSubstr("FLocalFileDir is still empty, this should not happen!"));
}

TEST_F(LauncherProgram, AStoppedServiceIsStartedOnceOrWithRestartUpToTenTimes) {
  fs::create_directories(FAgentDir);
  // An empty file is enough for the launcher to take the agent as installed. What really starts is
  // the test service named in the entry's image path.
  test::WriteFileWithMode(FAgentDir / "QuilClientService", "", 0755);
  TServiceEntry entry;
  entry.Name = "QuilClient";
  entry.DisplayName = "Quil Client";
  // The quotes keep a program path with spaces in one piece; the service name and the mode "crash"
  // follow as parameters.
  entry.ImagePath = "\"" + std::string(QUIL_TEST_SERVICE) + "\" QuilClient crash";
  ASSERT_TRUE(CreateServiceEntry(entry));
  // Counts over the whole log, so the numbers add up across runs: 1 after the plain run, then 1 +
  // 10 = 11 after /RESTART.
  auto starts = [&] {
    const std::string log = FLog.Text();
    std::size_t count = 0;
    for (auto at = log.find("Starting service \"QUILCLIENT\""); at != std::string::npos;
         at = log.find("Starting service \"QUILCLIENT\"", at + 1))
      ++count;
    return count;
  };
  Run({});
  EXPECT_EQ(1u, starts());
  EXPECT_EQ(lxFailed, Run({"/RESTART"}));
  EXPECT_EQ(11u, starts());
  // Ten starts have nine waits of one second between them; there is none after the last start, nor
  // in the plain run before.
  EXPECT_EQ(std::vector<long>(9, 1), FWaits->Seconds());
  EXPECT_THAT(FLog.Text(), HasSubstr("Service failed to start, please check quil and windows event logs."));
}

TEST_F(LauncherProgram, TheRunFailsWhenTheServiceDoesNotRunAtItsEndAndSaysWhy) {
  fs::create_directories(FAgentDir);
  test::WriteFileWithMode(FAgentDir / "QuilClientService", "", 0755);
  struct TCase {
    const char* Mode;
    const char* Reason;
  };
  // The reason for "starting" is also the beginning of the one for "unreachable", so that text
  // alone does not separate the two; the check on "it says:" below does.
  for (const TCase& c :
       std::vector<TCase>{{"starting", "it is still starting"},
                          {"unreachable", "it is still starting, as the agent is until it has its client ID"},
                          {"crash", "it was ended by signal 6"}}) {
    TServiceEntry entry;
    entry.Name = "QuilClient";
    entry.ImagePath = "\"" + std::string(QUIL_TEST_SERVICE) + "\" QuilClient " + c.Mode;
    ASSERT_TRUE(CreateServiceEntry(entry));
    // Kept as an object, because Failure and LastError are read after the run.
    TDMMain launcher(Options({}));
    EXPECT_EQ(lxFailed, launcher.Run()) << c.Mode;
    // A start that failed at once says so first, with the reason after it.
    EXPECT_THAT(launcher.Failure() + "\n" + launcher.LastError(),
                HasSubstr("The service \"QUILCLIENT\" does not run: " + std::string(c.Reason)))
        << c.Mode;
    // What the service says keeps it from its work comes with the reason.
    EXPECT_EQ(std::string(c.Mode) == "unreachable",
              launcher.Failure().find("it says: No management server answered") != std::string::npos)
        << c.Mode;
    // The next case creates an entry of the same name, so process and entry have to be gone first.
    test::EndEveryService();
    (void)DeleteServiceEntry("QuilClient");
  }
}

TEST_F(LauncherProgram, AnAccountThatCannotBeUsedFailsTheRunBeforeAnythingIsDone) {
  StartServer();
  WriteSettings();
  struct TCase {
    std::vector<std::string> Params;
    std::optional<std::string> Environment;
    const char* Failure;
  };
  // In turn: no password from anywhere, a password on the command line, and one from the
  // environment with the name between "@" signs. The last failure names "nobody", which shows that
  // the signs are taken off.
  for (const TCase& c :
       std::vector<TCase>{{{"/RESTART", "nobody"}, std::nullopt, "The account \"nobody\" came without a password"},
                          {{"/RESTART", "nobody", "wrong"}, std::nullopt, "The account \"nobody\" cannot be used"},
                          {{"/RESTART", "@nobody@"}, "wrong", "The account \"nobody\" cannot be used"}}) {
    TLauncherOptions options = Options(c.Params);
    options.PasswordFromEnvironment = [&] { return c.Environment; };
    TDMMain launcher(options);
    EXPECT_EQ(lxFailed, launcher.Run()) << c.Params.size();
    EXPECT_THAT(launcher.Failure(), HasSubstr(c.Failure)) << c.Params.size();
    // Server and settings are ready for an install, so a missing folder shows that the account was
    // checked first.
    EXPECT_FALSE(fs::exists(FAgentDir)) << c.Params.size();
    EXPECT_FALSE(ServiceEntryExists(kLauncherServiceName)) << c.Params.size();
  }
}

// Every file below AFolder, with its size.
std::map<std::string, std::uintmax_t> Tree(const fs::path& AFolder) {
  // Folders are listed too, with size 0, so a new empty folder shows up in a comparison. A change
  // that keeps a file's size does not. The walk ends at the first error.
  std::map<std::string, std::uintmax_t> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(AFolder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    tree[it->path().string()] = it->is_regular_file() ? it->file_size() : 0;
  return tree;
}

// The real program, with its stores in a folder of its own.
class LauncherRun : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"QUIL_RUN", "QUIL_DATA", "QUIL_REGISTRY", "TMPDIR"}) {
      const char* value = std::getenv(name);
      FSaved.emplace_back(name, value ? value : "");
    }
    setenv("QUIL_RUN", (FStores / "run").c_str(), 1);
    setenv("QUIL_DATA", (FStores / "data").c_str(), 1);
    setenv("QUIL_REGISTRY", (FStores / "data" / "registry.db").c_str(), 1);
    // TMPDIR is the folder itself, so even a temporary file left by the launcher makes it
    // non-empty and is noticed.
    setenv("TMPDIR", FStores.Path().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : FSaved)
      setenv(name.c_str(), value.c_str(), 1);
  }
  TToolResult Launch(std::vector<std::string> AParams) {
    AParams.insert(AParams.begin(), QUIL_LAUNCHER);
    return RunTool(AParams);
  }

  test::TempDir FStores;
  std::vector<std::pair<std::string, std::string>> FSaved;
};

TEST_F(LauncherRun, HelpVersionAndAnUnknownSwitchAnswerAtOnceAndTouchNothing) {
  const fs::path programDir = fs::path(QUIL_LAUNCHER).parent_path();
  // A picture of the program's own folder before the runs, compared after each of them.
  const auto programFiles = Tree(programDir);
  struct TCase {
    std::vector<std::string> Params;
    int Exit;
    const char* Output;
    const char* Errors;
  };
  // An empty Output or Errors matches any text, so only the filled column is checked. Help wins
  // even next to /MAKENEWCLIENTID, and an unknown switch is refused behind a valid one. With four
  // parameters "user" is no longer taken as an account, so it is reported as no switch.
  for (const TCase& c : std::vector<TCase>{
           {{"--help"}, lxSuccess, "Exit status:", ""},
           {{"-h"}, lxSuccess, "Exit status:", ""},
           {{"/?"}, lxSuccess, "Exit status:", ""},
           {{"/MAKENEWCLIENTID", "--help"}, lxSuccess, "Exit status:", ""},
           {{"--version"}, lxSuccess, "Launcher ", ""},
           {{"--install"}, lxUsage, "", "unknown switch \"--install\""},
           {{"/RESTART", "/Bogus", "a", "b"}, lxUsage, "", "unknown switch \"/Bogus\""},
           {{"-TerminateApps"}, lxUsage, "", "Exit status:"},
           {{"help"}, lxUsage, "", "\"help\" is no switch"},
           {{"/TERMINATE", "--bogus"}, lxUsage, "", "unknown switch \"--bogus\""},
           {{"/RESTART", "user", "password", "more"}, lxUsage, "", "\"user\" is no switch"},
       }) {
    const TToolResult run = Launch(c.Params);
    EXPECT_EQ(c.Exit, run.ExitCode) << c.Params.front() << run.Errors;
    EXPECT_THAT(run.Output, HasSubstr(c.Output)) << c.Params.front();
    EXPECT_THAT(run.Errors, HasSubstr(c.Errors)) << c.Params.front();
    if (c.Params.front() == "--help")
      for (const std::string& name : LauncherSwitches())
        EXPECT_THAT(run.Output, HasSubstr("/" + name));
    // The stores would all lie in this folder, so an empty one means that the launcher did not
    // even create its registry.
    EXPECT_TRUE(fs::is_empty(FStores.Path())) << c.Params.front();
    EXPECT_EQ(programFiles, Tree(programDir)) << c.Params.front();
  }
}

TEST_F(LauncherRun, AFailedRunSaysWhyAndEndsWithAnErrorStatus) {
  // No stored client ID: nothing to mark.
  const TToolResult run = Launch({"/MARKFORPOSTDEPLOYMENT"});
  EXPECT_EQ(lxFailed, run.ExitCode);
  EXPECT_THAT(run.Errors, HasSubstr("Launcher: failed: No valid stored client ID"));
}

TEST(LauncherCommandLine, SwitchesAreWholeParametersWithASlashOrADash) {
  struct TCase {
    std::vector<std::string> Params;
    const char* Switch;
    bool Found;
  };
  // Case does not matter, but the name must match as a whole after exactly one slash or dash: in
  // "--TERMINATE" a dash is left over, and "/TERMINATEAPP" is more than "TERMINATE".
  for (const TCase& c : std::vector<TCase>{{{"/terminate"}, "TERMINATE", true},
                                           {{"-Terminate"}, "TERMINATE", true},
                                           {{"/TERMINATEAPP"}, "TERMINATE", false},
                                           {{"TERMINATE"}, "TERMINATE", false},
                                           {{"x", "/TerminateApp"}, "TERMINATEAPP", true},
                                           {{"--TERMINATE"}, "TERMINATE", false},
                                           {{"/"}, "TERMINATE", false}})
    EXPECT_EQ(c.Found, FindCmdLineSwitch(c.Params, c.Switch)) << c.Params.back() << " " << c.Switch;
}

TEST(LauncherCommandLine, TheAccountComesWithExactlyThreeParametersOrFromStandardInputOrTheEnvironment) {
  test::TLogCapture log;
  struct TCase {
    std::vector<std::string> Params;
    std::optional<std::string> Environment;
    const char* User;
    const char* Password;
    bool Warned;
  };
  // One "@" at both ends is taken off and those inside stay: "@p@ss@" becomes "p@ss", while
  // "ad@corp" is left as it is. The warning is due only when the password itself stands on the
  // command line, not for "-" or the environment. Two or four parameters give no account unless
  // the environment supplies the password for the two.
  const std::vector<TCase> cases{
      {{"/RESTART", "admin"}, std::nullopt, "", "", false},
      {{"/RESTART", "@admin@", "@p@ss@"}, std::nullopt, "admin", "p@ss", true},
      {{"/RESTART", "ad@corp", "p@ss"}, std::nullopt, "ad@corp", "p@ss", true},
      {{"/RESTART", "admin", "-"}, std::nullopt, "admin", "from stdin", false},
      {{"/RESTART", "admin"}, std::string("@from env@"), "admin", "from env", false},
      {{"/RESTART", "a", "b", "c"}, std::nullopt, "", "", false},
  };
  for (const TCase& c : cases) {
    const std::string before = log.Text();
    TLauncherOptions options;
    options.AppPath = "/nonexistent";
    options.Params = c.Params;
    options.ReadPassword = [] { return std::string("from stdin"); };
    options.PasswordFromEnvironment = [&] { return c.Environment; };
    // The constructor alone works out the account; Run is not called here.
    TDMMain launcher(options);
    EXPECT_EQ(c.User, launcher.User()) << c.Params.size();
    EXPECT_EQ(c.Password, launcher.Password()) << c.Params.size();
    // The log goes on across cases, so the part from the old length on is what this launcher
    // wrote.
    const std::string added = log.Text().substr(before.size());
    EXPECT_EQ(c.Warned, added.find("every local user can read it") != std::string::npos) << c.Params.size();
    if (c.Params.size() == 3) {
      // For "-" the password that was read in must not be logged; otherwise the third parameter
      // must not be, in the form it was given.
      EXPECT_THAT(added, Not(HasSubstr(c.Params[2] == "-" ? "from stdin" : c.Params[2])));
    }
  }
}

TEST(LauncherPrograms, AProgramThatOutlastsItsTimeIsEndedAndOneThatCannotStartIsReported) {
  test::TLogCapture log;
  EXPECT_EQ(std::optional<int>(3), RunAndWait({"/bin/sh", "-c", "exit 3"}, std::chrono::seconds(60)));
  // Real time: a sleep of 600 seconds is cut off after 20 ms. An ended program and one that could
  // not start both give std::nullopt, so the log text is what tells them apart.
  EXPECT_EQ(std::nullopt, RunAndWait({"/bin/sleep", "600"}, std::chrono::milliseconds(20)));
  EXPECT_THAT(log.Text(), HasSubstr("Terminating /bin/sleep"));
  EXPECT_EQ(std::nullopt, RunAndWait({"/nonexistent/unins000"}, std::chrono::seconds(1)));
  EXPECT_THAT(log.Text(), HasSubstr("Failed to start process"));
}

TEST(LauncherCommandLine, TheInstallRootsAreAbsolutePathsOfLauncherIni) {
  test::TempDir dir;
  struct TCase {
    const char* Text;
    const char* AgentDir;
    const char* AlternateAgentDir;
  };
  // An unusable AlternateAgentDir falls back to AgentDir, and an unusable AgentDir to the default.
  // So "/opt/a..b" stands for both where the alternate is "/srv/x/..", while "relative/agent" and
  // "/srv/../etc" leave the default for both. A trailing slash is kept as written.
  for (const TCase& c : std::vector<TCase>{
           {nullptr, kDefaultAgentDir, kDefaultAgentDir},
           {"[Install]\nAgentDir=/srv/agent/\n", "/srv/agent/", "/srv/agent/"},
           {"[Install]\nAgentDir=/srv/a\nAlternateAgentDir=/srv/b\n", "/srv/a", "/srv/b"},
           {"[Install]\nAgentDir=relative/agent\nAlternateAgentDir=/srv/../etc\n", kDefaultAgentDir, kDefaultAgentDir},
           // ".." counts as a step up only as a whole name; the root itself is no install folder.
           {"[Install]\nAgentDir=/opt/a..b\nAlternateAgentDir=/srv/x/..\n", "/opt/a..b", "/opt/a..b"},
           {"[Install]\nAgentDir=/\nAlternateAgentDir=//.\n", kDefaultAgentDir, kDefaultAgentDir},
       }) {
    // Removes the file of the case before; with a null Text none is written, which is the case
    // without settings.
    fs::remove(dir / kLauncherSettingsFileName);
    if (c.Text)
      std::ofstream(dir / kLauncherSettingsFileName) << c.Text;
    const TInstallRoots roots = ReadInstallRoots(dir.Path());
    EXPECT_EQ(fs::path(c.AgentDir), roots.AgentDir) << (c.Text ? c.Text : "none");
    EXPECT_EQ(fs::path(c.AlternateAgentDir), roots.AlternateAgentDir) << (c.Text ? c.Text : "none");
  }
}

TEST(LauncherCommandLine, RootIgnoresALauncherIniThatOthersMayChange) {
  QUIL_REQUIRE_ROOT();
  test::TempDir dir;
  const fs::path file = dir / kLauncherSettingsFileName;
  std::ofstream(file) << "[Install]\nAgentDir=/srv/agent\n";
  // The modes are set outright because those from creation depend on the umask.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir.Path(), fs::perms::owner_all);
  // Shows first that the file is read at all; without this, the default found in the cases below
  // would prove nothing.
  ASSERT_EQ(fs::path("/srv/agent"), ReadInstallRoots(dir.Path()).AgentDir);
  struct TCase {
    const char* Name;
    std::function<void()> Open;
  };
  for (const TCase& c : std::vector<TCase>{
           {"group-writable file", [&] { fs::permissions(file, fs::perms::group_write, fs::perm_options::add); }},
           {"others-writable folder",
            [&] { fs::permissions(dir.Path(), fs::perms::others_write, fs::perm_options::add); }},
           {"file of another user", [&] { ASSERT_EQ(0, ::chown(file.c_str(), 65534, 65534)); }},
       }) {
    c.Open();
    EXPECT_EQ(fs::path(kDefaultAgentDir), ReadInstallRoots(dir.Path()).AgentDir) << c.Name;
    // Undoes all three changes whichever case made one, so each case starts from the accepted
    // state.
    ASSERT_EQ(0, ::chown(file.c_str(), 0, 0));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir.Path(), fs::perms::owner_all);
  }
}

TEST(LauncherCommandLine, TheLoggedCommandLineLeavesThePasswordOut) {
  test::TLogCapture log;
  TLauncherOptions options;
  options.AppPath = "/nonexistent";
  // Three parameters, so the third is the password. "%s%d" as the user name shows that parameters
  // are logged as plain text and not used as a format.
  options.Params = {"/TERMINATEAPP", "%s%d", "Pass-Word-9"};
  TDMMain(options).Run();
  const std::string text = log.Text();
  EXPECT_THAT(text, HasSubstr("ParamStr(1) /TERMINATEAPP"));
  EXPECT_THAT(text, HasSubstr("ParamStr(2) %s%d"));
  EXPECT_THAT(text, Not(HasSubstr("Pass-Word-9")));
}

} // namespace
} // namespace quil::launcher
