// A service program for the service-control tests:
//   quil-test-service <Name> <mode> [<file for the pid of a detached child>]
// Modes: "normal"; "slow" (start pending, its check point advancing, until QUIL_RUN/<Name>.gate
// exists); "stuck" (reports stopping on a stop request and never ends); "refuse" (accepts no
// stop control and ignores the stop signal); "crash" (ends by a signal right after it began);
// "say" (as "normal", after a line on standard output and one on standard error); "exit3"
// (reports running, then exits with status 3); "starting" (start pending for good, its check
// point standing still, as an agent without a client ID); "unreachable" (as "starting", holding
// the condition an agent holds when no server answers).

#include "platform/MainLoop.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/ServiceHost.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace quil;
using namespace quil::platform;

namespace {

void StartDetachedChild(const std::string& APidFile) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Through exec, as the agent starts programs: descriptors closed on exec stay behind.
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::ofstream(APidFile + ".tmp") << child << "\n";
  std::filesystem::rename(APidFile + ".tmp", APidFile);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return 2;
  const std::string name = argv[1];
  const std::string mode = argv[2];
  TServiceHost::BlockStopSignals();
  TMainLoop loop;
  TServiceHost host(name);
  const std::filesystem::path gate = RunDir() / (name + ".gate");

  if (mode == "crash") {
    host.ReportStatus(TServiceState::ssStarting, 5000);
    std::abort();
  }
  if (mode == "say") {
    std::printf("a line on standard output\n");
    std::fflush(stdout);
    std::fprintf(stderr, "a line on standard error from %d\n", static_cast<int>(::getpid()));
  }
  if (mode == "exit3") {
    host.ReportStatus(TServiceState::ssRunning);
    return 3;
  }
  bool stopping = false;
  host.WatchStopSignals(loop, [&](int) {
    if (mode == "refuse" || stopping)
      return;
    stopping = true;
    host.ReportStatus(TServiceState::ssStopping, 1000);
    if (mode == "stuck")
      return;
    host.ReportStatus(TServiceState::ssStopped);
    loop.Quit();
  });
  host.ReportStatus(TServiceState::ssStarting, 5000);
  if (argc > 3)
    StartDetachedChild(argv[3]);
  auto running = [&] {
    host.ReportStatus(TServiceState::ssRunning);
    if (mode == "refuse") {
      std::ifstream in(host.StatusFile());
      std::stringstream text;
      text << in.rdbuf() << "ControlsAccepted=0\n";
      AtomicSaveFile(host.StatusFile().string(), text.str(), 0644);
    }
  };
  if (mode == "starting") {
    // stays so
  } else if (mode == "unreachable") {
    platform::RaiseCondition("server", "No management server answered");
    host.ReportStatus(TServiceState::ssStarting);
  } else if (mode == "slow") {
    loop.AddTimer(std::chrono::milliseconds(20), [&] {
      if (host.State() != TServiceState::ssStarting)
        return;
      if (std::filesystem::exists(gate))
        running();
      else
        host.ReportStatus(TServiceState::ssStarting, 5000);
    });
  } else {
    running();
  }
  loop.Run();
  return 0;
}
