// Launcher: installs, starts, restarts, re-installs and removes the agent service, as its
// command-line switches ask; see launcher/LauncherMain.h. It says on standard error how the
// run ended and answers with the exit status of launcher/LauncherCommandLine.h; the details are
// in the log. The password of the service account comes best on standard input (the third
// parameter "-") or from QUIL_LAUNCHER_PASSWORD.

#include "core/logging/UlvexLogger.h"
#include "launcher/LauncherCommandLine.h"
#include "launcher/LauncherMain.h"
#include "platform/PlatformPaths.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace quil::launcher;
  std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Before anything is read or written: a request for help touches no store.
  const TLauncherCommandLine line = ParseLauncherCommandLine(params);
  switch (line.Request) {
  case TLauncherRequest::lrHelp:
    std::cout << LauncherUsage();
    return lxSuccess;
  case TLauncherRequest::lrVersion:
    std::cout << LauncherVersion();
    return lxSuccess;
  case TLauncherRequest::lrUnknownSwitch:
    if (line.Unknown.size() > 1 && (line.Unknown[0] == '/' || line.Unknown[0] == '-'))
      std::cerr << "Launcher: unknown switch \"" << line.Unknown << "\"\n" << LauncherUsage();
    else
      std::cerr << "Launcher: \"" << line.Unknown << "\" is no switch\n" << LauncherUsage();
    return lxUsage;
  case TLauncherRequest::lrRun:
    break;
  }

  TLauncherOptions options;
  options.AppPath = quil::platform::ProgramDir();
  options.Params = std::move(params);
  options.Roots = ReadInstallRoots(options.AppPath);
  options.ReadPassword = [] {
    std::string text;
    std::getline(std::cin, text);
    if (!text.empty() && text.back() == '\r')
      text.pop_back();
    return text;
  };
  // The log follows the same settings as the agent's.
  quil::StartUlvexLoggerConfigTimer();
  TDMMain launcher(std::move(options));
  const int code = launcher.Run();
  quil::StopUlvexLoggerConfigTimer();
  switch (code) {
  case lxSuccess:
    std::cerr << "Launcher: done\n";
    break;
  case lxPushRequested:
    std::cerr << "Launcher: the agent cannot be installed or started here; a management server was asked to push it\n";
    if (!launcher.LastError().empty())
      std::cerr << "Launcher: " << launcher.LastError() << "\n";
    break;
  default:
    std::cerr << "Launcher: failed: " << launcher.Failure() << "\n";
    if (!launcher.LastError().empty() && launcher.LastError() != launcher.Failure())
      std::cerr << "Launcher: " << launcher.LastError() << "\n";
    break;
  }
  return code;
}
