/*
 * Connects a service program with whatever supervises it: stop signals come in through a
 * descriptor, and the state goes out to a status file and the notify socket. BlockStopSignals has
 * to run before other threads start, then WatchStopSignals may be called once; its thread hands
 * each signal to the callbacks until the destructor wakes and joins it. Reports may come from
 * several threads, so FStatusLock guards the state, the check point and the time of the last
 * repeated report, and stays held while a report is written and sent.
 */
#include "platform/windows/ServiceHost.h"

#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/ServiceControl.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil::platform {

// The supervisor compares the State word it reads with "running" and "stopped" when a program
// ends, so these spellings are part of the file's format.
const char* ServiceStateName(TServiceState AState) {
  switch (AState) {
  case TServiceState::ssStarting:
    return "starting";
  case TServiceState::ssRunning:
    return "running";
  case TServiceState::ssStopping:
    return "stopping";
  case TServiceState::ssStopped:
    return "stopped";
  }
  // Reached only by a value outside the enumeration.
  return "stopped";
}

TServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& AArgs) {
  TServiceCommandLine line;
  for (const std::string& arg : AArgs) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) {
      if (line.Unknown.empty())
        line.Unknown = arg;
      continue;
    }
    // Only one leading character is cut, so "--help" arrives here as "-HELP" and "/?" as "?".
    // "-help" becomes "HELP", which matches nothing and ends up in Unknown.
    const std::string name = UpperCase(arg.substr(1));
    if (name == "DEBUG")
      line.Debug = true;
    else if (name == "INSTALL")
      line.Install = true;
    else if (name == "UNINSTALL")
      line.Uninstall = true;
    else if (name == "SILENT")
      line.Silent = true;
    else if (name == "-HELP" || name == "H" || name == "?")
      line.Help = true;
    else if (name == "-VERSION")
      line.Version = true;
    else if (line.Unknown.empty())
      line.Unknown = arg;
  }
  return line;
}

namespace {

// Blocking and reading share this one set. A signal that was read but not blocked would still take
// its default action and end the process; one blocked but not read would stay pending unnoticed.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

} // namespace

void TServiceHost::BlockStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TServiceHost::TServiceHost(std::string AServiceName) : FServiceName(std::move(AServiceName)) {
  // Without it the controller sees no running service; the host runs on.
  (void)HoldServiceLock(FServiceName);
}

TServiceHost::~TServiceHost() {
  if (FSignalThread.joinable()) {
    // An eventfd takes writes of exactly eight bytes, hence the 64-bit type. The join must finish
    // before the members go, since the thread uses both descriptors through this.
    const std::uint64_t one = 1;
    if (::write(FWakeFd.Get(), &one, sizeof one) < 0) {
      // the thread also ends with the process
    }
    FSignalThread.join();
  }
}

std::filesystem::path TServiceHost::StatusFile() const {
  return RunDir() / (FServiceName + ".status");
}

void TServiceHost::WatchStopSignals(TMainLoop& ALoop, std::function<void(int)> AOnStop,
                                    std::function<void(int)> AAtOnce) {
  if (FSignalThread.joinable())
    throw std::logic_error("The stop signals are watched already");
  const sigset_t set = StopSignals();
  FSignalFd.Reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!FSignalFd)
    throw std::runtime_error(std::string("signalfd: ") + platform::ErrnoText(errno));
  FWakeFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!FWakeFd)
    throw std::runtime_error(std::string("eventfd: ") + platform::ErrnoText(errno));
  // The loop is captured by reference and must outlive the thread, which ends only in the
  // destructor.
  FSignalThread = std::thread([this, &ALoop, AOnStop = std::move(AOnStop), AAtOnce = std::move(AAtOnce)] {
    NameThisThread("ServiceSignals");
    pollfd fds[2] = {{FSignalFd.Get(), POLLIN, 0}, {FWakeFd.Get(), POLLIN, 0}};
    for (;;) {
      // The wake descriptor is looked at before the signals, so once the destructor has written to
      // it, a stop still pending is no longer delivered.
      if (RetryOnInterrupt([&] { return ::poll(fds, 2, -1); }) < 0 || (fds[1].revents & POLLIN) != 0)
        return;
      signalfd_siginfo info;
      // Takes all queued signals until the read finds none. This relies on SFD_NONBLOCK: a
      // blocking read would hold the thread here, where it cannot see the wake descriptor.
      while (RetryOnInterrupt([&] { return read(FSignalFd.Get(), &info, sizeof info); }) ==
             static_cast<ssize_t>(sizeof info)) {
        const int signo = static_cast<int>(info.ssi_signo);
        if (AAtOnce)
          AAtOnce(signo);
        // Each posted task gets its own copy of AOnStop, because the thread keeps the original for
        // the next signal.
        ALoop.Post([AOnStop, signo] { AOnStop(signo); });
      }
    }
  });
}

