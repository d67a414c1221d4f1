// Launcher: installs, starts, restarts, re-installs and removes the agent service, as its
// command-line switches ask; see launcher/LauncherMain.h. It shows nothing: the outcome is in
// the log, the service's state and the server. The password of the service account comes best
// on standard input (the third parameter "-") or from QUIL_LAUNCHER_PASSWORD.

#include "core/logging/UlvexLogger.h"
#include "launcher/LauncherMain.h"
#include "platform/PlatformPaths.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace quil::launcher;
  TLauncherOptions options;
  options.AppPath = quil::platform::ProgramDir();
  options.Params.assign(argv + 1, argv + argc);
  options.Roots = ReadInstallRoots(options.AppPath);
  options.ReadPassword = [] {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    return line;
  };
  // The log follows the same settings as the agent's.
  quil::StartUlvexLoggerConfigTimer();
  TDMMain(std::move(options)).Run();
  quil::StopUlvexLoggerConfigTimer();
  return 0;
}
