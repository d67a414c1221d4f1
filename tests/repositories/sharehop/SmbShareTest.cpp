// The plug-in against a real smbd on loopback, started here with a private configuration and
// seeded and read back with smbclient.

#include "tests/repositories/sharehop/ShareHopFixture.h"

#include "platform/Posix.h"
#include "platform/net/Tcp.h"
#include "platform/windows/NetworkShares.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace quil {
namespace {

namespace fs = std::filesystem;
constexpr const char* CPassword = "Sh4re-Test-pw";

// Runs a tool to its end with AInput on its standard input and its output dropped.
int Run(const std::vector<std::string>& AArgs, const std::string& AInput = {}) {
  int LPipe[2];
  if (::pipe2(LPipe, O_CLOEXEC) != 0) return -1;
  const pid_t LPid = ::fork();
  if (LPid == 0) {
    ::dup2(LPipe[0], 0);
    const int LNull = ::open("/dev/null", O_WRONLY);
    ::dup2(LNull, 1);
    ::dup2(LNull, 2);
    std::vector<char*> LArgv;
    for (const auto& LArg : AArgs) LArgv.push_back(const_cast<char*>(LArg.c_str()));
    LArgv.push_back(nullptr);
    ::execvp(LArgv[0], LArgv.data());
    ::_exit(127);
  }
  ::close(LPipe[0]);
  if (!AInput.empty()) (void)!::write(LPipe[1], AInput.data(), AInput.size());
  ::close(LPipe[1]);
  int LStatus = 0;
  ::waitpid(LPid, &LStatus, 0);
  return WIFEXITED(LStatus) ? WEXITSTATUS(LStatus) : -1;
}

int FreePort() {
  const int LSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in LAddress{};
  LAddress.sin_family = AF_INET;
  LAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t LLength = sizeof(LAddress);
  ::bind(LSocket, reinterpret_cast<sockaddr*>(&LAddress), sizeof(LAddress));
  ::getsockname(LSocket, reinterpret_cast<sockaddr*>(&LAddress), &LLength);
  ::close(LSocket);
  return ntohs(LAddress.sin_port);
}

// One smbd serving the share "repo" from a folder of the test, for the running user with
// CPassword, on a free loopback port.
class TSmbServer {
public:
  // In the foreground but in a process group of its own: smbd ends its whole group when it stops.
  explicit TSmbServer(const fs::path& ARoot) : FRoot(ARoot), FPort(FreePort()) {}
  ~TSmbServer() {
    if (FProcess.Started()) {
      FProcess.Terminate();
      FProcess.Wait();
    }
  }

