#pragma once
// What the launcher's command line asks for before anything is touched: a run, the usage, the
// version, or nothing because a switch is unknown; and the exit status of a run.

#include <string>
#include <vector>

namespace quil::launcher {

// The launcher's exit status:
//   0  the run did what its switches asked (or printed the usage or the version)
//   1  the run failed; the reason is on standard error and in the log
//   2  the command line holds an unknown switch; the usage is on standard error
//   3  the agent cannot be installed or started here; the management servers were asked to
//      push it
enum TLauncherExitCode : int {
  lxSuccess = 0,
  lxFailed = 1,
  lxUsage = 2,
  lxPushRequested = 3,
};

enum class TLauncherRequest { lrRun, lrHelp, lrVersion, lrUnknownSwitch };

struct TLauncherCommandLine {
  TLauncherRequest Request = TLauncherRequest::lrRun;
  // The first switch the launcher does not know, or the first word that is no switch.
  std::string Unknown;
};

// The switches of a run, as the switch search finds them (a "/" or "-" in front, any case);
// defined beside what each does (launcher/LauncherMain.cpp).
const std::vector<std::string>& LauncherSwitches();

// Every parameter must be a known switch, but for the service account's name and password,
// which are never taken for switches (see AccountIsGiven); anything else is lrUnknownSwitch.
TLauncherCommandLine ParseLauncherCommandLine(const std::vector<std::string>& AParams);
// Two or three parameters whose second is no switch: the second is the service account's name
// and the third, when given, its password.
bool AccountIsGiven(const std::vector<std::string>& AParams);

// The usage, naming every switch and the exit codes.
std::string LauncherUsage();
std::string LauncherVersion();

} // namespace quil::launcher
