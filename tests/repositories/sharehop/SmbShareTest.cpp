// The plug-in against a real smbd on loopback, started here with a private configuration and
// seeded and read back with smbclient.

#include "tests/repositories/sharehop/ShareHopFixture.h"
#include "tests/repositories/sharehop/SmbServer.h"

#include "repositories/synccopy/SyncCopy.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>

// libsmbclient keeps about a hundred bytes of every client context in talloc memory that
// freeing the context does not give back; the sanitizer builds would count them as ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libtalloc.so\n";
}

namespace quil {
namespace {

namespace fs = std::filesystem;
using test::CPassword;
using test::TSmbServer;

class SmbShareTest : public ::testing::Test {
protected:
  void SetUp() override {
    // smbd needs root to serve a user; the test skips elsewhere.
    if (::geteuid() != 0)
      GTEST_SKIP() << "smbd needs root";
    if (::access("/usr/sbin/smbd", X_OK) != 0)
      GTEST_SKIP() << "smbd is not installed";
    if (const auto LWhy = FServer.Start(); !LWhy.empty())
      FAIL() << LWhy;
    test::SetSmbPort(FServer.Port());
    test::WriteFile(FDir / "QuilConnectionTest.dat", "connection test");
    ASSERT_EQ(FServer.Client("put " + (FDir / "QuilConnectionTest.dat").string() + " QuilConnectionTest.dat"), 0);
  }

  test::TempDir FDir;
  TSmbServer FServer{FDir.Path() / "smbd"};
  test::TShareHop FHop;
  const std::string FUnc = "\\\\127.0.0.1\\repo";
};

TEST_F(SmbShareTest, ConnectionTestsGiveTheirResultsAndTexts) {
  struct TCase {
    const char* Name;
    std::string UncPath;
    std::string User;
    std::string Password;
    TConnectionTestResult Result;
    int Code;
    std::string Message;
  };
  const auto LUser = TSmbServer::User();
  const TCase LCases[] = {
      {"success", FUnc, LUser, CPassword, TConnectionTestResult::trSuccessful, 0, ""},
      {"wrong password", FUnc, LUser, "wrong", TConnectionTestResult::trHostUnreachable, -1,
       "The specified network password is not correct."},
      {"unknown share", "\\\\127.0.0.1\\nosuchshare", LUser, CPassword, TConnectionTestResult::trHostUnreachable, -1,
       "Host is not reachable"},
      {"share refused to the user", "\\\\127.0.0.1\\locked", LUser, CPassword, TConnectionTestResult::trOtherError, 5,
       "Access denied."},
      // Loopback, but nobody listens there.
      {"unreachable host", "\\\\127.0.0.2\\repo", LUser, CPassword, TConnectionTestResult::trHostUnreachable, -1,
       "Host is not reachable"},
      {"host name that does not resolve", "\\\\nosuchhost.invalid\\repo", LUser, CPassword,
       TConnectionTestResult::trHostUnreachable, -1, "Host is not reachable"},
      {"no user name", FUnc, "", CPassword, TConnectionTestResult::trHostUnreachable, -1, "Host is not reachable"},
      {"user name no server takes", FUnc, "WORKGROUP\\a:b", CPassword, TConnectionTestResult::trOtherError, 2202,
       "The specified username is invalid."},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    auto LPlugin = FHop.Create(LCase.UncPath, LCase.User, LCase.Password);
    EXPECT_EQ(LPlugin->TestConnection(), LCase.Result);
    EXPECT_EQ(LPlugin->GetLastErrorCode(), LCase.Code);
    EXPECT_EQ(LPlugin->GetLastErrorMsg(), LCase.Message);
    LPlugin->CloseConnection();
    EXPECT_FALSE(test::ConnectionExists(LCase.UncPath));
  }
}

TEST_F(SmbShareTest, DownloadEqualsWhatSmbclientGets) {
  std::mt19937 LGen(11);
  std::string LContent(5 * 1024 * 1024 + 333, '\0');
  for (auto& LChar : LContent)
    LChar = static_cast<char>(LGen());
  test::WriteFile(FDir / "seed.bin", LContent);
  ASSERT_EQ(FServer.Client("mkdir Packages"), 0);
  ASSERT_EQ(FServer.Client("put " + (FDir / "seed.bin").string() + " Packages\\app.bin"), 0);

  auto LPlugin = FHop.Create(FUnc + "\\", TSmbServer::User(), CPassword);
  ASSERT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
  EXPECT_TRUE(LPlugin->FileExistsInRepo(TDfrContentType::ctClientCommands, "Packages\\app.bin"));
  EXPECT_FALSE(LPlugin->FileExistsInRepo(TDfrContentType::ctClientCommands, "Packages\\none.bin"));
  const auto LTarget = FDir / "local" / "app.bin";
  ASSERT_TRUE(LPlugin->DownloadFile("Packages\\app.bin", LTarget.string()));
  ASSERT_EQ(FServer.Client("get Packages\\app.bin " + (FDir / "smbclient.bin").string()), 0);
  EXPECT_EQ(test::ReadFile(LTarget), test::ReadFile(FDir / "smbclient.bin"));
  EXPECT_EQ(test::ReadFile(LTarget), LContent);
  // A second download finds the file equal: same size and time as on the share.
  EXPECT_TRUE(LPlugin->DownloadFile("Packages\\app.bin", LTarget.string()));
  EXPECT_FALSE(LPlugin->DownloadFile("Packages\\none.bin", (FDir / "none.bin").string()));

  // A tree from the share, through the connection the plug-in holds.
  ASSERT_EQ(FServer.Client("mkdir Packages\\sub"), 0);
  ASSERT_EQ(FServer.Client("put " + (FDir / "QuilConnectionTest.dat").string() + " Packages\\sub\\t.dat"), 0);
  TSyncCopy LCopy;
  ASSERT_TRUE(LCopy.CopyDirectory(FUnc + "\\Packages", (FDir / "tree").string()));
  EXPECT_EQ(test::ReadFile(FDir / "tree" / "app.bin"), LContent);
  EXPECT_EQ(test::ReadFile(FDir / "tree" / "sub" / "t.dat"), "connection test");

  LPlugin->CloseConnection();
  EXPECT_FALSE(test::ConnectionExists(FUnc));
}

TEST_F(SmbShareTest, TheReservedConnectionStaysAndAnEarlierOneEndsAfterTheTest) {
  test::ReserveConnection(FUnc);
  {
    auto LPlugin = FHop.Create(FUnc, TSmbServer::User(), CPassword);
    ASSERT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
    LPlugin->CloseConnection();
  }
  EXPECT_TRUE(test::ConnectionExists(FUnc));
  // Now the connection was there before the next plug-in came and is no longer reserved: it
  // passes the test and is cancelled right after it.
  auto LPlugin = FHop.Create(FUnc, TSmbServer::User(), CPassword);
  test::ReserveConnection("");
  ASSERT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
  EXPECT_FALSE(test::ConnectionExists(FUnc));
}

} // namespace
} // namespace quil
