// The update driver end to end: the stand-in server grants the time frame, the connector
// fetches zip packages from a folder repository, and the install script runs the recording
// patch program detached from the process that started it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/windows/Registry.h"
#include "selfupdate/ClientUpdater.h"
#include "selfupdate/PatchRunnerCommands.h"
#include "service/update/UpdateFileServant_Client.h"
#include "tests/selfupdate/driver/UpdateFixture.h"

namespace quil::test {
// The path is compiled in through a macro, so the build has to define it as a string literal for
// this test program.
fs::path TestRepoPluginFile() {
  return QUIL_TEST_REPO_PLUGIN;
}
fs::path TestPatchRunnerFile() {
  return QUIL_TEST_PATCHRUNNER;
}
} // namespace quil::test

namespace quil {
namespace {

using namespace quil::test;
namespace fs = std::filesystem;

// AFrame ends up at calls.updates.frame. An object grants the update within that time of day,
// while nullptr becomes a JSON null, with which the driver is expected to refuse the update.
json Scenario(const json& AFrame) {
  return {{"banner", "Quil stand-in server"}, {"calls", {{"updates", {{"frame", AFrame}}}}}};
}

// The window reaches to the last second of the day, so the tests need not care what hour the fake
// clock shows.
json AllDay() {
  return {{"start", "00:00"}, {"end", "23:59:59"}};
}

// The patch program's calls, each as its argument list.
std::vector<std::vector<std::string>> RecordedCalls(const fs::path& ALog) {
  // A log that does not exist yet gives an empty list instead of an error, which lets a test poll
  // the count before the patch program has written its first line.
  std::vector<std::vector<std::string>> LCalls;
  std::ifstream LIn(ALog);
  for (std::string LLine; std::getline(LIn, LLine);)
    LCalls.push_back(json::parse(LLine).get<std::vector<std::string>>());
  return LCalls;
}

// Waits (up to a minute, for a slow machine) until APredicate holds.
template <class P>
bool Eventually(P APredicate) {
  // 3000 rounds of 20 ms make 60 seconds. This sleeps in real time and not on the fake clock,
  // because the conditions depend on other processes.
  for (int I = 0; I < 3000; ++I) {
    if (APredicate())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One more check after the last sleep, so that a condition that became true during it still
  // counts.
  return APredicate();
}

// The agent at 6.1 with patches 1 to 3; the server and the location with 1 to 5, of which 4
// and 5 are on the location as packages.
struct TChain {
  // Sums of the published archives, as PublishPatch returned them. Tests compare them with the
  // parked files and write them into stores of their own.
  std::string Sum4, Sum5, Patcher5;
};

// The packages are published first because their sums go into the stores saved afterwards. With
// the agent at level 3 and the server at 5, patches 4 and 5 are the ones left to install.
// APatcherIn5 gives patch 5 a patch program of its own, and AScriptIn4 = false leaves patch 4
// without its script.
TChain PrepareChain(TUpdateWorld& AWorld, bool APatcherIn5 = false, bool AScriptIn4 = true) {
  TChain LChain;
  std::tie(LChain.Sum4, std::ignore) = AWorld.PublishPatch(4, AScriptIn4);
  std::tie(LChain.Sum5, LChain.Patcher5) = AWorld.PublishPatch(5, true, APatcherIn5);
  // Builds a new list for each store: the list owns its patches, so it cannot be copied, and the
  // status differs between the two stores.
  auto Server = [&](TUpdateStatus AStatus) {
    std::vector<std::unique_ptr<TPatch>> LList;
    for (int I = 1; I <= 3; ++I)
      LList.push_back(MakePatch(6, 1, I, AStatus, "old" + std::to_string(I)));
    LList.push_back(MakePatch(6, 1, 4, AStatus, LChain.Sum4));
    LList.push_back(MakePatch(6, 1, 5, AStatus, LChain.Sum5, LChain.Patcher5));
    return LList;
  };
  // The agent's copy of the server's store says what the server has installed, whereas the
  // location's store says what is published there. Both must carry the same sums for 4 and 5, or
  // the packages would not match what the agent expects.
  TUpdateWorld::SaveStore(AWorld.Agent / "Updates" / "UpdatesOfServer.xml", 6, 1, Server(TUpdateStatus::usInstalled));
  TUpdateWorld::SaveStore(AWorld.Location / "Updates" / "Updates.xml", 6, 1, Server(TUpdateStatus::usPublished));
  std::vector<std::unique_ptr<TPatch>> LAgent;
  for (int I = 1; I <= 3; ++I)
    LAgent.push_back(MakePatch(6, 1, I, TUpdateStatus::usInstalled, "old" + std::to_string(I)));
  TUpdateWorld::SaveStore(AWorld.Agent / "Updates" / "Updates.xml", 6, 1, std::move(LAgent));
  return LChain;
}

// Gives each test its own folders, clock and status recorder. A test calls PrepareChain, starts a
// server, builds a driver with MakeUpdater and then looks at the result of Execute, the install
// batch and the recorded scripts.
class ClientUpdaterTest : public ::testing::Test {
protected:
  // Runs before the test body, so that a setting such as DoNotDeleteInstallationFiles, written by
  // one test, does not change the batch another one expects.
  ClientUpdaterTest() { ClearAgentRegistry(); }

  // The sender and its handlers share FWaits, so their waiting runs on the fake clock. The
  // handlers get the CA file of this very server, hence a sender belongs to the server it was made
  // for.
  std::shared_ptr<TClientServerRequestSender> MakeSender(const TStandinServer& AServer) {
    return std::make_shared<TClientServerRequestSender>(
        "{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55",
        std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{{"127.0.0.1", AServer.Port(), -1, ""}}), 0,
        TSenderType::stClient, nullptr, TClientServerRequestSender::TIdleCallback{}, true, FWaits,
        TrustingHandlers(AServer.CAFile(), FWaits));
  }

  // A driver whose script is only recorded, not run.
  std::unique_ptr<TClientUpdater> MakeUpdater(const TStandinServer& AServer) { return MakeUpdater(AServer, FWorld); }
  // Uses FStatus as it is at the time of the call, so a test that wants another recorder must
  // replace it first. The starter captures this, so the driver must not outlive the fixture.
  std::unique_ptr<TClientUpdater> MakeUpdater(const TStandinServer& AServer, TUpdateWorld& AWorld) {
    TClientUpdaterOptions LOptions;
    LOptions.AgentDir = AWorld.Agent;
    LOptions.Starter = [this](const fs::path& AScript, const fs::path&) {
      // Keeps the text and not the path, since a later run writes its script to the same place and
      // the two are compared.
      FStartedScripts.push_back(ReadText(AScript));
      return true;
    };
    return std::make_unique<TClientUpdater>(
        MakeSender(AServer), FStatus, std::make_shared<TUpdateFileServant_Client>(AWorld.MakeRepoLink(), AWorld.Agent),
        std::move(LOptions));
  }

  // The order of these members matters: the override and the waits are built from FClock, and
  // FWorld from the path of FDir. Destruction runs the other way round, so the clock outlives its
  // override and the folder outlives the world in it.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<TFakeWaits> FWaits = std::make_shared<TFakeWaits>(FClock);
  TempDir FDir;
  TempDir FServerDir;
  TUpdateWorld FWorld{FDir.Path()};
  std::shared_ptr<TRecordingStatus> FStatus = std::make_shared<TRecordingStatus>();
  std::vector<std::string> FStartedScripts;
};

} // namespace
} // namespace quil

