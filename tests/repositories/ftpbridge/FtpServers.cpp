/*
 * Starts and stops real FTP servers, and makes system accounts, for tests that need a live peer.
 * Programs go through one spawn helper: helper tools run to their end with output discarded, while
 * a server's process id is kept in the base object, whose destructor ends it. The vsftpd server
 * gets a port picked here and is polled until it accepts a connection; the Python server picks its
 * own and reports it on its first output line. Either constructor returns only once the port is
 * known, and throws otherwise.
 */
#include "FtpServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quil::test {

namespace fs = std::filesystem;

namespace {

int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at 0, so bind lets the kernel pick a free one and getsockname tells which.
  // The socket is closed before the return, so the number is only likely to be free: another
  // process may take it first.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(address.sin_port);
}

// True when something listens on the loopback port. The connection is dropped at once, so the
// server sees a client that says nothing.
bool Accepts(int APort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(APort));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

std::string RandomText(std::size_t ALength) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string text;
  // The array holds 36 characters and the closing NUL, so the remainder is taken by 37 - 1 and the
  // NUL is never picked.
  for (std::size_t i = 0; i < ALength; ++i)
    text += kChars[device() % (sizeof kChars - 1)];
  return text;
}

// A descriptor below 0 leaves the child with the caller's own stream, unless AQuiet sends its
// output to /dev/null. There is no PATH search, so AArgs must begin with a full path.
pid_t Spawn(const std::vector<std::string>& AArgs, int AStdin, int AStdout, bool AQuiet = false) {
  // The pointers refer to the strings in AArgs, which stay alive until posix_spawn has returned.
  std::vector<char*> argv;
  for (const auto& arg : AArgs)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (AStdin >= 0)
    posix_spawn_file_actions_adddup2(&actions, AStdin, 0);
  if (AStdout >= 0)
    posix_spawn_file_actions_adddup2(&actions, AStdout, 1);
  else if (AQuiet)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (AQuiet)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    throw std::runtime_error("cannot start " + AArgs[0]);
  return pid;
}

} // namespace

