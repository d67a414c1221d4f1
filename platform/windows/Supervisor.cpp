#include "platform/windows/Supervisor.h"

#include "platform/Posix.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/ServiceControlInternal.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>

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
    if (RetryOnInterrupt([&] { return ::flock(AFd, LOCK_EX | LOCK_NB); }) == 0)
      return true;
    if (errno != EWOULDBLOCK)
      return false;
    ::usleep(5000);
  }
  errno = EWOULDBLOCK;
  return false;
}

void Report(TFileDescriptor& AFd, const std::string& AText) {
  if (!AFd)
    return;
  // A caller that stopped listening learns nothing either way.
  (void)WriteAll(AFd.Get(), AText.data(), AText.size());
  AFd.Close();
}

// Only the report descriptor stays; the standard three read and write nothing.
void CloseInheritedDescriptors(int AKeep) {
  if (AKeep > 3)
    ::close_range(3, static_cast<unsigned>(AKeep) - 1, 0);
  ::close_range(static_cast<unsigned>(AKeep) + 1, ~0u, 0);
  TFileDescriptor null(::open("/dev/null", O_RDWR));
  if (null) {
    for (int fd = 0; fd <= 2; ++fd)
      if (null.Get() != fd)
        ::dup2(null.Get(), fd);
    // Opened as one of the three, it stays that one.
    if (null.Get() <= 2)
      null.Release();
  }
}

void ResetSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signo = 1; signo < NSIG; ++signo)
    if (signo != SIGKILL && signo != SIGSTOP)
      ::sigaction(signo, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The ends the program writes its standard output and error into.
struct TOutputPipes {
  TFileDescriptor OutRead, OutWrite, ErrRead, ErrWrite;
};

[[noreturn]] void RunChild(const TSupervisorArgs& AArgs, int AErrorFd, const TOutputPipes& APipes) {
  ResetSignals();
  ::setsid();
  if (APipes.OutWrite)
    ::dup2(APipes.OutWrite.Get(), 1);
  if (APipes.ErrWrite)
    ::dup2(APipes.ErrWrite.Get(), 2);
  const std::string lockFile = ServiceLockFile(AArgs.Service).string();
  // Not closed on exec: the service holds its lock from its first instruction on.
  const int lock = OpenServiceLock(lockFile, false).Release();
  if (lock < 0 || !TakeLock(lock)) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    (void)WriteAll(AErrorFd, &error, sizeof error); // the parent sees the end without it
    ::_exit(127);
  }
  ::setenv("QUIL_SERVICE_LOCK_FD", std::to_string(lock).c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& arg : AArgs.Program)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  const int error = errno;
  (void)WriteAll(AErrorFd, &error, sizeof error); // the parent sees the end without it
  ::_exit(127);
}

// Passes what the program writes to the event log a line at a time; a line longer than
// kMaxLine goes in pieces, so a program that never ends a line cannot grow the buffer.
class TOutputForwarder {
public:
  static constexpr std::size_t kMaxLine = 2048;

  TOutputForwarder(TEventSource& AEvents, TEventLogType AType) : FEvents(AEvents), FType(AType) {}

  // Reads what is there; false at the end of the stream or on an error.
  bool ReadFrom(int AFd) {
    char buffer[4096];
    const ssize_t n = RetryOnInterrupt([&] { return ::read(AFd, buffer, sizeof buffer); });
    if (n <= 0)
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        Flush();
        continue;
      }
      FLine += buffer[i];
      if (FLine.size() >= kMaxLine)
        Flush();
    }
    return true;
  }
  void Flush() {
    if (!FLine.empty() && FLine.back() == '\r')
      FLine.pop_back();
    if (!FLine.empty())
      FEvents.Report(FType, FLine);
    FLine.clear();
  }

private:
  TEventSource& FEvents;
  TEventLogType FType;
  std::string FLine;
};

bool MakeOutputPipe(TFileDescriptor& ARead, TFileDescriptor& AWrite) {
  if (!MakePipe(ARead, AWrite))
    return false;
  // Only the supervisor's end: the program's blocks as a pipe end normally does.
  ::fcntl(ARead.Get(), F_SETFL, O_NONBLOCK);
  return true;
}

// The last word of the program's status file, when it names the program's process.
std::string HostState(const std::string& AName, pid_t AChild) {
  const TKeyValues host = ReadKeyValueFile(ServiceStatusFile(AName));
  const auto state = host.find("State");
  const auto pid = host.find("Pid");
  std::uint32_t hostPid = 0;
  if (state == host.end() || pid == host.end() || !ParseUnsigned(pid->second, hostPid) ||
      hostPid != static_cast<std::uint32_t>(AChild))
    return {};
  return state->second;
}

std::string EndText(int AStatus) {
  if (WIFSIGNALED(AStatus))
    return "was ended by signal " + std::to_string(WTERMSIG(AStatus));
  return "exited with status " + std::to_string(WIFEXITED(AStatus) ? WEXITSTATUS(AStatus) : 1);
}

