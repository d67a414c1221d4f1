#include "platform/windows/ServiceHost.h"

#include "platform/PlatformPaths.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/ServiceControl.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil::platform {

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
  return "stopped";
}

TServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& AArgs) {
  TServiceCommandLine line;
  for (const std::string& arg : AArgs) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
      continue;
    const std::string name = UpperCase(arg.substr(1));
    if (name == "DEBUG")
      line.Debug = true;
    else if (name == "INSTALL")
      line.Install = true;
    else if (name == "UNINSTALL")
      line.Uninstall = true;
    else if (name == "SILENT")
      line.Silent = true;
  }
  return line;
}

namespace {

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
  HoldServiceLock(FServiceName);
}

TServiceHost::~TServiceHost() {
  if (FLoop && FSignalFd)
    FLoop->Unwatch(FSignalFd.Get());
}

std::filesystem::path TServiceHost::StatusFile() const { return RunDir() / (FServiceName + ".status"); }

void TServiceHost::WatchStopSignals(TMainLoop& ALoop, std::function<void(int)> AOnStop) {
  const sigset_t set = StopSignals();
  FSignalFd.Reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!FSignalFd)
    throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
  FLoop = &ALoop;
  const int fd = FSignalFd.Get();
  ALoop.Watch(fd, [fd, &ALoop, AOnStop = std::move(AOnStop)] {
    signalfd_siginfo info;
    while (RetryOnInterrupt([&] { return read(fd, &info, sizeof info); }) == static_cast<ssize_t>(sizeof info)) {
      const int signo = static_cast<int>(info.ssi_signo);
      ALoop.Post([AOnStop, signo] { AOnStop(signo); });
    }
  });
}

bool TServiceHost::ReportStatus(TServiceState AState, std::uint32_t AWaitHintMs) {
  FState = AState;
  if (AState == TServiceState::ssStarting || AState == TServiceState::ssStopping)
    ++FCheckPoint;
  else
    FCheckPoint = 0;
  std::string text = "State=" + std::string(ServiceStateName(AState)) + "\n";
  text += "WaitHint=" + std::to_string(AWaitHintMs) + "\n";
  text += "CheckPoint=" + std::to_string(FCheckPoint) + "\n";
  text += "Pid=" + std::to_string(getpid()) + "\n";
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
  if (length >= sizeof address.sun_path || (path[0] != '/' && path[0] != '@'))
    return false;
  std::memcpy(address.sun_path, path, length);
  if (path[0] == '@')
    address.sun_path[0] = '\0'; // an abstract socket
  TFileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket)
    return false;
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
  const ssize_t sent = RetryOnInterrupt([&] {
    return sendto(socket.Get(), AMessage.data(), AMessage.size(), MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&address), size);
  });
  return sent == static_cast<ssize_t>(AMessage.size());
}

} // namespace quil::platform
