/*
 * Exercises the connector against real plug-in libraries copied into a temporary folder that is
 * new for each fixture test. The connection tests build a repository list, pass it through
 * RepoMesh.xml into the connector, request a content type and then look at the chosen repository
 * and at the recorded reports and waits. The fixture's wait function records and returns at once,
 * so retries cost no time. A successful request has to be matched by a release on the same thread.
 * Further tests cover the plug-in objects themselves, the lookup of the client id for reports and
 * the joining of repository paths.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/common/HashGuid.h"
#include "core/crypto/KeyholdLibrary.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/StopSignal.h"
#include "platform/windows/Registry.h"
#include "repositories/repolink/RepoLink.h"
#include "repositories/repomesh/RepoPaths.h"
#include "repositories/repomesh/SyncErrors.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

namespace fs = std::filesystem;

// One call of the connection reporter, reduced to the repository's name and the result; the
// reporter's other two arguments are dropped.
struct TReport {
  std::string RepoName;
  TConnectionTestResult Result;
};

class RepoLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The keyhold library folder is taken from the module that holds GetHashGUID, as dladdr
    // reports it, so no path has to be configured for the test.
    Dl_info LInfo{};
    dladdr(reinterpret_cast<void*>(&GetHashGUID), &LInfo);
    TKeyholdLibrary::SetLibraryFolder(fs::path(LInfo.dli_fname).parent_path());
    test::WriteFileWithMode(platform::DataDir() / "keyhold.key",
                            "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
    // A new GUID in the name keeps each test's folder apart from those of other tests and of
    // parallel runs.
    FRoot = fs::temp_directory_path() / ("repolink-" + NewGuidString());
    fs::create_directories(FRoot / "plugins");
    fs::copy_file(QUIL_TEST_REPO_PLUGIN, FRoot / "plugins" / "libLocalFolderRepo.so");
    // A text file with a library's name. It cannot be loaded, so PluginCount must leave it out and
    // the search must go on without it.
    std::ofstream(FRoot / "plugins" / "libBroken.so") << "not a library";
    FLink = std::make_unique<TRepoLink>(FRoot / "plugins");
    // Stands in for the real wait: it notes the length asked for and returns true, which tells the
    // connector to go on. Returning false ends the search.
    FLink->SetWaitFunc([this](std::chrono::milliseconds AWait) {
      FWaits.push_back(AWait);
      return true;
    });
    FLink->SetConnectionReporter(
        [this](const TDistribFileRepo& ARepo, TConnectionTestResult AResult, std::int32_t, const std::string&) {
          FReports.push_back({ARepo.GetName(), AResult});
        });
  }
  void TearDown() override {
    // The connector is destroyed before its plug-in folder is deleted and before the library
    // folder is set back to an empty path.
    FLink.reset();
    fs::remove_all(FRoot);
    TKeyholdLibrary::SetLibraryFolder({});
  }

  // A repository served by the local-folder plug-in from a folder of its own.
  fs::path AddRepo(TDistribFileRepoList& AList, const std::string& AName, int APriority, TDfrContentTypes AContent,
                   bool AFolderExists = true) {
    auto& LRepo = AList.Emplace();
    // The ID is derived from the name, so repositories in one list need different names to get
    // different IDs.
    LRepo.SetID(GetHashGUID(AName));
    LRepo.SetName(AName);
    LRepo.SetPriority(APriority);
    LRepo.SetSynchronizedContent(AContent);
    const fs::path LFolder = FRoot / AName;
    // Creating the subfolder also creates the repository folder above it. When both are left out,
    // the plug-in's connection test fails, which is how the tests get a repository that cannot be
    // reached.
    if (AFolderExists)
      fs::create_directories(LFolder / "ClientCommands");
    LRepo.GetClientConfiguration()->SetConnectionType(TConnectionType::ctUNC);
    LRepo.GetClientConfiguration()->SetUncPath(LFolder.string());
    LRepo.GetClientConfiguration()->SetPassword("s3cret-Pw");
    return LFolder;
  }
  void Load(const TDistribFileRepoList& AList) {
    // The list reaches the connector through a file, so saving and loading are exercised too. A
    // second call overwrites the file and replaces the loaded list.
    const auto LFile = (FRoot / "RepoMesh.xml").string();
    SaveDistribFileRepoList(AList, LFile);
    FLink->LoadFileRepos(LFile);
  }

  fs::path FRoot;
  std::unique_ptr<TRepoLink> FLink;
  // Wait lengths in the order they were asked for; a search that succeeds at the first test adds
  // none.
  std::vector<std::chrono::milliseconds> FWaits;
  std::vector<TReport> FReports;
};

TEST_F(RepoLinkTest, PicksByPriorityAndSkipsBrokenPluginsAndOtherContent) {
  TDistribFileRepoList LList(true);
  AddRepo(LList, "low", 5, {TDfrContentType::ctUpdates});
  // This one has the smallest priority number but other content, so it must not be chosen. Among
  // the two that serve ctUpdates, the smaller number goes first: 1 ("high") before 5 ("low").
  AddRepo(LList, "other", 0, {TDfrContentType::ctAvira});
  AddRepo(LList, "high", 1, {TDfrContentType::ctUpdates});
  Load(LList);
  ASSERT_EQ(FLink->FileRepoCount(), 3u);

  ASSERT_TRUE(FLink->RequestConnection(TDfrContentType::ctUpdates));
  EXPECT_EQ(FLink->PluginCount(), 1u);
  EXPECT_EQ(FLink->GetCurrentFileRepo(TDfrContentType::ctUpdates)->GetName(), "high");
  // A single report shows that the search stops at the first success and that "low" was not
  // tested.
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_EQ(FReports[0].RepoName, "high");
  EXPECT_EQ(FReports[0].Result, TConnectionTestResult::trSuccessful);
  FLink->ReleaseConnection(TDfrContentType::ctUpdates);
  EXPECT_EQ(FLink->GetCurrentFileRepo(TDfrContentType::ctUpdates), nullptr);
}

TEST_F(RepoLinkTest, RetriesWithAWaitAfterEveryFailedTest) {
  TDistribFileRepoList LList(true);
  const auto LFolder = AddRepo(LList, "flaky", 1, {TDfrContentType::ctUpdates});
  // The number in this file makes the plug-in fail that many connection tests: with 1, the first
  // test fails and the second succeeds.
  std::ofstream(LFolder / "TestFailures") << 1;
  AddRepo(LList, "gone", 0, {TDfrContentType::ctUpdates}, false);
  Load(LList);

  ASSERT_TRUE(FLink->RequestConnection(TDfrContentType::ctUpdates));
  EXPECT_EQ(FLink->GetCurrentFileRepo(TDfrContentType::ctUpdates)->GetName(), "flaky");
  // Three failed tests of "gone", each followed by a wait (30 s before the next repository),
  // then one failure and one wait for "flaky".
  ASSERT_EQ(FReports.size(), 5u);
  EXPECT_EQ(FReports[3].Result, TConnectionTestResult::trOtherError);
  EXPECT_EQ(FReports[4].Result, TConnectionTestResult::trSuccessful);
  // Three waits for "gone" and one for "flaky", 10 s each. The successful fifth test is not
  // followed by a wait.
  EXPECT_EQ(FWaits, std::vector<std::chrono::milliseconds>(4, std::chrono::seconds(10)));
  FLink->ReleaseConnection(TDfrContentType::ctUpdates);
}

TEST_F(RepoLinkTest, AStopDuringAWaitEndsTheConnectionTestsAtOnce) {
  TDistribFileRepoList LList(true);
  AddRepo(LList, "gone", 0, {TDfrContentType::ctUpdates}, false);
  AddRepo(LList, "fine", 1, {TDfrContentType::ctUpdates});
  Load(LList);
  // Replaces the fixture's wait function. The result false reports a stop, so neither the two
  // remaining tries of "gone" nor the reachable "fine" may be tested.
  FLink->SetWaitFunc([this](std::chrono::milliseconds AWait) {
    FWaits.push_back(AWait);
    return false;
  });
  EXPECT_FALSE(FLink->RequestConnection(TDfrContentType::ctUpdates));
  EXPECT_EQ(FReports.size(), 1u) << "no test after the stop, not even of the next repository";
  EXPECT_EQ(FWaits.size(), 1u);
}

TEST_F(RepoLinkTest, TheProcessStopEndsTheWaitsOfAFailingSearch) {
  TDistribFileRepoList LList(true);
  AddRepo(LList, "gone", 0, {TDfrContentType::ctUpdates}, false);
  AddRepo(LList, "fine", 1, {TDfrContentType::ctUpdates});
  Load(LList);
  // A connector with its own waits, stopped by the first failed test.
  TRepoLink LLink(FRoot / "plugins");
  int LReports = 0;
  LLink.SetConnectionReporter([&](const TDistribFileRepo&, TConnectionTestResult, std::int32_t, const std::string&) {
    ++LReports;
    // The stop is requested from within the report of the first failure, so it is already set when
    // the following wait begins. This connector has no wait function set, so its own wait has to
    // notice it.
    ServiceStopSignal()->RequestStop();
  });
  LLink.LoadFileRepos((FRoot / "RepoMesh.xml").string());
  const bool LConnected = LLink.RequestConnection(TDfrContentType::ctUpdates);
  // The signal is shared by the process. Left set, it would also end the waits of later tests that
  // use a connector's own waits.
  ServiceStopSignal()->Reset();
  EXPECT_FALSE(LConnected);
  EXPECT_EQ(LReports, 1) << "the wait after the first failure ends at the stop";
}

TEST_F(RepoLinkTest, NoRepositoryFailsAndReleasesTheLock) {
  TDistribFileRepoList LList(true);
  AddRepo(LList, "gone", 0, {TDfrContentType::ctUpdates}, false);
  Load(LList);
  EXPECT_FALSE(FLink->RequestConnection(TDfrContentType::ctUpdates));
  // The last failed test is followed by a wait as well, although no repository is left to try.
  EXPECT_EQ(FWaits.size(), 3u);
  EXPECT_EQ(FLink->PluginCount(), 0u);
  // A failed request leaves nothing to release, so a release after it counts as a misuse and
  // throws.
  EXPECT_THROW(FLink->ReleaseConnection(TDfrContentType::ctUpdates), EInvalidOperation);
  // The request has to come from a second thread: nested requests on one thread are allowed, so a
  // lock left behind by the first request would not show there.
  std::thread LOther([&] { EXPECT_FALSE(FLink->RequestConnection(TDfrContentType::ctAvira)); });
  LOther.join();
}

TEST_F(RepoLinkTest, APluginThatRefusesTheSenderIsSkippedAndTheOthersServeEveryRequest) {
  // The server plug-in raises on its sender when RepoKeeper is not beside the program.
  fs::copy_file(QUIL_TEST_SERVER_PLUGIN, FRoot / "plugins" / "libQuilServerPlugin.so");
  // In name order the two working copies stand before and after the server plug-in, so a refusal
  // in the middle must not cost the ones behind it.
  fs::copy_file(QUIL_TEST_REPO_PLUGIN, FRoot / "plugins" / "libZLocalFolderRepo.so");
  TDistribFileRepoList LList(true);
  AddRepo(LList, "share", 0, {TDfrContentType::ctUpdates});
  AddRepo(LList, "gone", 0, {TDfrContentType::ctAvira}, false);
  Load(LList);
  // The rounds repeat to show that neither the refused plug-in nor a failed request changes what
  // the next request finds. Of the four files in the folder two count while connected, and after
  // the failed request none does.
  for (int LRound = 0; LRound < 3; ++LRound) {
    ASSERT_TRUE(FLink->RequestConnection(TDfrContentType::ctUpdates)) << LRound;
    EXPECT_EQ(FLink->PluginCount(), 2u) << LRound;
    FLink->ReleaseConnection(TDfrContentType::ctUpdates);
    EXPECT_FALSE(FLink->RequestConnection(TDfrContentType::ctAvira)) << LRound;
    EXPECT_EQ(FLink->PluginCount(), 0u) << LRound;
  }
}

TEST_F(RepoLinkTest, NestedConnectionsAndForeignRelease) {
  TDistribFileRepoList LList(true);
  const auto LFolder = AddRepo(LList, "main", 0, AllDfrContentTypes);
  std::ofstream(LFolder / "ClientCommands" / "script.txt") << "payload";
  Load(LList);

  ASSERT_TRUE(FLink->RequestConnection(TDfrContentType::ctClientCommands));
  ASSERT_TRUE(FLink->RequestConnection(TDfrContentType::ctClientCommands));
  const auto LId = FLink->GetCurrentFileRepo(TDfrContentType::ctClientCommands)->GetID();
  // Requests on one thread are counted: two requests give 2, the first release leaves 1 and keeps
  // the repository current, and the second release ends the connection.
  EXPECT_EQ(FLink->ConnectionCount(LId), 2);
  EXPECT_TRUE(FLink->FileExistsInRepo(TDfrContentType::ctClientCommands, "script.txt"));
  // A name that climbs out of the content folder is answered with false here, whereas JoinRepoPath
  // throws for such a path.
  EXPECT_FALSE(FLink->FileExistsInRepo(TDfrContentType::ctClientCommands, "..\\..\\etc\\passwd"));
  // Neither "out" nor "sub" exists yet, so the download has to create the target's folders.
  const auto LTarget = (FRoot / "out" / "sub" / "script.txt").string();
  EXPECT_TRUE(FLink->DownloadFile(TDfrContentType::ctClientCommands, "script.txt", LTarget));
  EXPECT_TRUE(fs::exists(LTarget));

  // A connection belongs to the thread that requested it. The refused release must also leave the
  // count alone, which the later step from 2 to 1 confirms.
  std::thread LForeign(
      [&] { EXPECT_THROW(FLink->ReleaseConnection(TDfrContentType::ctClientCommands), EInvalidOperation); });
  LForeign.join();

  FLink->ReleaseConnection(TDfrContentType::ctClientCommands);
  EXPECT_EQ(FLink->ConnectionCount(LId), 1);
  EXPECT_NE(FLink->GetCurrentFileRepo(TDfrContentType::ctClientCommands), nullptr);
  // Reloading the list while connected leaves the connection's copy alone.
  Load(TDistribFileRepoList(true));
  EXPECT_EQ(FLink->FileRepoCount(), 0u);
  EXPECT_TRUE(FLink->FileExistsInRepo(TDfrContentType::ctClientCommands, "script.txt"));
  FLink->ReleaseConnection(TDfrContentType::ctClientCommands);
  EXPECT_EQ(FLink->GetCurrentFileRepo(TDfrContentType::ctClientCommands), nullptr);
  // Without a connection the download throws instead of returning false, so callers can tell a
  // missing request from a failed transfer.
  EXPECT_THROW((void)FLink->DownloadFile(TDfrContentType::ctClientCommands, "script.txt", LTarget), Exception);
}

TEST_F(RepoLinkTest, RemoteBasePaths) {
  // No list is loaded and no connection is open here: the base path depends on the content type
  // alone.
  EXPECT_EQ(FLink->GetRemoteBasePath(TDfrContentType::ctClientCommands), "\\ClientCommands");
  EXPECT_EQ(FLink->GetRemoteBasePath(TDfrContentType::ctOSDeployment), "\\OSD");
  EXPECT_EQ(FLink->GetRemoteBasePath(TDfrContentType::ctVulnerability), "\\OvalDefinitionFiles");
}

TEST_F(RepoLinkTest, PluginObjectsAreIndependent) {
  TDynamicLibrary LLibrary;
  ASSERT_TRUE(LLibrary.Load(QUIL_TEST_REPO_PLUGIN));
  auto LCreate = LLibrary.GetProc<TCreatePluginFunc>(CCreatePluginExport);
  ASSERT_NE(LCreate, nullptr);
  IDistribFileRepoClientPlugin *LFirst = nullptr, *LSecond = nullptr;
  LCreate(&LFirst);
  LCreate(&LSecond);
  // The export hands out raw pointers that the caller must delete. Declared after LLibrary, these
  // owners are destroyed before it, while the plug-in's code is still loaded.
  std::unique_ptr<IDistribFileRepoClientPlugin> LOwnFirst(LFirst), LOwnSecond(LSecond);
  ASSERT_NE(LFirst, LSecond);
  EXPECT_EQ(LFirst->GetLastErrorMsg(), "");
  EXPECT_EQ(LFirst->GetLastErrorCode(), 0);
  // With no configuration the test fails and sets an error code on the first object. The second
  // still holds 0, so the error state is kept per object, not per library.
  EXPECT_EQ(LFirst->TestConnection(), TConnectionTestResult::trHostUnreachable);
  EXPECT_NE(LFirst->GetLastErrorCode(), 0);
  EXPECT_EQ(LSecond->GetLastErrorCode(), 0);
}

// Does nothing; the test needs it just for a pointer to compare.
class TScreenLockerStub final : public IScreenLocker {
public:
  bool GetIsLocked() override { return false; }
  void Lock() override {}
  void Unlock() override {}
};

TEST_F(RepoLinkTest, TheControllerKeepsTheScreenLockerItIsGiven) {
  // The setter is called through the interface and the value read back through the class, so both
  // must reach the same stored pointer. Null is accepted and clears it.
  ICustomController& LController = *FLink;
  auto LLocker = std::make_shared<TScreenLockerStub>();
  LController.SetScreenLocker(LLocker);
  EXPECT_EQ(FLink->GetScreenLocker(), LLocker);
  LController.SetScreenLocker(nullptr);
  EXPECT_EQ(FLink->GetScreenLocker(), nullptr);
}

TEST(ReportClientId, FromClientIdIniThenTheRegistryOnly) {
  const fs::path LFolder = fs::temp_directory_path() / ("report-id-" + NewGuidString());
  fs::create_directories(LFolder);
  const std::string LIniId = "{11111111-2222-3333-4444-555555555555}";
  const std::string LStoredId = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";
  // ASSERT_TRUE needs a function returning void, and when it fails it leaves this lambda but not
  // the test around it.
  auto StoreInRegistry = [](const std::string& AId) {
    TRegistry LRegistry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(LRegistry.OpenKey("\\Software\\Ulvex\\Quil", true));
    LRegistry.WriteString("StoredClientID", AId);
  };
  // Emptied first, so that a value stored earlier cannot answer. An empty value counts as no id.
  StoreInRegistry("");
  EXPECT_EQ(ReadReportClientId(LFolder), "") << "no source holds one";
  StoreInRegistry(LStoredId);
  EXPECT_EQ(ReadReportClientId(LFolder), LStoredId);
  // The temporary stream closes at the end of the statement, so the content is on file before the
  // next read. With both sources filled, the file wins over the registry.
  std::ofstream(LFolder / "ClientID.ini") << "[ClientID]\nValue=" << LIniId << "\n";
  EXPECT_EQ(ReadReportClientId(LFolder), LIniId);
  std::ofstream(LFolder / "ClientID.ini") << "[ClientID]\nValue=not-a-guid\n";
  EXPECT_EQ(ReadReportClientId(LFolder), LStoredId) << "an invalid file entry falls through";
  // The registry value lies outside LFolder, so it has to be emptied separately from deleting the
  // folder.
  StoreInRegistry("");
  fs::remove_all(LFolder);
}

TEST(RepoPaths, JoinsAndRefusesEscapes) {
  const fs::path LRoot = "/srv/repo";
  // Both kinds of slash separate parts, and a part that is a single dot is dropped.
  EXPECT_EQ(JoinRepoPath(LRoot, "ClientCommands\\a\\b.txt"), LRoot / "ClientCommands" / "a" / "b.txt");
  EXPECT_EQ(JoinRepoPath(LRoot, "a/b\\.\\c.txt"), LRoot / "a" / "b" / "c.txt");
  // Any ".." is refused, even in "a/../x", which would stay below the root. Also refused are
  // rooted paths, a colon in any part, and paths that name nothing, such as "" or ".".
  for (const char* LBad :
       {"..\\x", "a\\..\\..\\x", "a/../x", "\\abs", "/abs", "C:\\x", "c:x", "a\\d:e", "", "\\\\", ".", "a\\.."})
    EXPECT_THROW(JoinRepoPath(LRoot, LBad), EMalformatedPathException) << LBad;
}

} // namespace
} // namespace quil
