#include "platform/windows/Supervisor.h"

#include "platform/Posix.h"
#include "platform/windows/ServiceControlInternal.h"
#include "platform/rtl/WindowsErrors.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quil::platform {

namespace {

struct TSupervisorArgs {
  std::string Service;
  int ReportFd = -1;
  std::vector<std::string> Program;
};

bool ParseArgs(const std::vector<std::string>& AArgs, TSupervisorArgs& AOut) {
  std::size_t i = 0;
  for (; i < AArgs.size() && AArgs[i] != "--"; ++i) {
    if (i + 1 >= AArgs.size())
      return false;
    std::uint32_t number = 0;
    if (AArgs[i] == "--service")
      AOut.Service = AArgs[++i];
    else if (AArgs[i] == "--report-fd" && ParseUnsigned(AArgs[i + 1], number) && number > 2 && number < 1024) {
      AOut.ReportFd = static_cast<int>(number);
      ++i;
    } else
      return false;
  }
  if (i < AArgs.size())
    AOut.Program.assign(AArgs.begin() + static_cast<std::ptrdiff_t>(i) + 1, AArgs.end());
  return IsValidServiceName(AOut.Service) && !AOut.Program.empty() && !AOut.Program[0].empty();
}

// A controller that looks at the lock holds it for a moment; only a lock that stays taken is
// another instance's.
bool TakeLock(int AFd) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (::flock(AFd, LOCK_EX | LOCK_NB) == 0)
      return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return false;
    ::usleep(5000);
  }
  errno = EWOULDBLOCK;
  return false;
}

void Report(int& AFd, const std::string& AText) {
  if (AFd < 0)
    return;
  WriteAll(AFd, AText.data(), AText.size());
  ::close(AFd);
  AFd = -1;
}

// Only the report descriptor stays; the standard three read and write nothing.
void CloseInheritedDescriptors(int AKeep) {
  for (int fd = 3; fd < AKeep; ++fd)
    ::close(fd);
  ::close_range(static_cast<unsigned>(AKeep) + 1, ~0u, 0);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int fd = 0; fd <= 2; ++fd)
      if (null != fd)
        ::dup2(null, fd);
    if (null > 2)
      ::close(null);
  }
}

void ResetSignals() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signo = 1; signo < NSIG; ++signo)
    if (signo != SIGKILL && signo != SIGSTOP)
      ::sigaction(signo, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void RunChild(const TSupervisorArgs& AArgs, int AErrorFd) {
  ResetSignals();
  ::setsid();
  const std::string lockFile = ServiceLockFile(AArgs.Service).string();
  // Not closed on exec: the service holds its lock from its first instruction on.
  const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
  if (lock < 0 || !TakeLock(lock)) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    WriteAll(AErrorFd, &error, sizeof error);
    ::_exit(127);
  }
  ::setenv("QUIL_SERVICE_LOCK_FD", std::to_string(lock).c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& arg : AArgs.Program)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  const int error = errno;
  WriteAll(AErrorFd, &error, sizeof error);
  ::_exit(127);
}

} // namespace

int RunServiceSupervisor(const std::vector<std::string>& AArgs) {
  TSupervisorArgs args;
  if (!ParseArgs(AArgs, args) || args.ReportFd < 0) {
    std::fprintf(stderr, "usage: QuilServiceSupervisor --service <Name> --report-fd <n> -- <program> [args...]\n");
    return 2;
  }
  int report = args.ReportFd;
  if (::fcntl(report, F_SETFD, FD_CLOEXEC) != 0)
    return 2;
  CloseInheritedDescriptors(report);
  ::setsid();
  // Leave the caller: it waits for this process, and the supervisor is nobody's child but
  // init's (or the nearest subreaper's).
  const pid_t first = ::fork();
  if (first < 0) {
    Report(report, "ERR " + std::to_string(WindowsErrorFromErrno(errno)) + "\n");
    return 1;
  }
  if (first > 0)
    ::_exit(0);
  ::umask(022);
  if (::chdir("/") != 0) {
  }
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);

  const std::string name = args.Service;
  TFileDescriptor supervisorLock(
      ::open(SupervisorLockFile(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!supervisorLock) {
    Report(report, "ERR " + std::to_string(WindowsErrorFromErrno(errno)) + "\n");
    return 1;
  }
  if (!TakeLock(supervisorLock.Get())) {
    Report(report, "ERR " + std::to_string(ERROR_SERVICE_ALREADY_RUNNING) + "\n");
    return 1;
  }
  TKeyValues state{{"Service", name}, {"SupervisorPid", std::to_string(::getpid())}, {"State", "starting"}};
  WriteKeyValueFile(SupervisorStatusFile(name), state);
  std::error_code error;
  std::filesystem::remove(ServiceStatusFile(name), error);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    Report(report, "ERR " + std::to_string(WindowsErrorFromErrno(errno)) + "\n");
    return 1;
  }
  TFileDescriptor errorRead(ends[0]), errorWrite(ends[1]);
  const pid_t child = ::fork();
  if (child == 0)
    RunChild(args, errorWrite.Get());
  errorWrite.Close();
  if (child < 0) {
    const int code = WindowsErrorFromErrno(errno);
    state["State"] = "ended";
    state["Win32ExitCode"] = std::to_string(code);
    WriteKeyValueFile(SupervisorStatusFile(name), state);
    Report(report, "ERR " + std::to_string(code) + "\n");
    return 1;
  }
  state["Pid"] = std::to_string(child);
  int childError = 0;
  const long got = ReadFull(errorRead.Get(), &childError, sizeof childError);
  int status = 0;
  if (got == static_cast<long>(sizeof childError)) {
    RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
    const int code = childError == EBUSY ? ERROR_SERVICE_ALREADY_RUNNING : WindowsErrorFromErrno(childError);
    state["State"] = "ended";
    state["Win32ExitCode"] = std::to_string(code);
    WriteKeyValueFile(SupervisorStatusFile(name), state);
    Report(report, "ERR " + std::to_string(code) + "\n");
    return 1;
  }
  state["State"] = "running";
  WriteKeyValueFile(SupervisorStatusFile(name), state);
  Report(report, "OK " + std::to_string(child) + "\n");

  while (RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); }) != child) {
    if (errno != EINTR)
      break;
  }
  const int result = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  std::uint32_t hostPid = 0;
  const TKeyValues host = ReadKeyValueFile(ServiceStatusFile(name));
  const auto hostState = host.find("State");
  const auto hostPidText = host.find("Pid");
  const bool reportedStopped = hostState != host.end() && hostState->second == "stopped" && hostPidText != host.end() &&
                               ParseUnsigned(hostPidText->second, hostPid) &&
                               hostPid == static_cast<std::uint32_t>(child);
  state["State"] = "ended";
  if (result == 0) {
    state["Win32ExitCode"] = "0";
    state["ServiceSpecificExitCode"] = "0";
  } else {
    // A service that said it stopped ended by its own choice; any other end is a crash.
    state["Win32ExitCode"] = std::to_string(reportedStopped ? ERROR_SERVICE_SPECIFIC_ERROR : ERROR_PROCESS_ABORTED);
    state["ServiceSpecificExitCode"] = std::to_string(result);
  }
  WriteKeyValueFile(SupervisorStatusFile(name), state);
  return 0;
}

} // namespace quil::platform
