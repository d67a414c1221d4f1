// The plug-in over the mounted-folder back end: plain folders stand for the shares.

#include "tests/repositories/sharehop/ShareHopFixture.h"

#include "platform/windows/NetworkShares.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quil {
namespace {

namespace fs = std::filesystem;
using test::ConnectionExists;

class MountedShareTest : public ::testing::Test {
protected:
  MountedShareTest() {
    test::MountShare("\\\\fileserver\\repo", FDir / "repo");
    test::MountShare("\\\\fileserver\\gone", FDir / "not-mounted");
    test::WriteFile(FDir / "repo" / "QuilConnectionTest.dat", "test");
    test::WriteFile(FDir / "repo" / "Packages" / "app.msi", std::string(200000, 'm'));
    fs::create_directories(FDir / "repo" / "NoTestFile");
  }

  test::TempDir FDir;
  test::TShareHop FHop;
};

TEST_F(MountedShareTest, ConnectionTestsGiveTheirResultsAndTexts) {
  struct TCase {
    const char* UncPath;
    TConnectionTestResult Result;
    int Code;
    const char* Message;
  };
  const TCase LCases[] = {
      {"\\\\fileserver\\repo", TConnectionTestResult::trSuccessful, 0, ""},
      {"\\\\FileServer\\Repo\\", TConnectionTestResult::trSuccessful, 0, ""},
      {"\\\\fileserver\\repo\\NoTestFile", TConnectionTestResult::trHostUnreachable, -1,
       "Download of test file failed"},
      {"\\\\fileserver\\repo\\Missing", TConnectionTestResult::trHostUnreachable, -1, "Host is not reachable"},
      {"\\\\fileserver\\gone", TConnectionTestResult::trHostUnreachable, -1, "Host is not reachable"},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.UncPath);
    auto LPlugin = FHop.Create(LCase.UncPath, "CORP\\svc", "pw");
    EXPECT_EQ(LPlugin->GetLastErrorCode(), 0);
    EXPECT_EQ(LPlugin->GetLastErrorMsg(), "");
    EXPECT_EQ(LPlugin->GetConnectionType(), TConnectionType::ctUNC);
    EXPECT_EQ(LPlugin->TestConnection(), LCase.Result);
    EXPECT_EQ(LPlugin->GetLastErrorCode(), LCase.Code);
    EXPECT_EQ(LPlugin->GetLastErrorMsg(), LCase.Message);
    LPlugin->CloseConnection();
  }
}

TEST_F(MountedShareTest, DownloadsAndLooksUpFilesBelowTheShare) {
  auto LPlugin = FHop.Create("\\\\fileserver\\repo\\");
  ASSERT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
  const auto LTarget = FDir / "local" / "sub" / "app.msi";
  EXPECT_TRUE(LPlugin->DownloadFile("Packages\\app.msi", LTarget.string()));
  EXPECT_EQ(test::ReadFile(LTarget), std::string(200000, 'm'));
  EXPECT_TRUE(LPlugin->FileExistsInRepo(TDfrContentType::ctClientCommands, "Packages\\app.msi"));
  EXPECT_FALSE(LPlugin->FileExistsInRepo(TDfrContentType::ctClientCommands, "Packages\\other.msi"));
  EXPECT_FALSE(LPlugin->FileExistsInRepo(TDfrContentType::ctClientCommands, "Packages"));
  // The connector's base paths start at the share's root ("\Updates\Client.zip").
  EXPECT_TRUE(LPlugin->DownloadFile("\\Packages\\app.msi", (FDir / "rooted.msi").string()));
  EXPECT_TRUE(LPlugin->FileExistsInRepo(TDfrContentType::ctUpdates, "\\Packages\\app.msi"));

  // A remote file that is gone is no download, even with an older local copy in place.
  EXPECT_FALSE(LPlugin->DownloadFile("Packages\\gone.msi", LTarget.string()));
  // Paths that would leave the share are refused.
  test::WriteFile(FDir / "secret.txt", "outside");
  EXPECT_FALSE(LPlugin->DownloadFile("..\\secret.txt", (FDir / "x").string()));
  EXPECT_FALSE(LPlugin->FileExistsInRepo(TDfrContentType::ctClientCommands, "..\\secret.txt"));
  EXPECT_FALSE(fs::exists(FDir / "x"));
}

