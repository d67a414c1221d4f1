#pragma once
// A real smbd for tests and benchmarks: private configuration, a free loopback port, the
// share "repo" from a folder of the caller, served to the running user with CPassword and
// read and written with smbclient. smbd needs root.

#include "platform/Posix.h"
#include "platform/net/Tcp.h"

#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quil::test {

namespace smbfs = std::filesystem;

inline constexpr const char* CPassword = "Sh4re-Test-pw";

// Runs a tool to its end with AInput on its standard input and its output dropped.
inline int Run(const std::vector<std::string>& AArgs, const std::string& AInput = {}) {
  int LPipe[2];
  if (::pipe2(LPipe, O_CLOEXEC) != 0)
    return -1;
  const pid_t LPid = ::fork();
  if (LPid == 0) {
    ::dup2(LPipe[0], 0);
    const int LNull = ::open("/dev/null", O_WRONLY);
    ::dup2(LNull, 1);
    ::dup2(LNull, 2);
    std::vector<char*> LArgv;
    for (const auto& LArg : AArgs)
      LArgv.push_back(const_cast<char*>(LArg.c_str()));
    LArgv.push_back(nullptr);
    ::execvp(LArgv[0], LArgv.data());
    ::_exit(127);
  }
  ::close(LPipe[0]);
  if (!AInput.empty())
    (void)!::write(LPipe[1], AInput.data(), AInput.size());
  ::close(LPipe[1]);
  int LStatus = 0;
  ::waitpid(LPid, &LStatus, 0);
  return WIFEXITED(LStatus) ? WEXITSTATUS(LStatus) : -1;
}

inline int FreePort() {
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
  explicit TSmbServer(const smbfs::path& ARoot) : FRoot(ARoot), FPort(FreePort()) {}
  ~TSmbServer() {
    if (FProcess.Started()) {
      (void)FProcess.Terminate();
      FProcess.Wait();
    }
  }

  // Empty when it runs, else why not.
  std::string Start() {
    for (const char* LDir : {"share", "private", "lock", "state", "cache", "pid", "log"})
      smbfs::create_directories(FRoot / LDir);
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
    if (Run({"smbpasswd", "-c", LConf, "-a", "-s", User()}, LPassword) != 0)
      return "smbpasswd failed";
    std::ofstream(FRoot / "auth") << "username = " << User() << "\npassword = " << CPassword << "\n";
    FProcess = platform::StartProcess({"smbd", "-s", LConf, "--foreground"});
    if (!FProcess.Started())
      return "smbd did not start";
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

  // Ends smbd and the processes serving its connections at once, as a crash would; Start()
  // serves again on the same port.
  void Kill() {
    if (!FProcess.Started())
      return;
    ::kill(-FProcess.Pid(), SIGKILL);
    (void)FProcess.Terminate(true);
    FProcess.Wait();
  }

  int Port() const { return FPort; }
  smbfs::path ShareFolder() const { return FRoot / "share"; }
  static std::string User() { return ::getpwuid(::geteuid())->pw_name; }

  // smbclient on the share: "put local remote", "get remote local", "mkdir x".
  int Client(const std::string& ACommand) const {
    return Run({"smbclient", "-s", Config(), "-p", std::to_string(FPort), "//127.0.0.1/repo", "-A",
                (FRoot / "auth").string(), "-c", ACommand});
  }

private:
  std::string Config() const { return (FRoot / "smb.conf").string(); }

  smbfs::path FRoot;
  int FPort;
  platform::TChildProcess FProcess;
};

} // namespace quil::test
