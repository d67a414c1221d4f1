#pragma once
// socat as the peer of the socket outputs: started with its received bytes on a pipe that the
// test reads, and with its diagnostics read until it reports that it listens.

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quil::test {

class TSocatPeer {
public:
  // AAddress: "TCP4-LISTEN:<port>,bind=127.0.0.1,reuseaddr" or "UNIX-LISTEN:<path>".
  explicit TSocatPeer(const std::string& AAddress) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> args = {"socat", "-d", "-d", "-u", AAddress, "STDOUT"};
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&FPid, "socat", &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("socat could not be started");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    FOut = out[0];
    FErr = err[0];
    std::string diagnostics;
    while (diagnostics.find("listening on") == std::string::npos)
      if (!ReadSome(FErr, diagnostics))
        throw std::runtime_error("socat did not listen: " + diagnostics);
  }
  ~TSocatPeer() { Stop(); }

  // Reads what socat received until it holds AText; false when socat ends first.
  bool WaitForText(const std::string& AText) {
    while (FReceived.find(AText) == std::string::npos)
      if (!ReadSome(FOut, FReceived))
        return false;
    return true;
  }
  const std::string& Received() const { return FReceived; }

  void Stop() {
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
      FPid = -1;
    }
    if (FOut >= 0)
      ::close(FOut);
    if (FErr >= 0)
      ::close(FErr);
    FOut = FErr = -1;
  }

  // A loopback port that is free at the moment.
  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
  }

private:
  // Blocks until data arrives; the long limit only keeps a broken peer from hanging the run.
  static bool ReadSome(int AFd, std::string& ATarget) {
    pollfd pfd{AFd, POLLIN, 0};
    if (::poll(&pfd, 1, 60000) != 1)
      return false;
    char buffer[4096];
    ssize_t n = ::read(AFd, buffer, sizeof buffer);
    if (n <= 0)
      return false;
    ATarget.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t FPid = -1;
  int FOut = -1;
  int FErr = -1;
  std::string FReceived;
};

} // namespace quil::test
