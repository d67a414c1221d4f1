#pragma once
// Runs one of the tree's check scripts on a root folder and keeps what it printed.

#include "tests/support/TestSupport.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quil::test {

struct TScriptRun {
  int ExitCode = -1;
  std::string Output;
};

// AScript is a path below the source tree; AOption, when given, comes before the root; its
// standard error joins the output.
inline TScriptRun RunCheckScript(const std::string& AScript, const std::string& ARoot,
                                 const std::string& AOption = {}) {
  const std::string command =
      SourcePath(AScript).string() + (AOption.empty() ? "" : " " + AOption) + " '" + ARoot + "' 2>&1";
  TScriptRun run;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return run;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.Output.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs a script as a terminal runs its foreground job, in a process group of its own, with
// AEnvironment ("NAME=value") added. Once a line of its output contains AMarker, the whole
// group gets SIGINT, as from Ctrl-C; an empty marker lets the script run to its end. The output
// is read until the script has ended, not until every process that inherited it has.
inline TScriptRun RunScriptInterrupted(const std::string& AScript, const std::vector<std::string>& AEnvironment,
                                       const std::string& AMarker) {
  TScriptRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return run;
  const std::string script = SourcePath(AScript).string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGCHLD})
      ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    for (const std::string& entry : AEnvironment)
      ::putenv(const_cast<char*>(entry.c_str()));
    ::execl(script.c_str(), script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return run;
  }
  ::setpgid(pid, pid);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  bool sent = AMarker.empty();
  std::size_t scanned = 0;
  int status = 0;
  bool ended = false;
  std::array<char, 4096> buffer{};
  for (;;) {
    pollfd entry{fds[0], POLLIN, 0};
    ::poll(&entry, 1, 200);
    ssize_t n;
    while ((n = ::read(fds[0], buffer.data(), buffer.size())) > 0)
      run.Output.append(buffer.data(), static_cast<std::size_t>(n));
    if (!sent) {
      const std::size_t end = run.Output.rfind('\n');
      if (end != std::string::npos && end >= scanned) {
        if (run.Output.substr(scanned, end - scanned).find(AMarker) != std::string::npos) {
          ::kill(-pid, SIGINT);
          sent = true;
        }
        scanned = end;
      }
    }
    if (n == 0 || ended)
      break;
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  ::close(fds[0]);
  if (!ended)
    ::waitpid(pid, &status, 0);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return run;
}

} // namespace quil::test