TServiceState TServiceHost::State() const {
  std::lock_guard lock(FStatusLock);
  return FState;
}

bool TServiceHost::ReportCurrentStatus(std::chrono::milliseconds AInterval, std::uint32_t AWaitHintMs) {
  std::unique_lock lock(FStatusLock);
  const auto now = std::chrono::steady_clock::now();
  // The steady clock starts at boot: the first report is never held back.
  if (FLastReport && now - *FLastReport <= AInterval)
    return false;
  // Set while the lock is held, so of several threads arriving together only one reports. Direct
  // calls of ReportStatus do not move this time.
  FLastReport = now;
  const TServiceState state = FState;
  // ReportStatus takes the same mutex, which is not recursive; calling it with the lock held would
  // deadlock.
  lock.unlock();
  ReportStatus(state, AWaitHintMs);
  return true;
}

bool TServiceHost::ReportStatus(TServiceState AState, std::uint32_t AWaitHintMs) {
  // Start-up threads and the loop report alike; the file and the check point stay in step.
  std::lock_guard lock(FStatusLock);
  FState = AState;
  // Counts reports made during a transition: three starting reports give 1, 2, 3, running sets 0,
  // and the first stopping report gives 1 again.
  if (AState == TServiceState::ssStarting || AState == TServiceState::ssStopping)
    ++FCheckPoint;
  else
    FCheckPoint = 0;
  std::string text = "State=" + std::string(ServiceStateName(AState)) + "\n";
  text += "WaitHint=" + std::to_string(AWaitHintMs) + "\n";
  text += "CheckPoint=" + std::to_string(FCheckPoint) + "\n";
  text += "Pid=" + std::to_string(getpid()) + "\n";
  // The signals are read on a thread of their own: a stop is taken at any moment.
  if (AState == TServiceState::ssStarting || AState == TServiceState::ssRunning)
    text += "ControlsAccepted=" + std::to_string(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN) + "\n";
  // What keeps the service from its work: no server reached, its port taken, its settings unusable.
  if (const std::string problems = HeldConditionsLine(); !problems.empty())
    text += "Problem=" + problems + "\n";
  // Covers the file alone. A failed save does not skip the message below, so the init system still
  // hears of the state.
  bool written = true;
  try {
    std::filesystem::create_directories(RunDir());
    AtomicSaveFile(StatusFile().string(), text, 0644);
  } catch (const std::exception&) {
    written = false;
  }
  std::string message;
  switch (AState) {
  case TServiceState::ssRunning:
    message = "READY=1\nSTATUS=running";
    break;
  case TServiceState::ssStopping:
    message = "STOPPING=1\nSTATUS=stopping";
    break;
  case TServiceState::ssStarting:
    message = "STATUS=starting";
    break;
  case TServiceState::ssStopped:
    message = "STATUS=stopped";
    break;
  }
  // Milliseconds become microseconds: 30000 gives 30000000. The cast comes first because a hint
  // above 4294967 ms would overflow 32 bits when multiplied.
  if (AWaitHintMs > 0 && (AState == TServiceState::ssStarting || AState == TServiceState::ssStopping))
    message += "\nEXTEND_TIMEOUT_USEC=" + std::to_string(static_cast<std::uint64_t>(AWaitHintMs) * 1000);
  NotifyInitSystem(message);
  return written;
}

bool TServiceHost::NotifyInitSystem(const std::string& AMessage) {
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (!path || !*path)
    return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(path);
  // The length has to stay below the size of sun_path, so the zeroed address keeps a terminating
  // zero after a file path.
  if (length >= sizeof address.sun_path || (path[0] != '/' && path[0] != '@'))
    return false;
  std::memcpy(address.sun_path, path, length);
  if (path[0] == '@')
    address.sun_path[0] = '\0'; // an abstract socket
  TFileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket)
    return false;
  // Counts just the bytes of the name. In an abstract address zero bytes count as well, so passing
  // the whole structure would name a different socket.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
  const ssize_t sent = RetryOnInterrupt([&] {
    return sendto(socket.Get(), AMessage.data(), AMessage.size(), MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&address), size);
  });
  return sent == static_cast<ssize_t>(AMessage.size());
}

} // namespace quil::platform
