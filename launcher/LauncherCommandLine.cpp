/*
 * Sorts the parameters into a run, help, the version or an unknown word before any work starts.
 * The parser looks for help, then for the version, then compares words with the names from
 * LauncherSwitches, so a switch added to that list is accepted here without a change.
 * AccountIsGiven decides which positions hold the account and is shared with the run itself.
 */
#include "launcher/LauncherCommandLine.h"

#include "platform/BuildInfo.h"
#include "platform/rtl/TextCompare.h"

#include <algorithm>

namespace quil::launcher {

namespace {

// The size test keeps a lone "-" or "/" from counting as a switch.
bool IsSwitchLike(const std::string& AParam) {
  return AParam.size() > 1 && (AParam[0] == '/' || AParam[0] == '-');
}

// Needs a non-empty parameter, since substr(1) throws on an empty one; the caller tests
// IsSwitchLike first.
bool IsKnownSwitch(const std::string& AParam) {
  const auto& known = LauncherSwitches();
  return std::any_of(known.begin(), known.end(),
                     [&](const std::string& ASwitch) { return SameText(std::string_view(AParam).substr(1), ASwitch); });
}

} // namespace

TLauncherCommandLine ParseLauncherCommandLine(const std::vector<std::string>& AParams) {
  TLauncherCommandLine line;
  // A request for help anywhere wins, so that it never starts a run.
  for (const std::string& param : AParams) {
    if (param == "--help" || param == "-h" || param == "/?") {
      line.Request = TLauncherRequest::lrHelp;
      return line;
    }
    // There is no return here because a later word may still ask for help: "--version -h" gives
    // lrHelp.
    if (param == "--version")
      line.Request = TLauncherRequest::lrVersion;
  }
  if (line.Request == TLauncherRequest::lrVersion)
    return line;
  const bool hasAccount = AccountIsGiven(AParams);
  for (std::size_t i = 0; i < AParams.size(); ++i) {
    // For "/RESTART bob secret" the loop ends at i = 1, so neither name nor password is reported
    // as unknown.
    if (hasAccount && i > 0)
      break;
    if (!IsSwitchLike(AParams[i]) || !IsKnownSwitch(AParams[i])) {
      line.Request = TLauncherRequest::lrUnknownSwitch;
      line.Unknown = AParams[i];
      return line;
    }
  }
  // An empty parameter list also ends here, with the default lrRun.
  return line;
}

bool AccountIsGiven(const std::vector<std::string>& AParams) {
  // The size is tested first, so AParams[1] exists.
  return (AParams.size() == 2 || AParams.size() == 3) && !IsSwitchLike(AParams[1]);
}

// The switch list is plain text: an entry added to kRunSwitches has to be added here by hand.
std::string LauncherUsage() {
  return "Usage: Launcher [/MAKENEWCLIENTID] [SWITCH] [USER [PASSWORD|-]]\n"
         "Installs, starts, restarts, re-installs and removes the agent service QUILCLIENT.\n"
         "Switches start with / or -, in any case; the first of these present decides the run:\n"
         "  /MARKFORUNINSTALL       mark the agent so that its next stop skips the shutdown report\n"
         "  /TERMINATE              stop the agent service and wait for its process\n"
         "  /TERMINATEAPP           accepted and ignored\n"
         "  /UNINSTALLSRV           stop the agent service and remove its service entry\n"
         "  /RESTART                stop the agent, then install and start it as a plain run does\n"
         "  /FORCEREINSTALLATION    remove the agent's plug-ins and state, keep its client ID and\n"
         "                          install it again from Data.cab\n"
         "  /MARKFORPOSTDEPLOYMENT  ask the servers of ../Settings.ini to mark this client for the\n"
         "                          post-deployment step of a rollout\n"
         "  /PREPAREPOSTDEPLOYMENT  mark as above, stop the agent, then run as a plain run does\n"
         "  (none)                  install the agent from Data.cab and ../Settings.ini when it is\n"
         "                          missing, adjust its Client.ini and start its service\n"
         "  /MAKENEWCLIENTID        with any of the above: store a new client ID first\n"
         "  --help, -h, /?          print this text\n"
         "  --version               print the version\n"
         "With two or three parameters, a second that is no switch is the account that starts the\n"
         "service and the third its password; \"-\" reads the password from standard input, and\n"
         "without a third parameter it comes from QUIL_LAUNCHER_PASSWORD. An account that cannot\n"
         "log on, or comes without a password, fails the run before anything is done.\n"
         "Exit status:\n"
         "  0  done as asked\n"
         "  1  the run failed; the reason is on standard error and in the log\n"
         "  2  unknown switch or a word that is no switch; this text is on standard error\n"
         "  3  the agent cannot be installed or started here; the servers were asked to push it\n";
}

std::string LauncherVersion() {
  return std::string("Launcher ") + platform::BuildVersion() + "\n";
}

} // namespace quil::launcher