int RunProgram(const std::vector<std::string>& AArgs, const std::string& AInput) {
  int pipeFds[2] = {-1, -1};
  // A pipe is made only when there is input. Both ends are close-on-exec, so the child keeps just
  // its copy as descriptor 0 and sees the end of the input once the parent closes the write end.
  if (!AInput.empty() && ::pipe2(pipeFds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const pid_t pid = Spawn(AArgs, pipeFds[0], -1, true);
  if (!AInput.empty()) {
    ::close(pipeFds[0]);
    (void)!::write(pipeFds[1], AInput.data(), AInput.size());
    ::close(pipeFds[1]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal is reported as a shell would: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void OpenForServer(const fs::path& ARoot) {
  fs::permissions(ARoot, fs::perms(0755));
  // The iterator does not visit the root itself, hence the separate call above. A folder gets its
  // mode before the iterator steps into it.
  for (const auto& entry : fs::recursive_directory_iterator(ARoot))
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
}

void TServerProcess::Start(const std::vector<std::string>& AArgs, int* AStdout) {
  int pipeFds[2] = {-1, -1};
  if (AStdout != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  // Without AStdout the write end is -1 and the server shares the test's output. FPid is
  // overwritten, so a server started earlier must have been stopped.
  FPid = Spawn(AArgs, -1, pipeFds[1]);
  if (AStdout != nullptr) {
    ::close(pipeFds[1]);
    *AStdout = pipeFds[0];
  }
}

bool TServerProcess::Running() {
  int status = 0;
  // A process that has ended is reaped here and its id forgotten, so that Stop cannot signal an id
  // the system has given to another process.
  if (FPid > 0 && ::waitpid(FPid, &status, WNOHANG) == FPid)
    FPid = -1;
  return FPid > 0;
}

void TServerProcess::Stop() noexcept {
  // Waits until the process is gone; a second call finds FPid at -1 and does nothing.
  if (FPid > 0) {
    ::kill(FPid, SIGTERM);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
  }
}

TVsftpd::TVsftpd(const fs::path& AWork, const TVsftpdOptions& AOptions) {
  const fs::path empty = AWork / "vsftpd-empty";
  fs::create_directories(empty);
  fs::permissions(empty, fs::perms(0555));
  // A port taken between the probe and the server's start is tried again with another.
  for (int attempt = 0; attempt < 5; ++attempt) {
    FPort = FreeLoopbackPort();
    const fs::path config = AWork / "vsftpd.conf";
    {
      // The inner block closes the stream, so the whole configuration is on disk before the server
      // reads it.
      std::ofstream out(config, std::ios::trunc);
      // background=NO keeps the server in the process that was spawned, so FPid is the one to
      // watch and to stop.
      out << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << FPort
          << "\nbackground=NO\nseccomp_sandbox=NO\nwrite_enable=NO\nconnect_from_port_20=NO\n"
             "xferlog_enable=NO\nsecure_chroot_dir="
          << empty.string()
          << "\npam_service_name=vsftpd\nanonymous_enable=" << (AOptions.AnonRoot.empty() ? "NO" : "YES") << "\n";
      if (!AOptions.AnonRoot.empty())
        out << "anon_root=" << AOptions.AnonRoot.string() << "\nno_anon_password=NO\n";
      out << "local_enable=" << (AOptions.LocalUsers ? "YES" : "NO") << "\n";
      if (!AOptions.Certificate.empty())
        out << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_local_logins_ssl=NO\nforce_local_data_ssl=NO\n"
               "require_ssl_reuse=NO\nssl_tlsv1=YES\nrsa_cert_file="
            << AOptions.Certificate.string() << "\nrsa_private_key_file=" << AOptions.Key.string()
            << "\nimplicit_ssl=" << (AOptions.ImplicitTls ? "YES" : "NO") << "\n";
    }
    fs::permissions(config, fs::perms(0600));
    Start({"/usr/sbin/vsftpd", config.string()});
    // Up to 400 probes 10 ms apart, about four seconds for an attempt. A server that exits early
    // ends the loop at once.
    for (int i = 0; i < 400 && Running(); ++i) {
      if (Accepts(FPort))
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
  }
  throw std::runtime_error("vsftpd did not start");
}

TPyFtpd::TPyFtpd(const TPyFtpdOptions& AOptions) {
  std::vector<std::string> args{"/usr/bin/python3",     QUIL_PYFTPD_SCRIPT, "--root",
                                AOptions.Root.string(), "--host",           AOptions.Host};
  if (!AOptions.UserName.empty())
    args.insert(args.end(), {"--user", AOptions.UserName, "--password", AOptions.Password});
  if (AOptions.Anonymous)
    args.push_back("--anonymous");
  // 0 is a real value here and is passed on; only a negative one means no drop. For the two
  // numbers below, 0 means off.
  if (AOptions.DropAfter >= 0)
    args.insert(args.end(), {"--drop-after", std::to_string(AOptions.DropAfter)});
  if (AOptions.FullPathListing)
    args.push_back("--full-paths");
  if (AOptions.AnnounceLess > 0)
    args.insert(args.end(), {"--announce-less", std::to_string(AOptions.AnnounceLess)});
  if (AOptions.Rate > 0)
    args.insert(args.end(), {"--rate", std::to_string(AOptions.Rate)});
  int out = -1;
  Start(args, &out);
  std::string line;
  char c;
  // Blocks until the script has printed its port line or has ended. With no line the port becomes
  // 0 and the constructor throws.
  while (::read(out, &c, 1) == 1 && c != '\n')
    line += c;
  ::close(out);
  FPort = line.empty() ? 0 : std::stoi(line);
  if (FPort <= 0)
    throw std::runtime_error("pyftpdlib did not start");
}

TLocalAccount::TLocalAccount(const fs::path& AHome) : FName("quilftp" + RandomText(6)), FPassword(RandomText(20)) {
  // useradd waits for no lock of another useradd: a busy passwd file is tried again.
  int code = -1;
  for (int attempt = 0; attempt < 20 && code != 0; ++attempt) {
    // -M makes no home folder and -N no group named after the user, so AHome has to be provided by
    // the caller.
    code = RunProgram({"/usr/sbin/useradd", "-M", "-N", "-s", "/bin/sh", "-d", AHome.string(), FName});
    if (code != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (code != 0 || RunProgram({"/usr/sbin/chpasswd"}, FName + ":" + FPassword + "\n") != 0)
    throw std::runtime_error("cannot make the account " + FName);
}

TLocalAccount::~TLocalAccount() {
  // Tries for about two seconds, then gives up silently, since a destructor must not throw.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (RunProgram({"/usr/sbin/userdel", FName}) == 0)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

} // namespace quil::test