  // Empty when it runs, else why not.
  std::string Start() {
    for (const char* LDir : {"share", "private", "lock", "state", "cache", "pid", "log"})
      fs::create_directories(FRoot / LDir);
    const auto LConf = Config();
    std::ofstream(LConf) << "[global]\n"
                         << "  smb ports = " << FPort << "\n"
                         << "  interfaces = lo\n  bind interfaces only = yes\n"
                         << "  private dir = " << (FRoot / "private").string() << "\n"
                         << "  lock directory = " << (FRoot / "lock").string() << "\n"
                         << "  state directory = " << (FRoot / "state").string() << "\n"
                         << "  cache directory = " << (FRoot / "cache").string() << "\n"
                         << "  pid directory = " << (FRoot / "pid").string() << "\n"
                         << "  ncalrpc dir = " << (FRoot / "state" / "ncalrpc").string() << "\n"
                         << "  log file = " << (FRoot / "log" / "smbd.log").string() << "\n"
                         << "  passdb backend = tdbsam:" << (FRoot / "private" / "passdb.tdb").string() << "\n"
                         << "  server role = standalone server\n  map to guest = never\n"
                         << "  disable netbios = yes\n  load printers = no\n  printcap name = /dev/null\n"
                         << "  disable spoolss = yes\n"
                         // No RPC helpers: they would outlive the server.
                         << "  rpc start on demand helpers = no\n"
                         << "[repo]\n  path = " << (FRoot / "share").string() << "\n  read only = no\n"
                         << "[locked]\n  path = " << (FRoot / "share").string() << "\n  valid users = nobody\n";
    const std::string LPassword = std::string(CPassword) + "\n" + CPassword + "\n";
    if (Run({"smbpasswd", "-c", LConf, "-a", "-s", User()}, LPassword) != 0) return "smbpasswd failed";
    std::ofstream(FRoot / "auth") << "username = " << User() << "\npassword = " << CPassword << "\n";
    FProcess = platform::StartProcess({"smbd", "-s", LConf, "--foreground"});
    if (!FProcess.Started()) return "smbd did not start";
    // Ready when it accepts connections.
    const auto LDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < LDeadline) {
      try {
        TTcpClient LClient("127.0.0.1", FPort);
        LClient.SetConnectTimeout(TTimeout(1000));
        LClient.Connect();
        return {};
      } catch (const std::exception&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return "smbd does not listen";
  }

  int Port() const { return FPort; }
  fs::path ShareFolder() const { return FRoot / "share"; }
  static std::string User() { return ::getpwuid(::geteuid())->pw_name; }

  // smbclient on the share: "put local remote", "get remote local", "mkdir x".
  int Client(const std::string& ACommand) const {
    return Run({"smbclient", "-s", Config(), "-p", std::to_string(FPort), "//127.0.0.1/repo", "-A",
                (FRoot / "auth").string(), "-c", ACommand});
  }

private:
  std::string Config() const { return (FRoot / "smb.conf").string(); }

  fs::path FRoot;
  int FPort;
  platform::TChildProcess FProcess;
};

class SmbShareTest : public ::testing::Test {
protected:
  void SetUp() override {
    // smbd needs root to serve a user; the test skips elsewhere.
    if (::geteuid() != 0) GTEST_SKIP() << "smbd needs root";
    if (::access("/usr/sbin/smbd", X_OK) != 0) GTEST_SKIP() << "smbd is not installed";
    if (const auto LWhy = FServer.Start(); !LWhy.empty()) FAIL() << LWhy;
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
    std::string Password;
    TConnectionTestResult Result;
    int Code;
    std::string Message;
  };
  const TCase LCases[] = {
      {"success", FUnc, CPassword, TConnectionTestResult::trSuccessful, 0, ""},
      {"wrong password", FUnc, "wrong", TConnectionTestResult::trHostUnreachable, -1,
       "The specified network password is not correct."},
      {"unknown share", "\\\\127.0.0.1\\nosuchshare", CPassword, TConnectionTestResult::trHostUnreachable, -1,
       "Host is not reachable"},
      {"share refused to the user", "\\\\127.0.0.1\\locked", CPassword, TConnectionTestResult::trOtherError, 5,
       "Access denied."},
      // Loopback, but nobody listens there.
      {"unreachable host", "\\\\127.0.0.2\\repo", CPassword, TConnectionTestResult::trHostUnreachable, -1,
       "Host is not reachable"},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    auto LPlugin = FHop.Create(LCase.UncPath, TSmbServer::User(), LCase.Password);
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
  for (auto& LChar : LContent) LChar = static_cast<char>(LGen());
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
  LPlugin->CloseConnection();
  EXPECT_FALSE(test::ConnectionExists(FUnc));
}

TEST_F(SmbShareTest, ReservedAndEarlierConnectionsStay) {
  test::ReserveConnection(FUnc);
  {
    auto LPlugin = FHop.Create(FUnc, TSmbServer::User(), CPassword);
    ASSERT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
    LPlugin->CloseConnection();
  }
  EXPECT_TRUE(test::ConnectionExists(FUnc));
  // Now the connection was there before the next plug-in came: it is still usable and stays.
  auto LPlugin = FHop.Create(FUnc, TSmbServer::User(), CPassword);
  test::ReserveConnection("");
  ASSERT_EQ(LPlugin->TestConnection(), TConnectionTestResult::trSuccessful);
  EXPECT_TRUE(LPlugin->DownloadFile("QuilConnectionTest.dat", (FDir / "t.dat").string()));
  LPlugin->CloseConnection();
  EXPECT_TRUE(test::ConnectionExists(FUnc));
}

} // namespace
} // namespace quil