TEST_F(MountedShareTest, ConnectionsFoundOrInConflictAreCancelledAfterTheTestAndOwnOnesAtClose) {
  // Its own connection: opened by the test, kept after it, cancelled at close, without the
  // trailing delimiter.
  {
    auto LPlugin = FHop.Create("\\\\fileserver\\repo\\");
    ASSERT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
    EXPECT_TRUE(ConnectionExists("\\\\fileserver\\repo"));
    ASSERT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
    LPlugin->CloseConnection();
    EXPECT_FALSE(ConnectionExists("\\\\fileserver\\repo"));
  }
  // One that was there before is cancelled right after the test.
  TNetResource LResource;
  LResource.lpRemoteName = "\\\\fileserver\\repo";
  ASSERT_EQ(WNetAddConnection2(LResource, "pw", "CORP\\other", 0), 0);
  {
    auto LPlugin = FHop.Create("\\\\FILESERVER\\repo\\", "CORP\\other", "pw");
    EXPECT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
    EXPECT_FALSE(ConnectionExists("\\\\fileserver\\repo"));
  }
  // A credential conflict with a readable test file succeeds, and the path it stood for is
  // cancelled after the test; the other user's connection is not that path and stays.
  ASSERT_EQ(WNetAddConnection2(LResource, "pw", "CORP\\other", 0), 0);
  {
    test::TLogCapture LLog;
    auto LPlugin = FHop.Create("\\\\fileserver\\repo\\Packages", "CORP\\svc", "pw");
    test::WriteFile(FDir / "repo" / "Packages" / "QuilConnectionTest.dat", "t");
    const std::size_t LBefore = LLog.Text().size();
    EXPECT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
    EXPECT_EQ(LPlugin->GetLastErrorCode(), 0);
    const std::string LText = LLog.Text().substr(LBefore);
    const auto LConflict = LText.find("Connection error: 1219");
    ASSERT_NE(LConflict, std::string::npos);
    EXPECT_NE(LText.find("TNetworkShareUtils.CloseConnection", LConflict), std::string::npos);
    EXPECT_TRUE(ConnectionExists("\\\\fileserver\\repo"));
  }
  ASSERT_EQ(WNetCancelConnection2("\\\\fileserver\\repo", 0, true), 0);

  // The reserved connection survives the close, and the end of the plug-in, in any case.
  test::ReserveConnection("\\\\FileServer\\Repo\\");
  {
    auto LPlugin = FHop.Create("\\\\fileserver\\repo");
    ASSERT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
    LPlugin->CloseConnection();
    EXPECT_TRUE(ConnectionExists("\\\\fileserver\\repo"));
  }
}

TEST(NetworkShareStandIn, ConnectionsAndPathsAreChecked) {
  test::TempDir LDir;
  test::TShareHop LHop; // drops the connections at its end
  test::MountShare("\\\\srv\\data", LDir.Path());
  TNetResource LResource;
  struct TCase {
    const char* Remote;
    const char* User;
    int Code;
  };
  const TCase LCases[] = {
      {"\\\\srv\\data", "alice", 0},
      {"\\\\SRV\\DATA\\", "ALICE", 0}, // the same connection again
      {"\\\\srv\\data", "bob", 1219},  // another user name for that host
      {"\\\\srv", "alice", 67},        // no share named
      {"\\\\srv\\data\\..\\x", "alice", 161},
      {"relative\\path", "alice", 53},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Remote);
    LResource.lpRemoteName = LCase.Remote;
    EXPECT_EQ(WNetAddConnection2(LResource, "pw", LCase.User, 0), LCase.Code);
  }
  test::WriteFile(LDir / "f.txt", "abc");
  platform::TNetFileInfo LInfo;
  EXPECT_EQ(platform::NetFileInfo("\\\\srv\\data\\f.txt", LInfo), 0);
  EXPECT_EQ(LInfo.Size, 3);
  EXPECT_EQ(platform::NetFileInfo("\\\\srv\\data\\..\\..\\etc\\passwd", LInfo), 161);
  EXPECT_EQ(platform::NetFileInfo("\\\\other\\share\\f.txt", LInfo), ERROR_NOT_CONNECTED);
  EXPECT_EQ(WNetCancelConnection2("\\\\srv\\data\\", 0, true), 0);
  EXPECT_EQ(WNetCancelConnection2("\\\\srv\\data", 0, true), ERROR_NOT_CONNECTED);
}

} // namespace
} // namespace quil