// The "service": starts the update and lives on until it is killed with its process group.
QUIL_CHILD_MAIN(UpdatingService) {
  using namespace quil;
  using namespace quil::test;
  ::setpgid(0, 0);
  // The child receives nothing but strings from the test, so it builds its own clock, waits and
  // sender. The process group set above has the child's own process id, which lets the test kill
  // the whole group through that id.
  auto LClock = std::make_shared<TFakeClock>();
  TClockOverride LOverride(LClock);
  auto LWaits = std::make_shared<TFakeWaits>(LClock);
  // The arguments are the agent's folder, the server's port and the path of its CA file, in this
  // order.
  const fs::path LAgent = AArgs[0];
  // The parent of the agent's folder is the root of the world the test has already filled.
  TUpdateWorld LWorld(fs::path(AArgs[0]).parent_path(), true);
  auto LSender = std::make_shared<TClientServerRequestSender>(
      "{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55",
      std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{{"127.0.0.1", std::stoi(AArgs[1]), -1, ""}}), 0,
      TSenderType::stClient, nullptr, TClientServerRequestSender::TIdleCallback{}, true, LWaits,
      TrustingHandlers(AArgs[2], LWaits));
  TClientUpdaterOptions LOptions;
  // No Starter is set here, unlike in the fixture, so the driver really launches the script.
  LOptions.AgentDir = LAgent;
  TClientUpdater LUpdater(LSender, std::make_shared<TRecordingStatus>(),
                          std::make_shared<TUpdateFileServant_Client>(LWorld.MakeRepoLink(), LAgent), LOptions);
  const bool LStarted = LUpdater.Execute(false);
  // The process never returns, so the result goes into a file beside the agent's folder, where the
  // test polls for it.
  WriteText(LAgent.parent_path() / "execute.result", LStarted ? "started" : "not started");
  // pause() comes back after a handled signal, hence the loop.
  for (;;)
    ::pause();
}

