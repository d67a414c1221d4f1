// The plug-in as the connector loads and drives it.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FtpServers.h"
#include "core/common/HashGuid.h"
#include "core/crypto/KeyholdLibrary.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "platform/PlatformPaths.h"
#include "repositories/repolink/RepoLink.h"
#include "repositories/repomesh/RepoReports.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

namespace fs = std::filesystem;

// The repository settings go the whole way here: they are saved to RepoMesh.xml, loaded again by
// TRepoLink, and then used through the library in the plug-in folder to connect, download and look
// for a file on a running FTP server.
TEST(FtpBridgeConnector, ServesAnFtpRepositoryFromThePluginFolder) {
  // dladdr names the loaded module that holds the code of GetHashGUID, and the folder of that
  // module becomes the library folder. The setting outlives this test unless it is reset, which
  // the last line does.
  Dl_info LInfo{};
  dladdr(reinterpret_cast<void*>(&GetHashGUID), &LInfo);
  TKeyholdLibrary::SetLibraryFolder(fs::path(LInfo.dli_fname).parent_path());
  test::WriteFileWithMode(platform::DataDir() / "keyhold.key",
                          "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
  test::TempDir LWork;
  const fs::path LServed = LWork / "served";
  fs::create_directories(LServed / "repo" / "Updates");
  std::ofstream(LServed / "repo" / std::string(TDfrFlagFiles::ConnectionTestFile())) << "ok";
  std::ofstream(LServed / "repo" / "Updates" / "agent.pkg") << "package bytes";
  test::OpenForServer(LServed);
  test::TPyFtpdOptions LOptions;
  LOptions.Root = LServed;
  LOptions.UserName = "repo-user";
  LOptions.Password = "repo-pass";
  test::TPyFtpd LServer(LOptions);

  fs::create_directories(LWork / "plugins");
  // The built plug-in is copied into a new folder, so the folder handed to TRepoLink holds this
  // one library and nothing else.
  fs::copy_file(QUIL_FTPBRIDGE_PLUGIN, LWork / "plugins" / "libFtpBridge.so");
  TDistribFileRepoList LList(true);
  auto& LRepo = LList.Emplace();
  LRepo.SetID(GetHashGUID("ftp"));
  LRepo.SetName("ftp");
  // RequestConnection and the calls after it ask for ctUpdates, so the repository has to list this
  // content type.
  LRepo.SetSynchronizedContent({TDfrContentType::ctUpdates});
  auto* LConfig = LRepo.GetClientConfiguration();
  LConfig->SetConnectionType(TConnectionType::ctFTP);
  LConfig->SetFtpServer("ftp://127.0.0.1/repo");
  LConfig->SetFtpPort(LServer.Port());
  LConfig->SetFtpIsPassive(true);
  LConfig->SetUserName("repo-user");
  LConfig->SetPassword("repo-pass");
  SaveDistribFileRepoList(LList, (LWork / "RepoMesh.xml").string());

  {
    // The inner scope ends the link while the server is still running and before the library
    // folder is reset.
    TRepoLink LLink(LWork / "plugins");
    std::vector<TConnectionTestResult> LReports;
    LLink.SetConnectionReporter([&](const TDistribFileRepo&, TConnectionTestResult AResult, std::int32_t,
                                    const std::string&) { LReports.push_back(AResult); });
    LLink.LoadFileRepos((LWork / "RepoMesh.xml").string());
    ASSERT_TRUE(LLink.RequestConnection(TDfrContentType::ctUpdates));
    // The folder "local" is not made by the test, so the download has to create it.
    const fs::path LTarget = LWork / "local" / "agent.pkg";
    // The same served file is named with a leading backslash here and without one in the next
    // check; both forms have to work.
    EXPECT_TRUE(LLink.DownloadFile(TDfrContentType::ctUpdates, "\\Updates\\agent.pkg", LTarget.string()));
    EXPECT_TRUE(LLink.FileExistsInRepo(TDfrContentType::ctUpdates, "Updates\\agent.pkg"));
    LLink.ReleaseConnection(TDfrContentType::ctUpdates);
    std::ifstream LIn(LTarget);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(LIn), {}), "package bytes");
    // Comparing the whole vector also checks the count: a second report, or a failure reported
    // before the success, would not match.
    EXPECT_EQ(LReports, std::vector<TConnectionTestResult>{TConnectionTestResult::trSuccessful});
  }
  TKeyholdLibrary::SetLibraryFolder({});
}

} // namespace
} // namespace quil