// Reads a stop request from the signal descriptor; true when one came.
bool TakeStopSignal(int ASignals) {
  signalfd_siginfo info{};
  bool stop = false;
  while (RetryOnInterrupt([&] { return ::read(ASignals, &info, sizeof info); }) == static_cast<ssize_t>(sizeof info))
    stop = stop || info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT;
  return stop;
}

} // namespace

int RunServiceSupervisor(const std::vector<std::string>& AArgs) {
  static constexpr const char* kUsage =
      "usage: QuilServiceSupervisor --service <Name> --report-fd <n> -- <program> [args...]\n"
      "       QuilServiceSupervisor --help\n"
      "Runs one service's program and stays its parent; the service control starts it, not a person.\n"
      "Exit status: 0 once the supervisor runs on its own, 1 when it could not, 2 for a bad command line.\n";
  if (AArgs.size() == 1 && (AArgs[0] == "--help" || AArgs[0] == "-h" || AArgs[0] == "/?")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  TSupervisorArgs args;
  if (!ParseArgs(AArgs, args) || args.ReportFd < 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  TFileDescriptor report(args.ReportFd);
  if (::fcntl(report.Get(), F_SETFD, FD_CLOEXEC) != 0)
    return 2;
  CloseInheritedDescriptors(report.Get());
  ::setsid();
  // A stop is read from a descriptor, so that it ends any wait; blocked before the fork, so
  // none is lost in between.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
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
  TFileDescriptor supervisorLock;
  if (PrepareRunFolder())
    supervisorLock = OpenServiceLock(SupervisorLockFile(name), true);
  if (!supervisorLock) {
    Report(report, "ERR " + std::to_string(WindowsErrorFromErrno(errno)) + "\n");
    return 1;
  }
  if (!TakeLock(supervisorLock.Get())) {
    Report(report, "ERR " + std::to_string(ERROR_SERVICE_ALREADY_RUNNING) + "\n");
    return 1;
  }
  TFileDescriptor signals(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals) {
    // Blocked and unread, a stop could end neither a restart pause nor the service.
    Report(report, "ERR " + std::to_string(WindowsErrorFromErrno(errno)) + "\n");
    return 1;
  }
  TKeyValues state{{"Service", name}, {"SupervisorPid", std::to_string(::getpid())}, {"State", "starting"}};
  // The locks still tell the controller whether it runs.
  (void)WriteKeyValueFile(SupervisorStatusFile(name), state);
  std::error_code error;
  std::filesystem::remove(ServiceStatusFile(name), error);
  TEventSource events(name, EventLogSocketPath());

  bool stopRequested = false;
  int failuresInARow = 0;
  int restarts = 0;
  for (bool firstStart = true;; firstStart = false) {
    TFileDescriptor errorRead, errorWrite;
    if (!MakePipe(errorRead, errorWrite)) {
      Report(report, "ERR " + std::to_string(WindowsErrorFromErrno(errno)) + "\n");
      return 1;
    }
    TOutputPipes pipes;
    // Without the pipes the program still runs; only its output is lost.
    if (!MakeOutputPipe(pipes.OutRead, pipes.OutWrite) || !MakeOutputPipe(pipes.ErrRead, pipes.ErrWrite))
      pipes = TOutputPipes{};
    const pid_t child = ::fork();
    if (child == 0)
      RunChild(args, errorWrite.Get(), pipes);
    errorWrite.Close();
    pipes.OutWrite.Close();
    pipes.ErrWrite.Close();
    if (child < 0) {
      const int code = WindowsErrorFromErrno(errno);
      state["State"] = "ended";
      state["Win32ExitCode"] = std::to_string(code);
      // The locks still tell the controller whether it runs.
      (void)WriteKeyValueFile(SupervisorStatusFile(name), state);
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
      // The locks still tell the controller whether it runs.
      (void)WriteKeyValueFile(SupervisorStatusFile(name), state);
      Report(report, "ERR " + std::to_string(code) + "\n");
      if (!firstStart)
        events.Report(TEventLogType::etError,
                      "Service " + name + " could not be started again (" + std::to_string(code) + ")");
      return 1;
    }
    state["State"] = "running";
    state.erase("Win32ExitCode");
    state.erase("ServiceSpecificExitCode");
    if (restarts > 0)
      state["Restarts"] = std::to_string(restarts);
    // The locks still tell the controller whether it runs.
    (void)WriteKeyValueFile(SupervisorStatusFile(name), state);
    Report(report, "OK " + std::to_string(child) + "\n");
    const auto startedAt = std::chrono::steady_clock::now();

    // Until the program ends: its output to the event log, a stop passed on to it.
    TFileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    TOutputForwarder out(events, TEventLogType::etInformation), err(events, TEventLogType::etError);
    bool outOpen = pipes.OutRead.Valid(), errOpen = pipes.ErrRead.Valid();
    for (bool ended = false; !ended;) {
      pollfd waits[4] = {{process.Get(), POLLIN, 0},
                         {signals.Get(), POLLIN, 0},
                         {outOpen ? pipes.OutRead.Get() : -1, POLLIN, 0},
                         {errOpen ? pipes.ErrRead.Get() : -1, POLLIN, 0}};
      // Without a process descriptor the program's end is looked for every 100 ms.
      const int ready = RetryOnInterrupt([&] { return ::poll(waits, 4, process ? -1 : 100); });
      if (ready < 0)
        break;
      if (waits[2].revents != 0)
        outOpen = out.ReadFrom(pipes.OutRead.Get());
      if (waits[3].revents != 0)
        errOpen = err.ReadFrom(pipes.ErrRead.Get());
      if (waits[1].revents != 0 && TakeStopSignal(signals.Get()) && !stopRequested) {
        stopRequested = true;
        if (!process || ::syscall(SYS_pidfd_send_signal, process.Get(), SIGTERM, nullptr, 0) != 0)
          ::kill(child, SIGTERM);
      }
      ended = waits[0].revents != 0 || (!process && ::waitpid(child, &status, WNOHANG) == child);
      if (ended && process)
        RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
    }
    // What it wrote last, a bounded amount: a program it left behind may hold the pipes and go
    // on writing, so no end is awaited.
    auto drain = [](bool AOpen, int AFd, TOutputForwarder& AForwarder) {
      for (int round = 0; AOpen && round < 64; ++round) {
        pollfd more{AFd, POLLIN, 0};
        if (::poll(&more, 1, 0) <= 0 || !AForwarder.ReadFrom(AFd))
          break;
      }
    };
    drain(outOpen, pipes.OutRead.Get(), out);
    drain(errOpen, pipes.ErrRead.Get(), err);
    out.Flush();
    err.Flush();

    const int result = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
    const std::string hostState = HostState(name, child);
    // A service that said it stopped ended by its own choice; any other end is a crash.
    const bool reportedStopped = hostState == "stopped";
    if (result == 0) {
      state["Win32ExitCode"] = "0";
      state["ServiceSpecificExitCode"] = "0";
    } else {
      state["Win32ExitCode"] = std::to_string(reportedStopped ? ERROR_SERVICE_SPECIFIC_ERROR : ERROR_PROCESS_ABORTED);
      state["ServiceSpecificExitCode"] = std::to_string(result);
    }
    // The program's own file would still say what it last reported.
    // The locks still tell the controller whether it runs.
    (void)WriteKeyValueFile(ServiceStatusFile(name), {{"State", "stopped"},
                                                      {"Pid", std::to_string(child)},
                                                      {"Win32ExitCode", state["Win32ExitCode"]},
                                                      {"ServiceSpecificExitCode", state["ServiceSpecificExitCode"]}});
    stopRequested = stopRequested || TakeStopSignal(signals.Get());
    const bool badConfiguration =
        WIFEXITED(status) && std::find(std::begin(kNoRestartExitCodes), std::end(kNoRestartExitCodes), result) !=
                                 std::end(kNoRestartExitCodes);
    const bool failed = !stopRequested && result != 0 && hostState == "running" && !badConfiguration;
    if (!failed) {
      if (result != 0 && !stopRequested)
        events.Report(TEventLogType::etError, "Service " + name + " " + EndText(status));
      break;
    }
    if (std::chrono::steady_clock::now() - startedAt >= std::chrono::minutes(1))
      failuresInARow = 0;
    if (++failuresInARow > kMaxRestartsInARow) {
      events.Report(TEventLogType::etError, "Service " + name + " " + EndText(status) + "; it failed " +
                                                std::to_string(kMaxRestartsInARow + 1) +
                                                " times in a row and is not started again");
      break;
    }
    const int delaySeconds = std::min(30, 1 << (failuresInARow - 1));
    events.Report(TEventLogType::etError, "Service " + name + " " + EndText(status) + "; starting it again in " +
                                              std::to_string(delaySeconds) + " s");
    state["State"] = "restarting";
    // The locks still tell the controller whether it runs.
    (void)WriteKeyValueFile(SupervisorStatusFile(name), state);
    pollfd wait{signals.Get(), POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(delaySeconds);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0)
        break;
      if (RetryOnInterrupt([&] { return ::poll(&wait, 1, static_cast<int>(left)); }) > 0 &&
          TakeStopSignal(signals.Get())) {
        stopRequested = true;
        break;
      }
    }
    if (stopRequested)
      break;
    ++restarts;
  }
  state["State"] = "ended";
  // The locks still tell the controller whether it runs.
  (void)WriteKeyValueFile(SupervisorStatusFile(name), state);
  return 0;
}

} // namespace quil::platform