namespace quil {
namespace {

TEST_F(ClientUpdaterTest, APatchChainIsParkedAndInstalledByADetachedScriptThatOutlivesTheService) {
  const TChain LChain = PrepareChain(FWorld);
  TStandinServer LServer(FServerDir, Scenario(AllDay()));
  const fs::path LCalls = FDir / "calls.jsonl", LHold = FDir / "go";
  ::setenv("QUIL_PATCHRUNNER_LOG", LCalls.c_str(), 1);
  ::setenv("QUIL_PATCHRUNNER_HOLD", LHold.c_str(), 1);

  // The two variables are set before this call so that the service, the script and the patch
  // program started by it inherit them.
  ChildProcess LService =
      SpawnChild("UpdatingService", {FWorld.Agent.string(), std::to_string(LServer.Port()), LServer.CAFile()});
  // the file is there before its text
  ASSERT_TRUE(Eventually([&] { return !ReadText(FDir / "execute.result").empty(); }));
  EXPECT_EQ(ReadText(FDir / "execute.result"), "started");
  // The script has stopped the service's stand-in and waits; it is read before it removes itself.
  ASSERT_TRUE(Eventually([&] { return RecordedCalls(LCalls).size() == 1; }));
  const fs::path LScript = FWorld.Agent / "PatchUpdate" / "Install.sh";
  const std::string LText = ReadText(LScript);
  // The copy stays available when the script deletes its own folder. The hold file does not exist
  // yet, so the script cannot get that far in the meantime.
  fs::copy_file(LScript, FDir / "Install.sh");
  // The result is 0 only if shellcheck ran and had nothing to say. Where it is not installed, the
  // shell exits with 127 and the expectation fails too.
  EXPECT_EQ(std::system(("shellcheck -s sh '" + (FDir / "Install.sh").string() + "'").c_str()), 0) << LText;

  ::kill(-LService.Pid, SIGKILL);
  // The signal went to the negative process id, that is, to the whole group. A script still in
  // that group would have died as well, and the wait for PatchUpdate to vanish would run out.
  EXPECT_EQ(LService.Wait(), 128 + SIGKILL);
  // Releases the waiting patch program only now, so the remaining three calls are made with the
  // service already dead.
  WriteText(LHold, "");
  // Removing this folder is the last line of the script, so once it is gone the other calls have
  // been recorded.
  ASSERT_TRUE(Eventually([&] { return !fs::exists(FWorld.Agent / "PatchUpdate"); })) << LText;

  const std::string A = FWorld.Agent.string();
  // Second call, third argument. Only the beginning of the log's name can be foreseen, so the rest
  // is taken from the record, and the list below then demands the same log for both patches.
  const std::string LLog = RecordedCalls(LCalls)[1][2];
  EXPECT_EQ(LLog.rfind("/Log=" + A + "/PatchLog/Client-", 0), 0u) << LLog;
  const std::vector<std::vector<std::string>> LExpected{
      {"/Action=StopService", "/ServiceName=quilclient"},
      {"/Action=Execute", "/Script=" + A + "/PatchUpdate/Patches/4/PatchScript.xml", LLog, "/TargetDir=" + A + "/"},
      {"/Action=Execute", "/Script=" + A + "/PatchUpdate/Patches/5/PatchScript.xml", LLog, "/TargetDir=" + A + "/"},
      {"/Action=StartService", "/ServiceName=quilclient"}};
  EXPECT_EQ(RecordedCalls(LCalls), LExpected) << LText;
  // The record holds arguments only, so which patch program was called has to be read from the
  // script: the one unpacked under PatchUpdate/4, not the agent's main one.
  EXPECT_NE(LText.find(ShellQuote(A + "/PatchUpdate/4/Patcher/PatchRunner") + " /Action=Execute"), std::string::npos)
      << LText;

  // Parked: the archives and the agent's store; the working folders are gone.
  EXPECT_TRUE(FileMatchesMD5((FWorld.Agent / "Updates/Patches/5/Client.zip").string(), LChain.Sum5));
  auto LAgent = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  ASSERT_TRUE(LAgent->LoadFromFile((FWorld.Agent / "Updates/Updates.xml").string()));
  EXPECT_FALSE(fs::exists(FWorld.Agent / "Updates" / "Full"));
  ::unsetenv("QUIL_PATCHRUNNER_LOG");
  ::unsetenv("QUIL_PATCHRUNNER_HOLD");
}

TEST_F(ClientUpdaterTest, TheScriptHoldsTheLinesInOrderOnceAndHonoursDoNotDelete) {
  PrepareChain(FWorld);
  TStandinServer LServer(FServerDir, Scenario(AllDay()));
  auto LUpdater = MakeUpdater(LServer);
  ASSERT_TRUE(LUpdater->Execute(false));
  ASSERT_TRUE(LUpdater->Execute(false)) << "the parked packages serve the second run";
  ASSERT_EQ(FStartedScripts.size(), 2u);
  EXPECT_EQ(FStartedScripts[0], FStartedScripts[1]) << "a second run repeats no line";
  const auto& LLines = LUpdater->GetInstallBatch();
  // Stop, two patches, start and three removals make seven. The service must be stopped before the
  // first patch and started after the last, and PatchUpdate goes last because the script itself
  // lies in it.
  ASSERT_EQ(LLines.size(), 7u) << FStartedScripts[0];
  EXPECT_NE(LLines[0].find("/Action=StopService"), std::string::npos);
  EXPECT_NE(LLines[1].find("/Patches/4/PatchScript.xml"), std::string::npos);
  EXPECT_NE(LLines[2].find("/Patches/5/PatchScript.xml"), std::string::npos);
  EXPECT_NE(LLines[3].find("/Action=StartService"), std::string::npos);
  EXPECT_EQ(LLines[4].rfind("rm -f -- ", 0), 0u);
  EXPECT_EQ(LLines[5], "rm -rf -- " + ShellQuote((FWorld.Agent / "Updates" / "Full").string() + "/"));
  EXPECT_EQ(LLines[6], "rm -rf -- " + ShellQuote((FWorld.Agent / "PatchUpdate").string() + "/"));

  TRegistry LRegistry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(LRegistry.OpenKey("\\Software\\Ulvex\\Quil", true));
  LRegistry.WriteInteger("DoNotDeleteInstallationFiles", 1);
  // The same driver is used again, which shows that the setting is read on each run and not just
  // at construction.
  ASSERT_TRUE(LUpdater->Execute(false));
  // The two "rm -rf" lines for the folders drop out, 7 - 2 = 5, while the "rm -f" line stays.
  EXPECT_EQ(LUpdater->GetInstallBatch().size(), 5u);
  EXPECT_EQ(LUpdater->GetInstallBatch().back().rfind("rm -f -- ", 0), 0u);
}

TEST_F(ClientUpdaterTest, WithoutATimeFrameNothingIsWrittenAndTheReasonIsReported) {
  PrepareChain(FWorld);
  TStandinServer LServer(FServerDir, Scenario(nullptr));
  auto LUpdater = MakeUpdater(LServer);
  EXPECT_FALSE(LUpdater->Execute(false));
  EXPECT_TRUE(FStartedScripts.empty());
  // The refusal comes before any package is fetched, so not even the folder for parked patches is
  // created.
  EXPECT_FALSE(fs::exists(FWorld.Agent / "Updates" / "Patches"));
  EXPECT_EQ(FStatus->Texts(), std::vector<std::string>{UpdateNotAllowedText});
}

TEST_F(ClientUpdaterTest, AParkedPackageWithAWrongSumIsFetchedAgain) {
  const TChain LChain = PrepareChain(FWorld);
  // Patch 4 parked with the wrong bytes, and noted in the agent's store.
  WriteText(FWorld.Agent / "Updates/Patches/4/Client.zip", "garbage");
  {
    // Held over load, change and save, so that the store is not altered in between. The block
    // releases it before the driver runs.
    TParkedUpdatesLock LLock;
    auto LStore = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
    ASSERT_TRUE(LStore->LoadFromFile((FWorld.Agent / "Updates/Updates.xml").string()));
    // The entry carries the right sum although the file does not match it, so the driver can
    // notice the difference only by checking the file itself.
    auto LPatch = MakePatch(6, 1, 4, TUpdateStatus::usPublished, LChain.Sum4);
    ASSERT_TRUE(LStore->AddPatch(LPatch));
    ASSERT_TRUE(LStore->SaveToFile((FWorld.Agent / "Updates/Updates.xml").string()));
  }
  TStandinServer LServer(FServerDir, Scenario(AllDay()));
  auto LUpdater = MakeUpdater(LServer);
  ASSERT_TRUE(LUpdater->Execute(false));
  EXPECT_TRUE(FileMatchesMD5((FWorld.Agent / "Updates/Patches/4/Client.zip").string(), LChain.Sum4));
  EXPECT_EQ(LUpdater->GetInstallBatch().size(), 7u);
}

// Each case damages one link of the chain 4, 5. The patches before the damage are still installed,
// and neither the damaged one nor anything after it may appear in the batch.
TEST_F(ClientUpdaterTest, AFailingPatchEndsTheChainBeforeIt) {
  struct TCase {
    const char* Name;
    bool ScriptIn4;
    // Applied after PrepareChain, when the stores already hold the sums of the undamaged archives.
    std::function<void(TUpdateWorld&, const TChain&)> Break;
    std::size_t ExecuteLines;
    bool Reported; // "no valid File Repository"
  };
  // In the first case patch 5 is intact but cannot go in without 4, so no patch line remains. In
  // the other two, patch 5 fails and patch 4 alone is left, which gives one line.
  const std::vector<TCase> LCases{
      {"patch 4 without its script", false, [](TUpdateWorld&, const TChain&) {}, 0, false},
      {"patch 5's patch program with another sum on the location", true,
       [](TUpdateWorld& W, const TChain&) {
         // Overwrites the archive but not the sum in the stores. The driver has to fetch this
         // package, so the mismatch counts against the repository and is reported.
         MakeZip(W.Location / "Updates/Patches/5/Patcher.zip", {{"PatchRunner", "#!/bin/sh\necho evil\n"}});
       },
       1, true},
      {"patch 5's parked patch program changed after parking", true,
       [](TUpdateWorld& W, const TChain& C) {
         fs::create_directories(W.Agent / "Updates/Patches/5");
         // The client archive is parked with its right sum, so the patch program is the only thing
         // wrong with the package.
         fs::copy_file(W.Location / "Updates/Patches/5/Client.zip", W.Agent / "Updates/Patches/5/Client.zip");
         MakeZip(W.Agent / "Updates/Patches/5/Patcher.zip", {{"PatchRunner", "#!/bin/sh\necho evil\n"}});
         TParkedUpdatesLock LLock;
         auto LStore = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
         (void)LStore->LoadFromFile((W.Agent / "Updates/Updates.xml").string());
         auto LPatch = MakePatch(6, 1, 5, TUpdateStatus::usPublished, C.Sum5, C.Patcher5);
         EXPECT_TRUE(LStore->AddPatch(LPatch));
         EXPECT_TRUE(LStore->SaveToFile((W.Agent / "Updates/Updates.xml").string()));
       },
       1, false},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    TempDir LDir;
    TUpdateWorld LWorld(LDir.Path());
    const TChain LChain = PrepareChain(LWorld, true, LCase.ScriptIn4);
    LCase.Break(LWorld, LChain);
    FStartedScripts.clear();
    auto LStatus = std::make_shared<TRecordingStatus>();
    // Replaced before MakeUpdater reads it, so that texts from an earlier case cannot satisfy the
    // check at the end of this one.
    FStatus = LStatus;
    TempDir LServerDir;
    TStandinServer LServer(LServerDir, Scenario(AllDay()));
    auto LUpdater = MakeUpdater(LServer, LWorld);
    const bool LStarted = LUpdater->Execute(false);
    const auto& LLines = LUpdater->GetInstallBatch();
    std::size_t LExecutes = 0;
    for (const auto& LLine : LLines)
      LExecutes += LLine.find("/Action=Execute") != std::string::npos;
    EXPECT_EQ(LExecutes, LCase.ExecuteLines);
    // Without a single patch to install, Execute starts no script and returns false.
    EXPECT_EQ(LStarted, LCase.ExecuteLines > 0);
    for (const auto& LLine : LLines)
      EXPECT_EQ(LLine.find("/Patches/5/"), std::string::npos) << LLine;
    const auto LTexts = LStatus->Texts();
    EXPECT_EQ(std::find(LTexts.begin(), LTexts.end(), NoValidFileRepoText) != LTexts.end(), LCase.Reported);
  }
}

} // namespace
} // namespace quil

