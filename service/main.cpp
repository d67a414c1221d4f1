// QuilClientService: the agent service. It runs in the foreground under a supervisor or the
// init system; the usage below names its switches and exit statuses.

#include "core/logging/UlvexLogger.h"
#include "core/logging/UlvexLoggerState.h"
#include "platform/BuildInfo.h"
#include "platform/MainLoop.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessMemory.h"
#include "platform/logging/LogSinks.h"
#include "platform/windows/ServiceDatabase.h"
#include "platform/windows/ServiceHost.h"
#include "service/container/ServiceRegistryEntries.h"
#include "service/core/QuilClient.h"
#include "service/hostsetup/SystemServices.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

using namespace quil;
using namespace quil::platform;

namespace {

constexpr int kExitUsage = 2;

// Stays false unless main sees /debug, and main sets it only after the install branch, so Say
// prints nothing in a normal run.
bool GConsole = false;

constexpr const char* kUsage =
    "Usage: QuilClientService [/debug | /INSTALL [/SILENT] | /UNINSTALL [/SILENT] | --help | --version]\n"
    "Without a switch the agent service runs in the foreground, as its supervisor or the init\n"
    "system starts it; it stops on SIGTERM or SIGINT.\n"
    "  /debug       run in the foreground with the whole log and the progress on the console\n"
    "  /INSTALL     write the service entry \"QuilClient\" (the launcher does this on install)\n"
    "  /UNINSTALL   remove the service entry\n"
    "  /SILENT      with /INSTALL or /UNINSTALL: print nothing\n"
    "  --help, -h, /?  print this text\n"
    "  --version    print the version\n"
    "Switches start with a slash or a hyphen and are matched in any case.\n"
    "Exit status: 0 after a stop, 1 when start-up failed, 2 for a service entry that could not be\n"
    "written or removed or for an unknown switch or a word that is none, 3 when no valid client\n"
    "ID was found.\n";

void Say(const std::string& AText) {
  if (GConsole) {
    std::cout << AText << std::endl;
  }
}

// Install wins when both switches are set. An entry that already exists, or one that is already
// gone, counts as success and returns 0; only an exception leads to 2. Silent mutes the result
// lines on standard output, while errors still reach standard error.
int InstallOrUninstall(const TServiceCommandLine& ALine) {
  try {
    if (ALine.Install) {
      TServiceEntry entry;
      entry.Name = kQuilClientServiceName;
      entry.DisplayName = kQuilClientDisplayName;
      entry.ImagePath = ProgramPath().string();
      entry.Dependencies = {"Tcpip"};
      entry.ServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
      const bool created = CreateServiceEntry(entry);
      // Runs whether or not the entry was just created, so repeating an install also applies the
      // description to an existing entry.
      ServiceAfterInstall(kQuilClientServiceName, AgentServiceDescription);
      if (!ALine.Silent)
        std::cout << (created ? "Service installed successfully" : "The service is already installed") << std::endl;
      return 0;
    }
    const bool deleted = DeleteServiceEntry(kQuilClientServiceName);
    if (!ALine.Silent)
      std::cout << (deleted ? "Service uninstalled successfully" : "The service is not installed") << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "Service entry: " << e.what() << std::endl;
    return 2;
  }
}

// The order of declaration matters: locals are destroyed in reverse, so the client goes first,
// then the host, then the loop that both were given. The handlers and the posted call capture the
// client by reference and rely on it living until this function returns.
int RunService() {
  TMainLoop loop;
  TServiceHost host(kQuilClientServiceName);
  TQuilClient client(loop, host, Say);
  // The signal thread raises the stop signal at once, so that every stoppable wait of a
  // start-up that holds the loop ends; the stop itself then runs on the loop.
  host.WatchStopSignals(
      loop, [&](int) { client.HandleStopService(); }, [&](int) { client.RequestStop(); });
  // Start-up is queued rather than called here, so it runs as loop work, after the stop handlers
  // above are in place.
  loop.Post([&] { client.Run(); });
  loop.Run();
  // Reached only once the loop has ended; the exit code is read after this teardown.
  client.ServiceDestroy();
  return client.ExitCode();
}

} // namespace

// The checks run in a fixed order: unknown words, help, version, service entry, then the service
// itself. A line that carries both an unknown switch and /INSTALL therefore prints the usage,
// returns 2 and writes no entry.
int main(int argc, char** argv) {
  // Comes before any other work because a new thread inherits the signal mask of the thread that
  // creates it.
  TServiceHost::BlockStopSignals();
  ConfigureWaitingHeap();
  std::vector<std::string> args(argv + 1, argv + argc);
  const TServiceCommandLine line = ParseServiceCommandLine(args);
  // Answered before anything opens a store, so that asking changes nothing.
  if (!line.Unknown.empty()) {
    // "/foo" is reported as an unknown switch, while "foo" or a lone "-" is reported as no switch.
    const bool isSwitch = line.Unknown.size() > 1 && (line.Unknown[0] == '/' || line.Unknown[0] == '-');
    std::cerr << "QuilClientService: "
              << (isSwitch ? "unknown switch \"" + line.Unknown + "\"" : "\"" + line.Unknown + "\" is no switch")
              << "\n"
              << kUsage;
    return kExitUsage;
  }
  if (line.Help) {
    std::cout << kUsage;
    return 0;
  }
  if (line.Version) {
    std::cout << "QuilClientService " << BuildVersion() << '\n';
    return 0;
  }
  if (line.Install || line.Uninstall)
    return InstallOrUninstall(line);
  GConsole = line.Debug;
  if (GConsole) {
    ForceLoggingEnabled();
    UlvexLogBackend().AddStandingSink(std::make_unique<TConsoleLogSink>());
  }
  // A standard exception that leaves start-up or the loop on this thread ends here with status 1,
  // after the client, host and loop have been unwound.
  try {
    return RunService();
  } catch (const std::exception& e) {
    UlvexLogger()->LogError(std::string("Exception in MainThread: ") + e.what());
    std::cerr << "Exception in MainThread: " << e.what() << std::endl;
    return 1;
  }
}
