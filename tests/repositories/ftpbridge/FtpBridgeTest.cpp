/*
 * Checks the FTP repository client from its pure text functions up to transfers against real
 * vsftpd and pyftpdlib servers. The URL, path and error text tests need no server. The server
 * tests share a fixture that builds a served tree in a temporary folder, starts a server on it and
 * then makes a repository client pointed at that server's port, in this order. Options of the
 * pyftpdlib server bring about slow, dropped and wrongly announced transfers. The last tests use
 * vsftpd with a local account and with TLS, for which a certificate is made on the spot.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>

#include "FtpServers.h"
#include "platform/windows/Registry.h"
#include "repositories/ftpbridge/FtpRepo.h"
#include "repositories/repomesh/RepoReports.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

namespace fs = std::filesystem;
using enum TConnectionTestResult;

// A file that cannot be opened reads as an empty string, so a missing download shows up as a
// difference from non-empty expected content.
std::string ReadAll(const fs::path& APath) {
  std::ifstream LIn(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(LIn), std::istreambuf_iterator<char>()};
}

// Missing parent folders are made first, since an ofstream does not create them; truncation drops
// what an existing file held.
void WriteAll(const fs::path& APath, const std::string& AContent) {
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << AContent;
}

// The same seed gives the same bytes on every run, while two seeds give different contents of one
// size, which the test of an outdated partial relies on.
std::string RandomBytes(std::size_t ASize, unsigned ASeed) {
  std::mt19937 LRandom(ASeed);
  std::string LBytes(ASize, '\0');
  for (char& LByte : LBytes)
    LByte = static_cast<char>(LRandom());
  return LBytes;
}

// Sockets of this process that a started program would inherit.
int InheritableSockets() {
  // Counts descriptors that are sockets and lack FD_CLOEXEC, as those stay open across an exec.
  // The descriptor that the directory iterator itself holds is listed too, but it is no socket and
  // does not count.
  int LCount = 0;
  for (const auto& LEntry : fs::directory_iterator("/proc/self/fd")) {
    const int LFd = std::stoi(LEntry.path().filename().string());
    struct stat LStat {};
    if (::fstat(LFd, &LStat) == 0 && S_ISSOCK(LStat.st_mode) && !(::fcntl(LFd, F_GETFD) & FD_CLOEXEC))
      ++LCount;
  }
  return LCount;
}

// A machine setting for the object's life.
class TMachineSetting {
public:
  // Writes the value below the Quil machine key, creating the key if needed. The destructor
  // deletes the value and does not bring back an earlier one, so two objects for one name must not
  // overlap.
  TMachineSetting(std::string AName, const std::string& AValue) : FName(std::move(AName)) {
    TRegistry LRegistry(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(LRegistry.OpenKey("\\Software\\Ulvex\\Quil", true));
    LRegistry.WriteString(FName, AValue);
  }
  ~TMachineSetting() {
    TRegistry LRegistry(HKEY_LOCAL_MACHINE);
    if (LRegistry.OpenKey("\\Software\\Ulvex\\Quil", false))
      (void)LRegistry.DeleteValue(FName);
  }
  // A copy would delete the value when it ends, while the first object still stands for it.
  TMachineSetting(const TMachineSetting&) = delete;
  TMachineSetting& operator=(const TMachineSetting&) = delete;

private:
  std::string FName;
};

test::TVsftpdOptions VsftpdOptions(const fs::path& AAnonRoot) {
  test::TVsftpdOptions LOptions;
  LOptions.AnonRoot = AAnonRoot;
  return LOptions;
}

// ---- paths and URLs -----------------------------------------------------------------------

TEST(FtpUrl, PathsAreEscapedSegmentBySegment) {
  struct TCase {
    std::string Path;
    std::string Url;
  };
  // The slash after the port only separates host and path, so a path from the server's root needs
  // its own slash written as %2F: "/abs/x.dat" becomes "%2Fabs/x.dat", while "repo/sub/" stays
  // relative to the login folder. Other slashes stay separators, a final one marks a folder, and
  // an empty segment as in "a//b" is dropped.
  const TCase LCases[] = {
      {"", "ftp://h:21/"},
      {"repo/sub/", "ftp://h:21/repo/sub/"},
      {"/", "ftp://h:21/%2F/"},
      {"/abs/x.dat", "ftp://h:21/%2Fabs/x.dat"},
      {"my repo/file name.dat", "ftp://h:21/my%20repo/file%20name.dat"},
      {"a#b/c#.dat", "ftp://h:21/a%23b/c%23.dat"},
      {"B\xC3\xBC"
       "cher/\xC3\x84rger.dat",
       "ftp://h:21/B%C3%BCcher/%C3%84rger.dat"},
      // libcurl reads ";type=" as a transfer type; escaped it stays a name
      {"x;type=a", "ftp://h:21/x%3Btype%3Da"},
      {"50%/a?b", "ftp://h:21/50%25/a%3Fb"},
      {"a//b", "ftp://h:21/a/b"},
  };
  for (const TCase& LCase : LCases)
    EXPECT_EQ(TFtpClient::BuildUrl(TFtpTlsMode::None, "h", 21, LCase.Path), LCase.Url) << LCase.Path;
  // An IPv6 address gets brackets so that its colons are not read as the start of the port; one
  // that already has them is not bracketed twice. Implicit TLS changes the scheme to ftps, whereas
  // explicit TLS keeps ftp because the connection starts in plain text.
  EXPECT_EQ(TFtpClient::BuildUrl(TFtpTlsMode::Implicit, "::1", 990, "a"), "ftps://[::1]:990/a");
  EXPECT_EQ(TFtpClient::BuildUrl(TFtpTlsMode::Explicit, "[fe80::1]", 21, ""), "ftp://[fe80::1]:21/");

  // Each of these would change how the URL splits up: "user@evil" carries a login, "h/x" a path
  // and "h:2121" a second port. They are refused and not escaped.
  for (const char* LBadHost : {"", "user@evil", "h/x", "h:2121", "[h]"})
    EXPECT_THROW(TFtpClient::BuildUrl(TFtpTlsMode::None, LBadHost, 21, ""), EArgumentException) << LBadHost;
  // FTP commands end at a line break, so a path with CR LF would send "DELE b" as a command of its
  // own.
  EXPECT_THROW(TFtpClient::BuildUrl(TFtpTlsMode::None, "h", 21, "a\r\nDELE b"), EArgumentException);
  EXPECT_THROW(TFtpClient::BuildUrl(TFtpTlsMode::None, "h", 0, ""), EArgumentException);
}

TEST(FtpUrl, ServerAndFolderComeFromTheRepositorySetting) {
  struct TCase {
    std::string Url, Server, Folder;
  };
  const TCase LCases[] = {
      {"ftp://files.example/repo/sub", "files.example", "repo/sub/"},
      {"FTP://Files.Example/Repo", "Files.Example", "Repo/"},
      {"files.example", "files.example", "/"},
      {"ftp://files.example/", "files.example", "/"},
      {"  ftp://h/a\\b\\  ", "h", "a/b/"},
      {"ftps://h/x/", "h", "x/"},
      // a scheme counts only at the start
      {"h/ftp://x", "h", "ftp://x/"},
      // not a host: connecting refuses it
      {"ftp://user:secret@h/r", "user:secret@h", "r/"},
  };
  for (const TCase& LCase : LCases) {
    std::string LServer, LFolder;
    ExtractServerNameFromUrl(LCase.Url, LServer, LFolder);
    EXPECT_EQ(LServer, LCase.Server) << LCase.Url;
    EXPECT_EQ(LFolder, LCase.Folder) << LCase.Url;
  }
  // Backslashes become slashes and a single leading slash is removed, which makes the path
  // relative; of the two in "//x" one therefore stays.
  EXPECT_EQ(ConvertFtpPath("\\ClientCommands\\a\\b.dat"), "ClientCommands/a/b.dat");
  EXPECT_EQ(ConvertFtpPath("//x"), "/x");
}

TEST(FtpUrl, ErrorTexts) {
  // The two codes come from different ranges: 530 is an FTP reply, while 67 is the number the
  // connection tests below expect for a failed connection.
  EXPECT_EQ(TFtpConnectionErrors::ResolveErrorCode(67), "Host unreachable");
  EXPECT_EQ(TFtpConnectionErrors::ResolveErrorCode(530), "Login failed");
  EXPECT_EQ(TFtpConnectionErrors::ResolveErrorCode(1), "Unknown error");
}

TEST(FtpBridgePlugin, CreatePluginHandsOutIndependentFtpPlugins) {
  // RTLD_NOW resolves the symbols at load time, so a library with an undefined one fails here and
  // not at its first call.
  void* LLibrary = dlopen(QUIL_FTPBRIDGE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(LLibrary, nullptr) << dlerror();
  auto LCreate = reinterpret_cast<TCreatePluginFunc>(dlsym(LLibrary, CCreatePluginExport));
  ASSERT_NE(LCreate, nullptr);
  IDistribFileRepoClientPlugin* LFirst = nullptr;
  IDistribFileRepoClientPlugin* LSecond = nullptr;
  LCreate(&LFirst);
  LCreate(&LSecond);
  ASSERT_TRUE(LFirst && LSecond);
  // Each call has to make a new object; the two deletes below would otherwise free one object
  // twice.
  EXPECT_NE(LFirst, LSecond);
  EXPECT_EQ(LFirst->GetConnectionType(), TConnectionType::ctFTP);
  EXPECT_EQ(LFirst->GetLastErrorCode(), 0);
  EXPECT_EQ(LFirst->GetLastErrorMsg(), "");
  // The plug-ins go before dlclose, since the code of their destructors lies in the library.
  delete LFirst;
  delete LSecond;
  dlclose(LLibrary);
}

// ---- against real servers -----------------------------------------------------------------

enum class TServerKind { Vsftpd, PyFtpd };

// A test calls StartServer before Plugin, because Plugin asks the running server for its port.
// Files added after StartServer need another OpenForServer call from the test itself.
class FtpBridgeServerTest : public ::testing::TestWithParam<TServerKind> {
protected:
  void SetUp() override {
    FServed = FWork.Path() / "served";
    WriteAll(FServed / "repo" / std::string(TDfrFlagFiles::ConnectionTestFile()), "ok");
    // The blank and the "#" in this name both need escaping in a URL, and 300000 bytes leave room
    // to break off a transfer midway.
    WriteAll(FServed / "repo" / "ClientCommands" / "sub dir" / "Job #1.dat", RandomBytes(300000, 1));
    // This folder has no connection test file, which lets a test tell a missing test file from a
    // missing folder.
    WriteAll(FServed / "bare" / "only.dat", "x");
  }

  void StartServer(TServerKind AKind, const test::TPyFtpdOptions& AExtra = {}) {
    test::OpenForServer(FServed);
    if (AKind == TServerKind::Vsftpd) {
      FServer = std::make_unique<test::TVsftpd>(FWork.Path(), VsftpdOptions(FServed));
    } else {
      // The extra options apply to pyftpdlib alone; root, anonymous access and the account are set
      // after the copy and override what the caller put there.
      test::TPyFtpdOptions LOptions = AExtra;
      LOptions.Root = FServed;
      LOptions.Anonymous = true;
      LOptions.UserName = "repo-user";
      LOptions.Password = "repo-pass";
      FServer = std::make_unique<test::TPyFtpd>(LOptions);
    }
  }

  // A repository on the running server; anonymous unless a user is given.
  TFtpRepo& Plugin(const std::string& AUrlPath, const std::string& AUser = {}, const std::string& APassword = {},
                   bool APassive = true) {
    TDistribFileRepo LRepo;
    LRepo.SetName("ftp repo");
    auto* LConfig = LRepo.GetClientConfiguration();
    LConfig->SetConnectionType(TConnectionType::ctFTP);
    LConfig->SetFtpServer("ftp://127.0.0.1/" + AUrlPath);
    LConfig->SetFtpPort(FServer->Port());
    LConfig->SetFtpIsPassive(APassive);
    LConfig->SetFtpIsAnonymous(AUser.empty());
    // An anonymous repository still stores the name "someone", which neither server knows, so a
    // successful login shows that the stored name was not used.
    LConfig->SetUserName(AUser.empty() ? "someone" : AUser);
    LConfig->SetPassword(APassword);
    // The former client is destroyed here, so a reference from an earlier Plugin call must not be
    // used after the next one.
    FPlugin = std::make_unique<TFtpRepo>();
    FPlugin->SetCurrentFileRepo(LRepo);
    return *FPlugin;
  }

  // Members are destroyed in reverse order: first the client, then the server, and last the folder
  // both work in.
  test::TempDir FWork;
  fs::path FServed;
  std::unique_ptr<test::TServerProcess> FServer;
  std::unique_ptr<TFtpRepo> FPlugin;
};

TEST_P(FtpBridgeServerTest, ConnectionTestResults) {
  StartServer(GetParam());
  struct TCase {
    const char* Name;
    std::string Path, User, Password;
    TConnectionTestResult Result;
    int Code;
    std::string Message;
  };
  // vsftpd runs without local users here, so any account is refused.
  const TCase LCases[] = {
      {"anonymous", "repo", "", "", trSuccessful, 0, ""},
      {"bad login", "repo", "repo-user", "wrong", trHostUnreachable, 67, "Login failed"},
      {"missing folder", "nowhere", "", "", trOtherError, 0, "Share not found"},
      {"missing test file", "bare", "", "", trHostUnreachable, -1, ""},
  };
  // The code alone does not tell the cases apart: a refused login and a stopped server both give
  // 67 and differ in the message. A missing folder gives code 0 with a message, a missing test
  // file -1 without one.
  for (const TCase& LCase : LCases) {
    TFtpRepo& LPlugin = Plugin(LCase.Path, LCase.User, LCase.Password);
    EXPECT_EQ(LPlugin.TestConnection(), LCase.Result) << LCase.Name;
    EXPECT_EQ(LPlugin.GetLastErrorCode(), LCase.Code) << LCase.Name;
    EXPECT_EQ(LPlugin.GetLastErrorMsg(), LCase.Message) << LCase.Name;
  }

  // Only pyftpdlib has the account "repo-user" here, so the successful login by name is checked on
  // that server alone.
  if (GetParam() == TServerKind::PyFtpd) {
    TFtpRepo& LPlugin = Plugin("repo", "repo-user", "repo-pass");
    EXPECT_EQ(LPlugin.TestConnection(), trSuccessful);
  }
  // The server object stays after Stop, so Plugin can still ask for the port, on which nothing
  // answers any more.
  FServer->Stop();
  TFtpRepo& LPlugin = Plugin("repo");
  EXPECT_EQ(LPlugin.TestConnection(), trHostUnreachable);
  EXPECT_EQ(LPlugin.GetLastErrorCode(), 67);
  EXPECT_EQ(LPlugin.GetLastErrorMsg(), "Host unreachable");
}

TEST_P(FtpBridgeServerTest, DownloadsEqualCurlsAndExistenceChecksFindClientCommandFiles) {
  StartServer(GetParam());
  // The round runs once with passive and once with active data connections. Each uses its own
  // target, so the second cannot pass on the file of the first.
  for (const bool LPassive : {true, false}) {
    TFtpRepo& LPlugin = Plugin("repo", "", "", LPassive);
    ASSERT_EQ(LPlugin.TestConnection(), trSuccessful);
    const fs::path LTarget = FWork / (LPassive ? "passive.dat" : "active.dat");
    WriteAll(LTarget, "an older, longer file that the download must replace entirely");
    ASSERT_TRUE(LPlugin.DownloadFile("ClientCommands\\sub dir\\Job #1.dat", LTarget.string())) << LPassive;

    // The curl program fetches the same file on its own as a reference, with the blank written as
    // %20 and the "#" as %23.
    const fs::path LByCurl = FWork / "curl.dat";
    ASSERT_EQ(test::RunProgram({"/usr/bin/curl", "-s", "-o", LByCurl.string(),
                                "ftp://127.0.0.1:" + std::to_string(FServer->Port()) +
                                    "/repo/ClientCommands/sub%20dir/Job%20%231.dat"}),
              0);
    EXPECT_EQ(ReadAll(LTarget), ReadAll(LByCurl));
    // A finished download leaves neither its partial nor the "~source" file beside the target.
    EXPECT_FALSE(fs::exists(LTarget.string() + "~"));
    EXPECT_FALSE(fs::exists(LTarget.string() + "~source"));

    EXPECT_TRUE(LPlugin.FileExistsInRepo(TDfrContentType::ctClientCommands, "ClientCommands\\sub dir\\Job #1.dat"));
    EXPECT_TRUE(LPlugin.FileExistsInRepo(TDfrContentType::ctClientCommands, "ClientCommands\\sub dir\\job #1.DAT"))
        << "names compare without regard to case";
    // A name without a folder part is looked up in the repository's root folder.
    EXPECT_TRUE(LPlugin.FileExistsInRepo(TDfrContentType::ctUpdates, std::string(TDfrFlagFiles::ConnectionTestFile())));
    EXPECT_FALSE(LPlugin.FileExistsInRepo(TDfrContentType::ctClientCommands, "ClientCommands\\sub dir\\Job #2.dat"));
    // A folder that does not exist counts as "file not there" and raises no exception.
    EXPECT_FALSE(LPlugin.FileExistsInRepo(TDfrContentType::ctClientCommands, "ClientCommands\\none\\Job #1.dat"));

    // Counted before CloseConnection, so a socket the client still holds is included; a program
    // started now must not inherit it.
    EXPECT_EQ(InheritableSockets(), 0);
    EXPECT_FALSE(LPlugin.DownloadFile("ClientCommands\\missing.dat", (FWork / "missing.dat").string()));
    EXPECT_FALSE(fs::exists(FWork / "missing.dat"));
    LPlugin.CloseConnection();
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpBridgeServerTest, ::testing::Values(TServerKind::Vsftpd, TServerKind::PyFtpd),
                         [](const auto& AInfo) { return AInfo.param == TServerKind::Vsftpd ? "vsftpd" : "pyftpdlib"; });

// These tests choose the pyftpdlib server themselves and run as TEST_F without a parameter, so
// GetParam() must not be called in them.
class FtpBridgePyFtpdTest : public FtpBridgeServerTest {};

TEST_F(FtpBridgePyFtpdTest, FullPathListingsCountAsWell) {
  test::TPyFtpdOptions LExtra;
  LExtra.FullPathListing = true;
  StartServer(TServerKind::PyFtpd, LExtra);
  TFtpRepo& LPlugin = Plugin("repo");
  ASSERT_EQ(LPlugin.TestConnection(), trSuccessful);
  // A listing entry with folders in front must still match by its file name, and the next check
  // makes sure that not just any entry matches.
  EXPECT_TRUE(LPlugin.FileExistsInRepo(TDfrContentType::ctClientCommands, "ClientCommands\\sub dir\\Job #1.dat"));
  EXPECT_FALSE(LPlugin.FileExistsInRepo(TDfrContentType::ctClientCommands, "ClientCommands\\sub dir\\Job #2.dat"));
}

// The server sends at 2000 bytes a second, far below the floor rate asked for; the limit is
// measured by a clock that moves 10 s each time it is read, so the test does not wait for it.
TEST_F(FtpBridgePyFtpdTest, ATransferBelowTheFloorRateEndsAtItsLimitAndAStopEndsOneAtOnce) {
  test::TPyFtpdOptions LExtra;
  LExtra.Rate = 2000;
  StartServer(TServerKind::PyFtpd, LExtra);
  const fs::path LTarget = FWork / "job.dat";
  // Host, port and login have to be set before Connect, and the folder can be changed only once
  // the connection stands.
  const auto Connected = [&](TFtpClient& AClient) {
    AClient.SetHost("127.0.0.1");
    AClient.SetPort(FServer->Port());
    AClient.SetCredentials("anonymous", "anonymous");
    AClient.Connect();
    AClient.ChangeDir("repo/ClientCommands/sub dir");
  };

  TFtpClient LSlow;
  Connected(LSlow);
  auto LTicks = std::make_shared<std::atomic<int>>(0);
  const auto LBase = std::chrono::steady_clock::now();
  // The first reading gives 10 s after the base and the seventh 70 s, however little real time has
  // passed.
  LSlow.SetClock([LTicks, LBase] { return LBase + std::chrono::seconds(10) * ++*LTicks; });
  // 300000 bytes at 100000 a second: 60 s of grace and 3 s.
  LSlow.SetTimeLimit(std::chrono::seconds(60), 100000);
  try {
    LSlow.Download("Job #1.dat", LTarget);
    ADD_FAILURE() << "the download went on past its limit";
  } catch (const EFtpConnectError& E) {
    EXPECT_NE(std::string(E.what()).find("slower than 100000 bytes a second"), std::string::npos) << E.what();
  }
  // The file is shorter than its source, so the transfer really broke off midway and did not fail
  // after the last byte.
  EXPECT_LT(fs::file_size(LTarget), 300000u);
  // Six readings reach 60 s, still within the limit of 63 s; the seventh, at 70 s, is the first
  // that can lie past it.
  EXPECT_GE(LTicks->load(), 7) << "it ran until the clock passed 63 s";
  EXPECT_FALSE(LSlow.Connected());

  // The second client has no time limit set, so the end of its transfer, which would take about
  // 150 s, must come from RequestStop.
  TFtpClient LStopped;
  Connected(LStopped);
  // The rest of the first download must go, or the thread below would see a non-empty file and ask
  // for the stop before the second download has begun.
  fs::remove(LTarget);
  std::thread LStopper([&] {
    std::error_code LError;
    // While the file does not exist, file_size sets the error and returns a large value, not 0, so
    // the error needs its own check. It is read after the call that sets it.
    while (fs::file_size(LTarget, LError) == 0 || LError)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LStopped.RequestStop();
  });
  try {
    LStopped.Download("Job #1.dat", LTarget);
    ADD_FAILURE() << "the download did not stop";
  } catch (const EFtpError& E) {
    // 42 is libcurl's code for a transfer aborted by a callback, which tells the requested stop
    // from a network failure.
    EXPECT_EQ(E.CurlCode(), 42) << E.what();
  }
  LStopper.join();
  EXPECT_THROW(LStopped.Connect(), EFtpError) << "a stopped client stays stopped";
}

TEST_F(FtpBridgePyFtpdTest, DroppedDownloadResumesOnlyFromItsOwnPartial) {
  test::TPyFtpdOptions LExtra;
  LExtra.DropAfter = 100000;
  StartServer(TServerKind::PyFtpd, LExtra);
  const std::string LSource = "ClientCommands\\sub dir\\Job #1.dat";
  const std::string LExpected = ReadAll(FServed / "repo" / "ClientCommands" / "sub dir" / "Job #1.dat");
  TFtpRepo& LPlugin = Plugin("repo");
  ASSERT_EQ(LPlugin.TestConnection(), trSuccessful);
  const fs::path LTarget = FWork / "job.dat";

  // The broken transfer reports failure and leaves no target; the 100000 bytes that arrived wait
  // under the name with "~".
  EXPECT_FALSE(LPlugin.DownloadFile(LSource, LTarget.string()));
  EXPECT_FALSE(fs::exists(LTarget));
  EXPECT_EQ(fs::file_size(LTarget.string() + "~"), 100000u);

  ASSERT_TRUE(LPlugin.DownloadFile(LSource, LTarget.string()));
  // Comparing the whole content would show a rest joined on at the wrong offset, which the size
  // might not.
  EXPECT_EQ(ReadAll(LTarget), LExpected);

  // A partial left by something else is not taken for the start of this file.
  WriteAll(LTarget.string() + "~", std::string(5000, 'F'));
  // Had the 5000 bytes been kept as the start, the result would begin with "F" and differ from the
  // source.
  ASSERT_TRUE(LPlugin.DownloadFile(LSource, LTarget.string()));
  EXPECT_EQ(ReadAll(LTarget), LExpected);
}

TEST_F(FtpBridgePyFtpdTest, PartialOfAnOlderVersionStartsAgain) {
  test::TPyFtpdOptions LExtra;
  LExtra.DropAfter = 1000;
  StartServer(TServerKind::PyFtpd, LExtra);
  const fs::path LServed = FServed / "bare" / "only.dat";
  WriteAll(LServed, RandomBytes(50000, 2));
  // The file was written after StartServer had opened the tree, so the tree is opened to the
  // server again.
  test::OpenForServer(FServed);
  TFtpRepo& LPlugin = Plugin("bare", "repo-user", "repo-pass");
  ASSERT_EQ(LPlugin.GetConnectionType(), TConnectionType::ctFTP);
  // The result is not checked, because this folder lacks the connection test file and the test
  // cannot succeed; the download below works all the same.
  LPlugin.TestConnection();
  const fs::path LTarget = FWork / "only.dat";
  EXPECT_FALSE(LPlugin.DownloadFile("only.dat", LTarget.string()));

  // same size, other bytes and time: the partial belongs to the old file
  const std::string LNew = RandomBytes(50000, 3);
  WriteAll(LServed, LNew);
  // The time is moved on by an hour, so the change is visible however quickly the two writes
  // follow each other.
  fs::last_write_time(LServed, fs::last_write_time(LServed) + std::chrono::hours(1));
  ASSERT_TRUE(LPlugin.DownloadFile("only.dat", LTarget.string()));
  // Keeping the old partial would leave bytes of the first version at the start of the file.
  EXPECT_EQ(ReadAll(LTarget), LNew);
}

TEST_F(FtpBridgePyFtpdTest, DownloadStopsAtTheAnnouncedSize) {
  test::TPyFtpdOptions LExtra;
  // The file has 200000 bytes and the server announces 20000 fewer, so the client has to stop at
  // 180000.
  LExtra.AnnounceLess = 20000;
  StartServer(TServerKind::PyFtpd, LExtra);
  const fs::path LServed = FServed / "bare" / "big.dat";
  WriteAll(LServed, RandomBytes(200000, 4));
  test::OpenForServer(FServed);
  TFtpRepo& LPlugin = Plugin("bare", "repo-user", "repo-pass");
  LPlugin.TestConnection();
  const fs::path LTarget = FWork / "big.dat";
  EXPECT_FALSE(LPlugin.DownloadFile("big.dat", LTarget.string()));
  // A transfer that does not agree with the announced size is a failure, so nothing may appear
  // under the target name.
  EXPECT_FALSE(fs::exists(LTarget));
  EXPECT_LE(fs::file_size(LTarget.string() + "~"), 180000u) << "no byte past the announced size is written";
}

TEST_F(FtpBridgePyFtpdTest, AnonymousCredentialsAreMachineSettings) {
  test::TPyFtpdOptions LOptions;
  LOptions.Root = FServed;
  LOptions.UserName = "guest-account";
  LOptions.Password = "guest-pass";
  test::OpenForServer(FServed);
  FServer = std::make_unique<test::TPyFtpd>(LOptions);
  EXPECT_EQ(Plugin("repo").TestConnection(), trHostUnreachable) << "the server knows no user \"anonymous\"";
  // Both settings last until the end of the test and are then deleted. The client below is made
  // after they are written and still names no user itself.
  const TMachineSetting LUser(CFtpAnonymousUserNameSetting, "guest-account");
  const TMachineSetting LPassword(CFtpAnonymousPasswordSetting, "guest-pass");
  EXPECT_EQ(Plugin("repo").TestConnection(), trSuccessful);
}

TEST_F(FtpBridgePyFtpdTest, ReachesAnIPv6Server) {
  test::TPyFtpdOptions LOptions;
  LOptions.Root = FServed;
  LOptions.Host = "::1";
  LOptions.Anonymous = true;
  test::OpenForServer(FServed);
  FServer = std::make_unique<test::TPyFtpd>(LOptions);
  TFtpRepo& LPlugin = Plugin("repo");
  TDistribFileRepo LRepo;
  LRepo.GetClientConfiguration()->SetConnectionType(TConnectionType::ctFTP);
  LRepo.GetClientConfiguration()->SetFtpServer("ftp://[::1]/repo");
  LRepo.GetClientConfiguration()->SetFtpPort(FServer->Port());
  LRepo.GetClientConfiguration()->SetFtpIsAnonymous(true);
  LRepo.GetClientConfiguration()->SetFtpIsPassive(true);
  // Plugin has set up an IPv4 address, but no connection has been made yet; this replaces it with
  // the IPv6 repository before the first one.
  LPlugin.SetCurrentFileRepo(LRepo);
  ASSERT_EQ(LPlugin.TestConnection(), trSuccessful);
  EXPECT_TRUE(LPlugin.DownloadFile("ClientCommands\\sub dir\\Job #1.dat", (FWork / "v6.dat").string()));
}

// ---- vsftpd with local users and TLS -----------------------------------------------------

TEST(FtpBridgeVsftpd, LocalUserLogsInWithTheRepositoryCredentials) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "making a local account needs root";
  test::TempDir LWork;
  const fs::path LHome = LWork / "home";
  WriteAll(LHome / "repo" / std::string(TDfrFlagFiles::ConnectionTestFile()), "ok");
  test::OpenForServer(LHome);
  // the account enters its home through the test's private folders
  for (fs::path LDir = LHome.parent_path(); LDir != test::TestRoot().parent_path(); LDir = LDir.parent_path())
    fs::permissions(LDir, fs::perms::others_exec, fs::perm_options::add);
  test::TLocalAccount LAccount(LHome);
  test::TVsftpdOptions LOptions;
  LOptions.LocalUsers = true;
  test::TVsftpd LServer(LWork.Path(), LOptions);
  for (const bool LRightPassword : {true, false}) {
    TDistribFileRepo LRepo;
    auto* LConfig = LRepo.GetClientConfiguration();
    LConfig->SetConnectionType(TConnectionType::ctFTP);
    LConfig->SetFtpServer("127.0.0.1/repo");
    LConfig->SetFtpPort(LServer.Port());
    LConfig->SetFtpIsPassive(true);
    LConfig->SetUserName(LAccount.Name());
    // The prefix makes the password differ from the right one, whatever the account was given.
    LConfig->SetPassword(LRightPassword ? LAccount.Password() : "not-" + LAccount.Password());
    TFtpRepo LPlugin;
    LPlugin.SetCurrentFileRepo(LRepo);
    EXPECT_EQ(LPlugin.TestConnection(), LRightPassword ? trSuccessful : trHostUnreachable);
    EXPECT_EQ(LPlugin.GetLastErrorCode(), LRightPassword ? 0 : 67);
  }
}

// SetUp makes the certificate and the served files, TlsOptions describes a server that uses them,
// and Test runs one client with given TLS settings against it.
class FtpBridgeTls : public ::testing::Test {
protected:
  void SetUp() override {
    FCert = FWork / "server.crt";
    FKey = FWork / "server.key";
    ASSERT_EQ(test::RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                FKey.string(), "-out", FCert.string()}),
              0);
    FServed = FWork / "served";
    WriteAll(FServed / "repo" / std::string(TDfrFlagFiles::ConnectionTestFile()), "ok");
    WriteAll(FServed / "repo" / "a.dat", RandomBytes(70000, 4));
    test::OpenForServer(FServed);
  }

  test::TVsftpdOptions TlsOptions(bool AImplicit) const {
    test::TVsftpdOptions LOptions = VsftpdOptions(FServed);
    LOptions.Certificate = FCert;
    LOptions.Key = FKey;
    LOptions.ImplicitTls = AImplicit;
    return LOptions;
  }

  TConnectionTestResult Test(const test::TVsftpd& AServer, TTlsMode AMode, TChannelEncryption AChannel,
                             bool AAcceptSelfSigned, bool AAcceptUntrusted, bool ADownload = false) {
    TDistribFileRepo LRepo;
    auto* LConfig = LRepo.GetClientConfiguration();
    // TLS is chosen by the connection type and the TLS mode; the server setting keeps the plain
    // ftp scheme in both modes.
    LConfig->SetConnectionType(TConnectionType::ctFTPS);
    LConfig->SetFtpServer("ftp://127.0.0.1/repo");
    LConfig->SetFtpPort(AServer.Port());
    LConfig->SetFtpIsPassive(true);
    LConfig->SetFtpIsAnonymous(true);
    LConfig->SetTLSMode(AMode);
    LConfig->SetChannelEncryption(AChannel);
    LConfig->SetAcceptSelfSignedCertificates(AAcceptSelfSigned);
    LConfig->SetAcceptUntrustedCertificates(AAcceptUntrusted);
    TFtpRepo LPlugin;
    LPlugin.SetCurrentFileRepo(LRepo);
    const TConnectionTestResult LResult = LPlugin.TestConnection();
    // The download is asked for in cases that are expected to connect, and takes the data
    // connection through the chosen channel encryption as well.
    if (ADownload) {
      EXPECT_TRUE(LPlugin.DownloadFile("a.dat", (FWork / "a.dat").string()));
      EXPECT_EQ(ReadAll(FWork / "a.dat"), ReadAll(FServed / "repo" / "a.dat"));
    }
    return LResult;
  }

  test::TempDir FWork;
  fs::path FCert, FKey, FServed;
};

TEST_F(FtpBridgeTls, CertificatesAreVerifiedAsForTheManagementServer) {
  test::TVsftpd LServer(FWork.Path(), TlsOptions(false));
  using enum TTlsMode;
  using enum TChannelEncryption;
  // All cases meet the same self-signed certificate, and only the client's settings change: with
  // nothing accepted it is refused, and either of the two accept flags is enough by itself.
  EXPECT_EQ(Test(LServer, tmExplicit, ceCommandAndData, false, false), trHostUnreachable) << "not trusted";
  EXPECT_EQ(Test(LServer, tmExplicit, ceCommandAndData, true, false, true), trSuccessful) << "self-signed accepted";
  EXPECT_EQ(Test(LServer, tmExplicit, ceCommandOnly, false, true, true), trSuccessful) << "untrusted accepted";
  // This comes last, because from here on the certificate is trusted for the rest of the test and
  // the refusal above could no longer occur. Being self-signed, the certificate serves as its own
  // CA file.
  const TMachineSetting LTrust("ServerCAFile", FCert.string());
  EXPECT_EQ(Test(LServer, tmExplicit, ceCommandAndData, false, false, true), trSuccessful) << "trusted CA file";
}

TEST_F(FtpBridgeTls, ImplicitTls) {
  test::TVsftpd LServer(FWork.Path(), TlsOptions(true));
  // Both accept flags stay false below, so the connection succeeds through this CA file and not by
  // leaving out the check.
  const TMachineSetting LTrust("ServerCAFile", FCert.string());
  EXPECT_EQ(Test(LServer, TTlsMode::tmImplicit, TChannelEncryption::ceCommandAndData, false, false, true),
            trSuccessful);
}

} // namespace
} // namespace quil