namespace quil {
namespace {

TEST_F(ClientUpdaterTest, AFullUpdateIsFetchedAgainWhenItsParkedSumDiffersAndPreparedAlone) {
  PrepareChain(FWorld);
  const fs::path LFull = FWorld.Location / "Updates" / "FullInstalled";
  // The sums are taken after both archives are written, because they cover the bytes of the zip
  // files.
  MakeZip(LFull / "Client.zip", {{"PatchScript.xml", "<PatchScript full=\"1\"/>"}, {"bin/agent", "7.0"}});
  MakeZip(LFull / "Patcher.zip", {{"PatchRunner", ReadText(TestPatchRunnerFile())}, {"version", "7"}});
  const std::string LClientSum = FileMD5Hex((LFull / "Client.zip").string());
  const std::string LPatcherSum = FileMD5Hex((LFull / "Patcher.zip").string());
  // The server's installed state and the location's store must name the same full update with the
  // same sums, or the driver could not match one with the other.
  for (const fs::path& LStore :
       {FWorld.Agent / "Updates/UpdatesOfServer.xml", FWorld.Location / "Updates/Updates.xml"}) {
    TParkedUpdatesLock LLock;
    auto LServer = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
    ASSERT_TRUE(LServer->LoadFromFile(LStore.string()));
    LServer->GetInstalledFullUpdateInfo().SetMajorVersion(7);
    LServer->GetInstalledFullUpdateInfo().SetMinorVersion(0);
    LServer->GetInstalledFullUpdateInfo().SetClientMD5(LClientSum);
    LServer->GetInstalledFullUpdateInfo().SetPatcherMD5(LPatcherSum);
    ASSERT_TRUE(LServer->SaveToFile(LStore.string()));
  }
  // Parked under the right name with the wrong content, so the file's mere presence must not be
  // enough.
  WriteText(FWorld.Agent / "Updates/Full/Client.zip", "stale");

  TStandinServer LServer(FServerDir, Scenario(AllDay()));
  auto LUpdater = MakeUpdater(LServer);
  ASSERT_TRUE(LUpdater->Execute(false)) << "the server's installed 7.0 differs from the agent's 6.1";
  EXPECT_TRUE(FileMatchesMD5((FWorld.Agent / "Updates/Full/Client.zip").string(), LClientSum));
  const auto& LLines = LUpdater->GetInstallBatch();
  // One line less than for the chain: the full update's single line replaces those of patches 4
  // and 5, 7 - 2 + 1 = 6.
  ASSERT_EQ(LLines.size(), 6u);
  // Patch number 0 selects the agent's main patch program, which by then has been replaced by that
  // of the full update.
  EXPECT_EQ(LLines[1], GetPatcherExecuteCommandString((FWorld.Agent / "PatchUpdate/Full/PatchScript.xml").string(),
                                                      LUpdater->GetPatchLogFile(), "", 0, false, FWorld.Agent));
  EXPECT_EQ(ReadText(FWorld.Agent / "Patcher" / "version"), "7")
      << "the full update's patch program is the main one now";
  auto LAgent = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  ASSERT_TRUE(LAgent->LoadFromFile((FWorld.Agent / "Updates/Updates.xml").string()));
  EXPECT_EQ(LAgent->GetPublishedFullUpdateInfo().GetClientMD5(), LClientSum);
  // PrepareChain saved patches 1 to 3 as installed. They belong to 6.1, so after the change to 7.0
  // none may keep that status.
  for (TPatch* LPatch : LAgent->GetPatches())
    EXPECT_EQ(LPatch->GetStatus(), TUpdateStatus::usPublished);

  // A patch program archive that is not the published one is never used.
  MakeZip(FWorld.Agent / "Updates/Full/Patcher.zip", {{"PatchRunner", "#!/bin/sh\n"}});
  EXPECT_FALSE(LUpdater->Execute(true));
}

} // namespace
} // namespace quil
