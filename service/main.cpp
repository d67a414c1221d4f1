// QuilClientService: the agent service. It runs in the foreground under a supervisor or the
// init system; "/INSTALL [/SILENT]" and "/UNINSTALL" write and remove its service entry and
// "/debug" also writes its whole log and its progress to the console.
//
// Exit status: 0 after a stop, 1 when start-up failed, 2 for a service entry that could not be
// written or removed, 3 when no valid client ID was found (the event log names the Windows
// code 1359 of that case).

#include "core/logging/UlvexLogger.h"
#include "core/logging/UlvexLoggerState.h"
#include "platform/MainLoop.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessMemory.h"
#include "platform/container/Container.h"
#include "platform/logging/LogSinks.h"
#include "platform/windows/ServiceDatabase.h"
#include "platform/windows/ServiceHost.h"
#include "service/container/ServiceRegistryEntries.h"
#include "service/communication/StoppableWait.h"
#include "service/core/ClientMainModule.h"
#include "service/preloader/LibraryPreloader.h"
#include "service/hostsetup/ShutdownScript.h"
#include "service/hostsetup/SystemServices.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

using namespace quil;
using namespace quil::platform;

namespace {

constexpr const char* kServiceName = "QuilClient";
constexpr const char* kDisplayName = "Quil Client";
constexpr std::uint32_t kWaitHintMs = 30000;

bool GConsole = false;

void Say(const std::string& AText) {
  if (GConsole) {
    std::cout << AText << std::endl;
  }
}

int InstallOrUninstall(const TServiceCommandLine& ALine) {
  try {
    if (ALine.Install) {
      TServiceEntry entry;
      entry.Name = kServiceName;
      entry.DisplayName = kDisplayName;
      entry.ImagePath = ProgramPath().string();
      entry.Dependencies = {"Tcpip"};
      entry.ServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
      const bool created = CreateServiceEntry(entry);
      ServiceAfterInstall(kServiceName, AgentServiceDescription);
      if (!ALine.Silent)
        std::cout << (created ? "Service installed successfully" : "The service is already installed") << std::endl;
      return 0;
    }
    const bool deleted = DeleteServiceEntry(kServiceName);
    if (!ALine.Silent)
      std::cout << (deleted ? "Service uninstalled successfully" : "The service is not installed") << std::endl;
    return 0;
  } catch (const std::exception& E) {
    std::cerr << "Service entry: " << E.what() << std::endl;
    return 2;
  }
}

int RunService() {
  TMainLoop loop;
  TServiceHost host(kServiceName);
  std::shared_ptr<TClientMainModule> module;
  TServiceShutdownScript shutdownScript;
  bool stopping = false;
  // Set on the signal thread the moment a stop arrives; the start-up looks at it between steps.
  std::atomic<bool> stopRequested{false};
  // Only the instance that holds "Quil Agent" speaks for the service.
  bool owner = false;

  auto stop = [&] {
    if (stopping)
      return;
    stopping = true;
    stopRequested = true;
    ServiceStopSignal()->RequestStop();
    Say("stopping");
    if (owner)
      host.ReportStatus(TServiceState::ssStopping, kWaitHintMs);
    // The script is registered exactly while the service runs.
    shutdownScript.Stop();
    if (module && owner) {
      module->StopAll();
      Say("shutdown registration sent, Ready.dat removed");
    }
    if (owner)
      host.ReportStatus(TServiceState::ssStopped);
    loop.Quit();
  };
  // The signal thread raises the stop signal at once, so that every stoppable wait of a
  // start-up that holds the loop ends; the stop itself then runs on the loop.
  host.WatchStopSignals(
      loop, [&](int) { stop(); },
      [&](int) {
        stopRequested = true;
        ServiceStopSignal()->RequestStop();
      });

  TClientMainModuleOptions options;
  options.Loop = &loop;
  // Called from the loop, the start-up, plug-in threads and the request sender's idle waits.
  options.OnReportStatus = [&] { host.ReportCurrentStatus(std::chrono::seconds(5), kWaitHintMs); };
  options.OnStopService = [&] { loop.Post(stop); };

  int exitCode = 0;
  loop.Post([&] {
    try {
      module = std::make_shared<TClientMainModule>(options);
      // A second instance waits here, before it reports anything over the first one's status.
      if (!module->WaitForOtherInstancesToClose() || stopRequested) {
        Say("stopped while another instance runs");
        stop();
        return;
      }
      owner = true;
      host.ReportStatus(TServiceState::ssStarting, kWaitHintMs);
      Say("starting");
      TLibraryPreloader preloader(ProgramDir(), [&] { options.OnReportStatus(); });
      AddAgentLibraryDirectories(preloader);
      preloader.PreloadDirectories();
      if (!module->Initialize()) {
        if (stopRequested) {
          stop();
          return;
        }
        Say("no valid client ID: ending");
        exitCode = kExitNoClientId;
        host.ReportStatus(TServiceState::ssStopped);
        loop.Quit();
        return;
      }
      if (stopRequested) {
        stop();
        return;
      }
      Say("client ID " + module->ClientId());
      options.OnReportStatus();
      shutdownScript.Start(GlobalContainer(), [&loop](std::function<void()> ACall) { loop.Post(std::move(ACall)); });
      options.OnReportStatus();
      module->StartAll();
      Say("registering with the management server");
      host.ReportStatus(TServiceState::ssRunning);
      Say("running");
    } catch (const std::exception& E) {
      UlvexLogger()->LogError(std::string("Service start failed: ") + E.what());
      std::cerr << "Service start failed: " << E.what() << std::endl;
      exitCode = 1;
      stop();
    }
  });
  // Tell the console once the start-up registration is through.
  TMainLoop::TTimerId watch = 0;
  watch = loop.AddTimer(std::chrono::milliseconds(100), [&] {
    if (module && module->CurrentStatus() == TClientStatus::scStarted) {
      Say("registered; Ready.dat written");
      // Start-up's memory goes back to the system before the agent settles.
      ReleaseStartupMemory();
      // Told once; an idle agent must not wake ten times a second for it.
      loop.CancelTimer(watch);
    }
  });
  loop.Run();
  loop.CancelTimer(watch);
  module.reset();
  return exitCode;
}

} // namespace

int main(int argc, char** argv) {
  TServiceHost::BlockStopSignals();
  ConfigureWaitingHeap();
  std::vector<std::string> args(argv + 1, argv + argc);
  const TServiceCommandLine line = ParseServiceCommandLine(args);
  if (line.Install || line.Uninstall)
    return InstallOrUninstall(line);
  GConsole = line.Debug;
  if (GConsole) {
    ForceLoggingEnabled();
    UlvexLogBackend().AddStandingSink(std::make_unique<TConsoleLogSink>());
  }
  try {
    return RunService();
  } catch (const std::exception& E) {
    UlvexLogger()->LogError(std::string("Exception in MainThread: ") + E.what());
    std::cerr << "Exception in MainThread: " << E.what() << std::endl;
    return 1;
  }
}
