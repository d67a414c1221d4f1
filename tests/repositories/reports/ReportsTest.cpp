// Connection tests reported to the stand-in server through the agent's request sender.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "core/common/HashGuid.h"
#include "core/crypto/KeyholdLibrary.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "platform/PlatformPaths.h"
#include "repositories/repolink/RepoLink.h"
#include "tests/service/communication/CommunicationSupport.h"

using namespace quil;
using namespace quil::test;

namespace {

namespace fs = std::filesystem;

class RepoReportsTest : public ::testing::Test {
protected:
  RepoReportsTest() {
    ClearAgentRegistry();
    Dl_info LInfo{};
    // dladdr names the module that GetHashGUID was loaded from, so the library folder follows the
    // build output without a configured path.
    dladdr(reinterpret_cast<void*>(&GetHashGUID), &LInfo);
    TKeyholdLibrary::SetLibraryFolder(fs::path(LInfo.dli_fname).parent_path());
    WriteFileWithMode(platform::DataDir() / "keyhold.key",
                      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
  }
  // The library folder is static state shared by the whole process, so it is reset for the tests
  // that follow.
  ~RepoReportsTest() override { TKeyholdLibrary::SetLibraryFolder({}); }

  // Keeps the order in which FServer lists its requests. A request without a "family" falls back
  // to "" and is skipped instead of throwing.
  std::vector<json> Reports() const {
    std::vector<json> calls;
    for (const json& request : FServer->Requests())
      if (request.value("family", "") == "repositoryreports")
        calls.push_back(request["xml_call"]);
    return calls;
  }

  // Declaration order matters here: FClock must exist before the override and the waits built from
  // it. FServer comes last, so it is destroyed before the FDir it was given.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<TFakeWaits> FWaits = std::make_shared<TFakeWaits>(FClock);
  TempDir FDir;
  TLogCapture FLog;
  std::unique_ptr<TStandinServer> FServer;
};

TEST_F(RepoReportsTest, FailedAndPassedTestsReachTheServerAndNoPasswordIsLogged) {
  FServer = std::make_unique<TStandinServer>(FDir, json{{"calls", {{"repositoryreports", json::object()}}}});
  // The server list and the handlers take the port and the CA file from FServer, which therefore
  // has to be created first.
  auto LSender = std::make_shared<TClientServerRequestSender>(
      "{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55",
      std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{{"127.0.0.1", FServer->Port(), -1, ""}}), 0,
      TSenderType::stClient, nullptr, nullptr, true, FWaits, TrustingHandlers(FServer->CAFile(), FWaits));

  const fs::path LPlugins = FDir.Path() / "plugins";
  fs::create_directories(LPlugins);
  fs::copy_file(QUIL_TEST_REPO_PLUGIN, LPlugins / "libLocalFolderRepo.so");
  const fs::path LRepoFolder = FDir.Path() / "repo";
  fs::create_directories(LRepoFolder);
  // The 1 written here goes with the reports expected below: one error, then one success.
  std::ofstream(LRepoFolder / "TestFailures") << 1;
  std::ofstream(LRepoFolder / "update.bin") << "bytes";

  TDistribFileRepoList LList(true);
  auto& LRepo = LList.Emplace();
  LRepo.SetID(GetHashGUID("repo"));
  LRepo.SetName("Local");
  LRepo.GetClientConfiguration()->SetUncPath(LRepoFolder.string());
  LRepo.GetClientConfiguration()->SetUserName("agent");
  LRepo.GetClientConfiguration()->SetPassword("s3cret-Pw");
  const auto LFile = (FDir.Path() / "RepoMesh.xml").string();
  // The link loads its repositories from a file, so the list goes through a save and a load before
  // the password is used.
  SaveDistribFileRepoList(LList, LFile);

  TRepoLink LLink(LPlugins);
  // Returns at once, so no real time passes in the link's waits.
  LLink.SetWaitFunc([](std::chrono::milliseconds) { return true; });
  LLink.SetClientIdSource([] { return std::string("{CLIENT}"); });
  LLink.SetRequestSender(LSender);
  LLink.LoadFileRepos(LFile);
  ASSERT_TRUE(LLink.RequestConnection(TDfrContentType::ctUpdates));
  EXPECT_TRUE(LLink.DownloadFile(TDfrContentType::ctUpdates, "update.bin", (FDir.Path() / "out" / "u.bin").string()));
  LLink.ReleaseConnection(TDfrContentType::ctUpdates);

  const auto LReports = Reports();
  // Fatal on purpose: the checks below index both entries.
  ASSERT_EQ(LReports.size(), 2u);
  EXPECT_EQ(LReports[0]["action"], "ReportClientConnectionError");
  EXPECT_EQ(LReports[0]["values"]["FileRepoId"], GetHashGUID("repo"));
  EXPECT_EQ(LReports[0]["values"]["ClientId"], "{CLIENT}");
  EXPECT_EQ(LReports[0]["values"]["ErrorCode"], "1326");
  EXPECT_EQ(LReports[0]["values"]["ErrorMsg"], "Test failure on request");
  EXPECT_EQ(LReports[1]["action"], "ReportClientConnectionSuccess");
  EXPECT_EQ(LReports[1]["values"]["FileRepoId"], GetHashGUID("repo"));

  const std::string LLogText = FLog.Text();
  // Shows that the capture holds text from this run; otherwise the missing password below would
  // prove nothing.
  EXPECT_NE(LLogText.find("RequestConnection"), std::string::npos);
  EXPECT_EQ(LLogText.find("s3cret-Pw"), std::string::npos);
}

} // namespace
