#pragma once
// The FTP servers of the tests and benchmarks, each started on a free loopback port with a
// private configuration and stopped when its object goes.

#include <filesystem>
#include <string>
#include <vector>

namespace quil::test {

// Makes a served tree readable for the server's unprivileged user.
void OpenForServer(const std::filesystem::path& ARoot);

class TServerProcess {
public:
  TServerProcess() = default;
  ~TServerProcess() { Stop(); }
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;
  int Port() const noexcept { return FPort; }
  void Stop() noexcept;

protected:
  // Starts the program; AStdout receives the read end of its output when asked for.
  void Start(const std::vector<std::string>& AArgs, int* AStdout = nullptr);
  bool Running();
  int FPid = -1;
  int FPort = 0;
};

struct TVsftpdOptions {
  std::filesystem::path AnonRoot;
  bool LocalUsers = false;
  // PEM files; TLS is offered (explicit, or implicit when asked) when set.
  std::filesystem::path Certificate;
  std::filesystem::path Key;
  bool ImplicitTls = false;
};

class TVsftpd : public TServerProcess {
public:
  // AWork holds the configuration and the server's private folders.
  TVsftpd(const std::filesystem::path& AWork, const TVsftpdOptions& AOptions);
};

struct TPyFtpdOptions {
  std::filesystem::path Root;
  std::string Host = "127.0.0.1";
  std::string UserName;
  std::string Password;
  bool Anonymous = false;
  // The first download's data connection closes after this many bytes.
  long DropAfter = -1;
  bool FullPathListing = false;
  // The first SIZE of each file answers this many bytes fewer than it holds.
  long AnnounceLess = 0;
  // Downloads go at this many bytes a second; 0: as fast as they can.
  long Rate = 0;
};

class TPyFtpd : public TServerProcess {
public:
  explicit TPyFtpd(const TPyFtpdOptions& AOptions);
};

// A system account with a random password, removed when the object goes. Needs root.
class TLocalAccount {
public:
  TLocalAccount(const std::filesystem::path& AHome);
  ~TLocalAccount();
  TLocalAccount(const TLocalAccount&) = delete;
  TLocalAccount& operator=(const TLocalAccount&) = delete;
  const std::string& Name() const noexcept { return FName; }
  const std::string& Password() const noexcept { return FPassword; }

private:
  std::string FName;
  std::string FPassword;
};

// Runs a program to its end; its exit code.
int RunProgram(const std::vector<std::string>& AArgs, const std::string& AInput = {});

} // namespace quil::test
