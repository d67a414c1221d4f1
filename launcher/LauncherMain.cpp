/*
 * Carries out one launcher command and turns its outcome into the exit status: installing,
 * starting, stopping, marking or removing the agent and its service. The constructor settles paths
 * and account; Run checks the account, lets the switch table pick the steps and, for flows that
 * start the service, looks at the service again at the end. The flows share members: FLocalFileDir
 * and the program paths say where the agent is, and the service flags hold the last query, so they
 * go stale after a step that changes the service. Failures collect in FFailure and an accepted
 * push in FPushRequested.
 */
#include "launcher/LauncherMain.h"

#include "agentruntime/host/ClientIniSettings.h"
#include "agentruntime/host/SecureDelete.h"
#include "core/logging/UlvexLogger.h"
#include "launcher/InstallManifest.h"
#include "launcher/LauncherCommandLine.h"
#include "launcher/LauncherProcesses.h"
#include "launcher/ServiceManagerFunctions.h"
#include "platform/AgentClientId.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/Registry.h"
#include "platform/windows/Security.h"
#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceDatabase.h"
#include "service/communication/ServerListProvider.h"
#include "service/container/CompressionContainer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace quil::launcher {

using namespace quil::platform;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The failure text in InstallService spells this number out, so the two change together.
constexpr int kInstallAttempts = 10;
// Applies to RESTART; without that switch StartUntilRunning makes one attempt.
constexpr int kStartAttempts = 10;

// Reads at most the settings files' limit, in one pass, so the size checked is the text read.
std::string ReadSmallFile(const fs::path& AFile) {
  std::error_code error;
  if (!fs::is_regular_file(AFile, error))
    throw EFOpenError("\"" + AFile.string() + "\" does not exist");
  std::ifstream in(AFile, std::ios::binary);
  if (!in)
    throw EFOpenError("Cannot open \"" + AFile.string() + "\"");
  // Asks for one byte more than the limit: a file of exactly kMaxFileSize bytes leaves the last
  // byte unused and passes, while a larger one fills the buffer and is refused below.
  std::string text(static_cast<std::size_t>(TMemIniFile::kMaxFileSize) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reaching the end of a short file sets the eof and fail bits but not bad, so that is no error
  // here.
  if (in.bad())
    throw EFOpenError("Cannot read \"" + AFile.string() + "\"");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > static_cast<std::size_t>(TMemIniFile::kMaxFileSize))
    throw EFOpenError("\"" + AFile.string() + "\" is too large");
  return text;
}

// Copies through a temporary file and a rename, so the target is whole or untouched.
void CopySmallFile(const fs::path& ASource, const fs::path& ATarget) {
  // The source is read whole before the target is touched, so a missing or oversized source throws
  // and leaves the target as it was.
  AtomicSaveFile(ATarget.string(), ReadSmallFile(ASource), 0644);
}

// The text of client settings that name a server and a client port, read once, so the
// "Client.ini" written is the very text validated; none otherwise.
std::optional<std::string> ReadClientSettings(const fs::path& AFile) {
  std::error_code error;
  // A missing file throws, which keeps it apart from the empty answer: that one means the file was
  // read but names no server or no client port.
  if (!fs::is_regular_file(AFile, error))
    throw EFOpenError("\"" + AFile.string() + "\" does not exist");
  const TClientIniSettings file(AFile);
  if (!TClientIniValidator().IsClientIniValid(file.Ini()) || !file.HasAgentPortSection())
    return std::nullopt;
  return file.Text();
}

// A failed deletion gives a warning and no more, so callers go on with whatever is left.
void DeleteQuietly(const fs::path& APath, const char* AWhat) {
  if (!SecureDeleteDir(APath.string()))
    UlvexLogger()->LogWarning("%s \"%s\" could not be deleted", std::string(AWhat), APath.string());
}

// The highest folder on APath's way that does not exist: APath itself when only it is
// missing, empty when it exists.
fs::path HighestMissing(const fs::path& APath) {
  std::error_code error;
  fs::path missing;
  // Climbs from the leaf and remembers the last missing step: for "/opt/a/b" with "/opt" present
  // it passes "b" and "a", stops at "/opt" and answers "/opt/a".
  for (fs::path path = APath; !path.empty() && path != path.root_path(); path = path.parent_path()) {
    // symlink_status does not follow links, so a dangling link counts as existing and not as a
    // folder this run will make.
    if (fs::exists(fs::symlink_status(path, error)))
      break;
    missing = path;
  }
  return missing;
}

// Every file and link below AFolder, relative to it; folders are not followed through links.
std::set<fs::path> FilesBelow(const fs::path& AFolder) {
  std::set<fs::path> files;
  std::error_code error;
  // The error code replaces exceptions, so a missing folder gives an empty set.
  for (auto it = fs::recursive_directory_iterator(AFolder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (!it->is_directory(error) || it->is_symlink(error))
      files.insert(it->path().lexically_relative(AFolder));
  return files;
}

} // namespace

// A missing, refused or unreadable file raises nothing; the roots then keep the values
// TInstallRoots starts with, or those read before the failure.
TInstallRoots ReadInstallRoots(const fs::path& AFolder) {
  TInstallRoots roots;
  const fs::path file = AFolder / kLauncherSettingsFileName;
  std::error_code error;
  if (!fs::is_regular_file(file, error))
    return roots;
  // The file decides where root unpacks, so for root it must be as closed as the setup is.
  if (EffectiveUserId() == 0 && !IsTrustedProgram(file))
    return roots;
  try {
    const TMemIniFile ini(file.string());
    // Leaves AValue alone when the value is empty or refused, so the key falls back on what the
    // caller put there.
    auto read = [&](const char* AKey, fs::path& AValue) {
      const std::string value = Trim(ini.ReadString("Install", AKey, ""));
      if (value.empty())
        return;
      const fs::path given(value);
      const fs::path path = given.lexically_normal();
      // Looks at the path as given, because normalising hides the climb: "/opt/../etc" becomes
      // "/etc", which is absolute and has no "..", and would pass.
      const bool climbs = std::any_of(given.begin(), given.end(), [](const fs::path& APart) { return APart == ".."; });
      if (!path.is_absolute() || climbs || path == path.root_path()) {
        UlvexLogger()->LogWarning("%s \"%s\" of \"%s\" is no absolute path below the root; \"%s\" is used",
                                  std::string(AKey), value, file.string(), AValue.string());
        return;
      }
      AValue = path;
    };
    read("AgentDir", roots.AgentDir);
    // The alternate folder starts as the AgentDir just read, so a file that sets AgentDir alone
    // gives both roots the same folder. This line has to stay between the two reads.
    roots.AlternateAgentDir = roots.AgentDir;
    read("AlternateAgentDir", roots.AlternateAgentDir);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ReadInstallRoots");
  }
  return roots;
}

// Drops one leading character and ignores case: "/restart" and "-RESTART" match "RESTART", but
// "--restart" does not, as a "-" remains.
bool FindCmdLineSwitch(const std::vector<std::string>& AParams, const std::string& ASwitch) {
  return std::any_of(AParams.begin(), AParams.end(), [&](const std::string& AParam) {
    return AParam.size() > 1 && (AParam[0] == '/' || AParam[0] == '-') &&
           SameText(std::string_view(AParam).substr(1), ASwitch);
  });
}

// Takes off one pair: "@bob@" gives "bob" and "@@" gives an empty text. The size test keeps a
// single "@" from counting as both ends.
std::string StripEnclosingAtSigns(const std::string& AValue) {
  if (AValue.size() >= 2 && AValue.front() == '@' && AValue.back() == '@')
    return AValue.substr(1, AValue.size() - 2);
  return AValue;
}

namespace {

// Called from the constructor's initialiser list, before the body replaces an unset Waits, so the
// requests object gets the caller's value as it came.
TLauncherRequestOptions RequestOptionsOf(const TLauncherOptions& AOptions, const fs::path& AAppPath) {
  TLauncherRequestOptions options;
  options.AppPath = AAppPath;
  options.Waits = AOptions.Waits;
  options.IOHandlers = AOptions.IOHandlers;
  options.RandomSeconds = AOptions.RandomSeconds;
  options.ComputerName = AOptions.ComputerName;
  return options;
}

// Serves both FRequests and FAppPath, so the two work from the same folder.
fs::path AppPathOf(const TLauncherOptions& AOptions) {
  return AOptions.AppPath.empty() ? ProgramDir() : AOptions.AppPath;
}

} // namespace

// FRequests is built from FOptions, so the class has to declare FOptions first: members are
// initialised in declaration order, not in the order written here.
TDMMain::TDMMain(TLauncherOptions AOptions)
    : FOptions(std::move(AOptions)), FRequests(RequestOptionsOf(FOptions, AppPathOf(FOptions))) {
  // What root unpacks, only the owner may change.
  CloseNewFilesToOthers();
  if (!FOptions.Waits)
    FOptions.Waits = ServiceStopSignal();
  if (FOptions.SetupRoot.empty())
    FOptions.SetupRoot = DataDir();
  DataModuleCreate();
}

// Collects the account without trying it, which CheckAccount does in Run. FGivenUser is set
// whenever an account is named, for the messages; FPasswordGiven tells whether a password came
// with it.
void TDMMain::DataModuleCreate() {
  const auto log = UlvexLogger();
  FAppPath = AppPathOf(FOptions);
  SetProgramPaths(FAppPath);
  log->LogInteger("ParamCount", static_cast<std::int32_t>(FOptions.Params.size()));
  const auto& params = FOptions.Params;
  std::optional<std::string> password;
  FAccountGiven = AccountIsGiven(params);
  if (FAccountGiven)
    FGivenUser = StripEnclosingAtSigns(params[1]);
  if (FAccountGiven && params.size() == 3) {
    FUser = params[1];
    // When no reader is set the password is empty but still counts as given, so the account goes
    // on to the logon test.
    if (params[2] == "-") {
      password = FOptions.ReadPassword ? FOptions.ReadPassword() : std::string();
    } else {
      password = params[2];
      log->LogWarning("The password came on the command line, where every local user can read it; give \"-\" and "
                      "pass it on standard input, or set " +
                      std::string(kPasswordVariable));
    }
  } else if (FAccountGiven) {
    // A reader in the options takes the place of the environment. An unset variable gives no
    // password, and CheckAccount then refuses the run; a variable set to an empty text counts as
    // given.
    password = FOptions.PasswordFromEnvironment ? FOptions.PasswordFromEnvironment() : [] {
      const char* value = std::getenv(kPasswordVariable);
      return value ? std::optional<std::string>(value) : std::nullopt;
    }();
    if (password)
      FUser = params[1];
  }
  // All sources meet here, so enclosing at signs also come off a password from standard input or
  // the environment.
  if (password) {
    FUser = StripEnclosingAtSigns(FUser);
    FPassword = StripEnclosingAtSigns(*password);
    FPasswordGiven = true;
  }
}

// Both paths point into the launcher's own folder at first. The flows call this again with the
// agent's folder, because InstallService and AdjustSettings work on whichever folder was set last.
void TDMMain::SetProgramPaths(const fs::path& AFolder) {
  FApplicationExe = AFolder / kApplicationProgram;
  FServiceExe = AFolder / kServiceProgramName;
}

// Normalising resolves a relative step: a launcher in "/a/b" with "../Settings.ini" reads
// "/a/Settings.ini".
fs::path TDMMain::SettingsFile() const {
  return (FAppPath / kSettingsFileName).lexically_normal();
}

void TDMMain::LogCommandLine() const {
  const auto log = UlvexLogger();
  if (!log->IsOn(TUlvexLevel::lvVerbose))
    return;
  log->LogVerbose("Location " + ProgramPath().string());
  log->LogVerbose("Logging CmdLineSwitches");
  for (std::size_t i = 0; i < FOptions.Params.size(); ++i) {
    // The password never goes into the log.
    if (FOptions.Params.size() == 3 && i == 2)
      continue;
    log->LogVerbose("ParamStr(%d) %s", static_cast<std::int32_t>(i + 1), FOptions.Params[i]);
  }
}

// The account is tried before anything is changed, missing folders are noted before a flow can
// make them, and the folder clean-up stands outside the try block so that it also follows an
// exception.
int TDMMain::Run() {
  try {
    LogCommandLine();
    if (!CheckAccount())
      return ExitCode();
    // Pairs an install folder that is missing now with the highest missing folder above it.
    // RunSetup and RemoveEmptyAgentFolders later tell from this list what the run itself made.
    for (const fs::path& folder : {ConvertInstallLocation("1"), ConvertInstallLocation("0")})
      if (const fs::path top = HighestMissing(folder); !top.empty())
        FNewAgentFolders.emplace_back(folder, top);
    EvaluateSwitches();
    // Skipped after a failure or an accepted push, so the first reason or the push status stands.
    if (FStartsService && FFailure.empty() && !FPushRequested)
      CheckServiceRunsAtTheEnd();
  } catch (const std::exception& e) {
    Fail(std::string(e.what()) + " in Launcher.exe");
  }
  RemoveEmptyAgentFolders();
  return ExitCode();
}

// Without an account there is nothing to try. Otherwise the proof is a connection to the local
// machine's IPC share, dropped at once; an exception from either call refuses the account.
bool TDMMain::CheckAccount() {
  if (!FAccountGiven)
    return true;
  if (!FPasswordGiven) {
    Fail("The account \"" + FGivenUser +
         "\" came without a password: give it as the third parameter, \"-\" to read it "
         "from standard input, or in " +
         kPasswordVariable);
    return false;
  }
  try {
    ConnectToIpcShare(kLocalMachineName, FPassword, FUser);
    DisconnectFromIpcShare(kLocalMachineName);
  } catch (const std::exception& e) {
    Fail("The account \"" + FGivenUser + "\" cannot be used: " + e.what());
    return false;
  }
  return true;
}

// Stricter than CheckForServiceRunning, which accepts a pending start: a service that is still
// starting at this point fails the run.
void TDMMain::CheckServiceRunsAtTheEnd() {
  if (const std::string reason = NotRunningReason(); !reason.empty())
    Fail(reason);
}

namespace {

// What the service says keeps it from its work, from the status file its host writes; empty
// when it says nothing.
std::string ServiceProblem() {
  // The status file carries the name as the service was entered, whatever case it is asked in.
  const std::optional<TServiceEntry> entry = ReadServiceEntry(kLauncherServiceName);
  if (!entry)
    return {};
  // A file that cannot be opened makes getline fail at once and gives the empty answer. "Problem="
  // is 8 characters long, hence the start at 8; the text is cut at 1000 characters.
  std::ifstream in(ServiceStatusFile(entry->Name));
  std::string line;
  // The host writes a few short lines; a longer file is none of its own.
  for (int lines = 0; lines < 32 && std::getline(in, line); ++lines)
    if (line.starts_with("Problem="))
      return line.substr(8, 1000);
  return {};
}

} // namespace

// An empty answer means the service is running; the other states and a failed query give a
// sentence for the user.
std::string TDMMain::NotRunningReason() const {
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_CONNECT);
  TServiceHandle service =
      manager ? OpenService(manager, kLauncherServiceName, SERVICE_QUERY_STATUS) : TServiceHandle();
  TServiceStatus status;
  // A failed OpenSCManager leaves the service handle empty too, so this one test covers all three
  // calls.
  if (!service || !QueryServiceStatusEx(service, status))
    return fmt::format("The service \"{}\" cannot be found ({})", kLauncherServiceName,
                       SysErrorMessage(GetLastError()));
  const std::string head = fmt::format("The service \"{}\" does not run: ", kLauncherServiceName);
  switch (status.CurrentState) {
  case SERVICE_RUNNING:
    return {};
  case SERVICE_START_PENDING:
    if (const std::string problem = ServiceProblem(); !problem.empty())
      return head +
             "it is still starting, as the agent is until it has its client ID (from \"ClientID.ini\", the "
             "registry or a server it reaches), and it says: " +
             problem;
    return head + "it is still starting, as the agent is until it has its client ID (from \"ClientID.ini\", the "
                  "registry or a server it reaches); see the system log";
  case SERVICE_STOP_PENDING:
    return head + "it is stopping; see the system log";
  default:
    break;
  }
  // The two codes are read together: both 0 is a plain stop, a service code of 0 leaves the Win32
  // code to explain the failure, and any other service code is explained by itself.
  const std::uint32_t code = status.ServiceSpecificExitCode;
  if (status.Win32ExitCode == 0 && code == 0)
    return head + "it is stopped; see the system log";
  if (code == 0)
    return head + fmt::format("it could not be started ({}); see the system log",
                              SysErrorMessage(static_cast<int>(status.Win32ExitCode)));
  // Follows the shell convention of 128 plus the signal number: 137 is reported as signal 9, while
  // 128 itself falls through to the exit status text.
  if (code > 128)
    return head + fmt::format("it was ended by signal {}; see the system log", code - 128);
  return head + fmt::format("it ended with exit status {}{}; see the system log", code,
                            code == 1   ? " (its start-up failed)"
                            : code == 2 ? " (its service entry or command line is bad)"
                            : code == 3 ? " (no valid client ID was found)"
                                        : "");
}

// The general text becomes the run's failure if there is none yet, and the detail follows through
// NoteError. A service that has come up in the meantime gives no detail.
void TDMMain::FailStart() {
  Fail("Service failed to start, please check quil and windows event logs.");
  if (const std::string reason = NotRunningReason(); !reason.empty())
    NoteError(reason);
}

// Works upwards from an install folder to the highest one that was missing at the start: with
// folder "/opt/a/b" and top "/opt/a" it tries "b", then "a", and leaves "/opt" alone.
void TDMMain::RemoveEmptyAgentFolders() {
  for (const auto& [folder, top] : FNewAgentFolders) {
    std::error_code error;
    for (fs::path path = folder;; path = path.parent_path()) {
      const fs::file_status status = fs::symlink_status(path, error);
      // A level that is already gone does not end the climb: RunSetup may have removed the install
      // folder after a failure and left its empty parent behind.
      if (fs::exists(status)) {
        // Stops at a link, a file or a filled folder. fs::remove deletes no folder that has
        // content, so a file that arrives after the is_empty test is kept as well.
        if (!fs::is_directory(status) || !fs::is_empty(path, error) || !fs::remove(path, error))
          break;
        UlvexLogger()->LogMessage("Removed the empty folder \"%s\" that this run made", path.string());
      }
      // The second test ends the loop at the root, whose parent path is the root itself.
      if (path == top || path == path.parent_path())
        break;
    }
  }
}

// A failure outranks a push: with both set the status is 1, not 3.
int TDMMain::ExitCode() const noexcept {
  if (!FFailure.empty())
    return lxFailed;
  return FPushRequested ? lxPushRequested : lxSuccess;
}

// The first reason stays in FFailure and later ones reach the log alone. The flows do not clear
// it, so one call settles the exit status.
void TDMMain::Fail(const std::string& AReason) {
  UlvexLogger()->LogError(AReason);
  if (FFailure.empty())
    FFailure = AReason;
}

// For errors that do not decide the run by themselves: FLastError takes the latest text and the
// exit status is unaffected.
void TDMMain::NoteError(const std::string& AText) {
  UlvexLogger()->LogError(AText);
  FLastError = AText;
}

namespace {

using TStep = void (TDMMain::*)();

// A switch of the run and what it does. MAKENEWCLIENTID goes with any other; of the others, the
// first present in this order decides the run.
struct TRunSwitch {
  const char* Name;
  const char* Found;
  bool Exclusive;
  // Turns the log entry into a warning. The entry can still be exclusive: TERMINATEAPP alone does
  // nothing and also keeps the plain run from starting.
  bool Unnecessary;
  // Places not filled are null and are skipped; a fourth step needs a larger array.
  std::array<TStep, 3> Steps;
};

// With both /RESTART and /TERMINATE given, TERMINATE wins in whichever order they were typed,
// because it stands higher here. Steps do not look at the outcome of the one before: when the mark
// of PREPAREPOSTDEPLOYMENT fails, the stop and the start still follow and the exit status is 1.
const TRunSwitch kRunSwitches[] = {
    {"MAKENEWCLIENTID", "Found MakeNewClientId CmdLineSwitch.", false, false, {&TDMMain::RequestNewClientId}},
    {"MARKFORUNINSTALL", "Found MarkForUninstall CmdLineSwitch.", true, false, {&TDMMain::MarkforUninstall}},
    {"TERMINATE", "Found Terminate CmdLineSwitch.", true, false, {&TDMMain::TerminateClient}},
    {"TERMINATEAPP", "Found unnecessary TerminateApp CmdLineSwitch.", true, true, {}},
    {"UNINSTALLSRV", "Found UninstallSrv CmdLineSwitch.", true, false, {&TDMMain::UninstallService}},
    {"RESTART", "Found Restart CmdLineSwitch.", true, false, {&TDMMain::TerminateClient, &TDMMain::Execute}},
    {"FORCEREINSTALLATION", "Found ForceInstallation CmdLineSwitch.", true, false, {&TDMMain::ForceReinstallation}},
    {"MARKFORPOSTDEPLOYMENT",
     "Found MarkForPostDeployment CmdLineSwitch.",
     true,
     false,
     {&TDMMain::MarkForPostDeployment}},
    {"PREPAREPOSTDEPLOYMENT",
     "Found PreparePostDeployment CmdLineSwitch.",
     true,
     false,
     {&TDMMain::MarkForPostDeployment, &TDMMain::TerminateClient, &TDMMain::Execute}},
};

} // namespace

// Built from the table on the first call and kept, so the reference stays valid and the parser
// knows the same names as the run.
const std::vector<std::string>& LauncherSwitches() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const TRunSwitch& entry : kRunSwitches)
      list.emplace_back(entry.Name);
    return list;
  }();
  return names;
}

// Works in two passes, so RequestNewClientId has run before a flow starts, wherever its switch
// stood. MAKENEWCLIENTID alone finds no exclusive entry and goes on to the plain run.
void TDMMain::EvaluateSwitches() {
  const auto log = UlvexLogger();
  auto run = [&](const TRunSwitch& AEntry) {
    if (AEntry.Unnecessary)
      log->LogWarning(AEntry.Found);
    else
      log->LogMessage(AEntry.Found);
    for (const TStep step : AEntry.Steps)
      if (step)
        (this->*step)();
  };
  for (const TRunSwitch& entry : kRunSwitches)
    if (!entry.Exclusive && HasSwitch(entry.Name))
      run(entry);
  for (const TRunSwitch& entry : kRunSwitches)
    if (entry.Exclusive && HasSwitch(entry.Name)) {
      run(entry);
      return;
    }
  log->LogMessage("No exclusive CmdLineSwitch found.");
  Execute();
}

// ---- Where the agent is --------------------------------------------------------------------

fs::path TDMMain::ConvertInstallLocation(const std::string& AValue) const {
  // Exactly "1" selects AgentDir; "0" and any other text give the alternate folder.
  return AValue == "1" ? FOptions.Roots.AgentDir : FOptions.Roots.AlternateAgentDir;
}

// Looks for the service program and not just the folder, so an empty folder is no agent. AgentDir
// is tried first and wins when both hold one; an empty FLocalFileDir afterwards means none was
// found.
void TDMMain::CheckForLocalFiles() {
  const auto log = UlvexLogger();
  const auto track = log->TrackMethod(TUlvexLevel::lvVerbose, "Check For Local Files");
  FLocalFileDir.clear();
  for (const fs::path& folder : {ConvertInstallLocation("1"), ConvertInstallLocation("0")}) {
    log->LogMessage("Checking if local files exist in \"%s\"", folder.string());
    std::error_code error;
    if (fs::is_directory(folder, error) && fs::is_regular_file(folder / kServiceProgramName, error)) {
      FLocalFileDir = folder;
      return;
    }
  }
  log->LogWarning(std::string(kServiceProgramName) + " doesn't exist in supported directories");
}

// AInstallDir is written on success alone, so a caller puts its default there first and may ignore
// the answer, as RunSetup does.
bool TDMMain::TryReadInstallDir(const fs::path& AFileName, fs::path& AInstallDir) {
  const auto log = UlvexLogger();
  std::error_code error;
  if (!fs::is_regular_file(AFileName, error)) {
    log->LogWarning("File \"%s\" does not exist.", AFileName.string());
    return false;
  }
  try {
    const std::optional<std::string> location = TClientIniSettings(AFileName).InstallLocation();
    if (!location) {
      log->LogMessage("Section \"CLTDEFLOC\" does not exist in file \"%s\"", AFileName.string());
      return false;
    }
    AInstallDir = ConvertInstallLocation(*location);
  } catch (const std::exception& e) {
    log->LogException(e, "TryReadInstallDir");
    return false;
  }
  log->LogString("InstallDir", AInstallDir.string());
  return true;
}

// Tests the rights by using them: it makes the folder, a subfolder and a file, and deletes the
// last two again. The folder itself stays; when it was new and remains empty,
// RemoveEmptyAgentFolders takes it away. AReason is set wherever the answer is false.
bool TDMMain::UserIsallowedToInstallModify(std::string& AReason) {
  const auto log = UlvexLogger();
  try {
    fs::path folder = FLocalFileDir;
    if (folder.empty()) {
      folder = ConvertInstallLocation("1");
      log->LogMessage("Try to read install location settings from server");
      if (!TryReadInstallDir(SettingsFile(), folder))
        log->LogMessage("Default install location could not be read from Settings.ini, using \"%s\"", folder.string());
    }
    log->LogString("Install Agent to:", folder.string());
    std::error_code error;
    // The error is not looked at, because the is_directory test after it decides and also accepts
    // a folder that was there before.
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error)) {
      AReason = "Cannot Create Dir " + folder.string();
      return false;
    }
    const fs::path dummy = folder / "_Dummy";
    // create_directory answers false for a folder that exists, so the second test lets a "_Dummy"
    // from an interrupted run pass. A link of that name does not pass.
    if (!fs::create_directory(dummy, error) && !fs::is_directory(fs::symlink_status(dummy, error))) {
      AReason = "Cannot Create SubDirs in " + folder.string();
      return false;
    }
    if (!fs::remove(dummy, error) || error) {
      AReason = "Cannot delete subDirs in " + folder.string();
      return false;
    }
    const fs::path probe = folder / "_dm.ppp";
    try {
      // The changes stay in memory until UpdateFile, so that call is the one that tries the write.
      TMemIniFile ini(probe.string());
      ini.WriteString("aa", "aa", "aa");
      ini.UpdateFile();
    } catch (const std::exception&) {
      AReason = "Cannot create or modify files in " + folder.string();
      return false;
    }
    if (!fs::remove(probe, error) || error) {
      AReason = "Cannot delete files in " + folder.string();
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    log->LogException(e, "UserIsallowedToInstallModify");
    AReason = e.what();
    return false;
  }
}

// ---- Installing ----------------------------------------------------------------------------

void TDMMain::SendPushRequest() {
  // An accepted push is no plain success: it leads to status 3, while a refusal by all servers
  // fails the run.
  if (FRequests.SendPushRequest(FRecreateClientID))
    FPushRequested = true;
  else
    Fail("The agent cannot be installed here and no management server accepted the push request");
}

void TDMMain::InstallClientOnLocalMachine() {
  const auto log = UlvexLogger();
  if (!IsAdminLoggedOn()) {
    log->LogVerbose("IsAdminLoggedOn returned False, request push");
    SendPushRequest();
    return;
  }
  bool createdRoot = false;
  const fs::path setup = MakePrivateSetupFolder(FOptions.SetupRoot, createdRoot);
  // Nothing is reported here; the caller notices the missing agent when it calls
  // CheckForLocalFiles.
  if (setup.empty())
    return;
  // The package is read where it lies: root owns it and its folder, and no one else may change
  // either, so a copy would add nothing but its size to the state folder.
  bool copied = true;
  const fs::path archive = FAppPath / kSetupArchiveName;
  if (!IsTrustedProgram(archive)) {
    NoteError("Data.cab is not used: the setup is not owned by root or may be changed by others");
    copied = false;
  }
  try {
    // RunSetup reads the settings twice, for the install folder and for the server list. Both
    // reads go to this copy, so a change to the original in between does not split them.
    CopySmallFile(SettingsFile(), setup / kSetupSettingsFileName);
  } catch (const std::exception& e) {
    NoteError(std::string("Error while copying settings.ini to the setup folder! ErrorMessage is ") + e.what());
    copied = false;
  }
  if (copied)
    RunSetup(setup, archive);
  else
    log->LogWarning("Could not copy all required files for client setup");
  // RunSetup turns its install errors into a false answer, so the setup folder is removed after a
  // failed install too.
  RemoveSetupFolder(setup, createdRoot);
}

// The setup unpacks the agent folder into the install location of "Settings.ini" and gives
// a new agent its server list.
bool TDMMain::RunSetup(const fs::path& ASetupFolder, const fs::path& AArchive) {
  const auto log = UlvexLogger();
  fs::path target = ConvertInstallLocation("1");
  TryReadInstallDir(ASetupFolder / kSetupSettingsFileName, target);
  log->LogString("Setup installs to", target.string());
  std::error_code error;
  // True when the target was missing as Run began. An existence test here would not do, since
  // UserIsallowedToInstallModify may have made the folder already.
  const bool isNew = std::any_of(FNewAgentFolders.begin(), FNewAgentFolders.end(),
                                 [&](const auto& AFolder) { return AFolder.first == target; });
  try {
    const auto settings = ReadClientSettings(ASetupFolder / kSetupSettingsFileName);
    if (!settings)
      throw EFOpenError("\"Settings.ini\" names no server or no client port");
    fs::create_directories(target, error);
    // What was there before is not the install's, but what an earlier install's manifest names.
    const std::set<fs::path> before = FilesBelow(target);
    // Keeps the entries of the earlier manifest: a file that this install overwrites is already in
    // the set taken before, so the loop below does not add it and it would drop out of the new
    // manifest.
    std::set<fs::path> installed = ReadInstallManifest(target).value_or(std::set<fs::path>{});
    // Group and others lose write access before the files arrive, not after.
    fs::permissions(target, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove, error);
    TCompressionContainer().ExtractFile(AArchive.string(), target.string());
    const fs::path clientIni = target / kClientIniFileName;
    // An agent that has a Client.ini keeps it here; AdjustSettings is the step that replaces it.
    if (!fs::exists(clientIni, error))
      AtomicSaveFile(clientIni.string(), *settings, 0644);
    // A launcher started from the agent's folder (the agent's restart) finds the same roots.
    if (fs::is_regular_file(FAppPath / kLauncherSettingsFileName, error))
      CopySmallFile(FAppPath / kLauncherSettingsFileName, target / kLauncherSettingsFileName);
    // Lists the folder again and adds what is new: with "a" there before and "a" and "b" now, "b"
    // is added.
    for (const fs::path& file : FilesBelow(target))
      if (before.count(file) == 0)
        installed.insert(file);
    WriteInstallManifest(target, installed);
    log->LogMessage("Client setup finished in \"%s\"", target.string());
    return true;
  } catch (const std::exception& e) {
    NoteError(std::string("Client setup failed: ") + e.what());
    // Nothing half-written stays in a folder this run made.
    if (isNew)
      fs::remove_all(target, error);
    return false;
  }
}

void TDMMain::InstallService() {
  const auto log = UlvexLogger();
  if (!IsAdminLoggedOn()) {
    log->LogVerbose("IsAdminLoggedOn returned False, request push");
    SendPushRequest();
    return;
  }
  // A round looks first and installs second, so an existing entry ends the method at once. The
  // last attempt is judged by the check after the loop.
  for (int attempt = 0; attempt < kInstallAttempts; ++attempt) {
    CheckForServiceInstalled();
    if (FServiceIsInstalled)
      return;
    // The program would run with the launcher's rights, so one that fails this test is not started
    // and the check below reports the failure.
    if (!IsTrustedProgram(FServiceExe))
      break;
    // The exit status is not used; the service entry found by the next check is what counts.
    RunAndWait({FServiceExe.string(), "/INSTALL", "/SILENT"}, FOptions.ProgramTimeout);
  }
  CheckForServiceInstalled();
  if (!FServiceIsInstalled)
    Fail("tried to install 10 times and still failed.");
}

// Errors are logged or noted but do not reach Fail, so the service is still started with the
// Client.ini that is there.
void TDMMain::AdjustSettings() {
  const auto log = UlvexLogger();
  try {
    const fs::path settings = SettingsFile();
    std::error_code error;
    if (!fs::is_regular_file(settings, error)) {
      log->LogMessage("Settings.ini does not exist");
      return;
    }
    try {
      // Writes beside FApplicationExe, so SetProgramPaths must have been given the agent's folder
      // before. Settings without a server or client port give no text and leave the present
      // Client.ini alone.
      if (const auto text = ReadClientSettings(settings))
        AtomicSaveFile((FApplicationExe.parent_path() / kClientIniFileName).string(), *text, 0644);
    } catch (const std::exception& e) {
      NoteError(std::string("Error on copy client.ini file: ") + e.what());
    }
  } catch (const std::exception& e) {
    log->LogException(e, "AdjustSettings");
  }
}

// ---- The service ---------------------------------------------------------------------------

void TDMMain::CheckForServiceInstalled() {
  const auto log = UlvexLogger();
  const auto track = log->TrackMethod(TUlvexLevel::lvVerbose, "CheckForService installed");
  // Reset first, so a failed open or query counts as not installed.
  FServiceIsInstalled = false;
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_CONNECT);
  TServiceHandle service =
      manager ? OpenService(manager, kLauncherServiceName, SERVICE_QUERY_CONFIG) : TServiceHandle();
  TServiceEntry config;
  if (service && QueryServiceConfig(service, config))
    FServiceIsInstalled = true;
  else
    log->LogMessage("\"%s\" not found as installed Service ", std::string(kLauncherServiceName));
}

void TDMMain::CheckForServiceRunning() {
  const auto log = UlvexLogger();
  const auto track = log->TrackMethod(TUlvexLevel::lvVerbose, "CheckForService running");
  FServiceIsRunning = false;
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_CONNECT);
  // The handle needs both rights: one for reading the start type, the other for the state.
  TServiceHandle service = manager
                               ? OpenService(manager, kLauncherServiceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS)
                               : TServiceHandle();
  TServiceEntry config;
  TServiceStatus status;
  if (!service || !QueryServiceConfig(service, config) || !QueryServiceStatusEx(service, status)) {
    log->LogMessage("\"%s\" not found as installed Service ", std::string(kLauncherServiceName));
    return;
  }
  if (config.StartType == SERVICE_DEMAND_START)
    log->LogMessage("Service is Manual Start");
  // A service with another start type, such as a disabled one, does not count as running whatever
  // its state. A pending start does count, which spares it a second start.
  if (config.StartType == SERVICE_AUTO_START || config.StartType == SERVICE_DEMAND_START)
    FServiceIsRunning = status.CurrentState == SERVICE_START_PENDING || status.CurrentState == SERVICE_RUNNING;
}

void TDMMain::StartAgent() {
  // Without administrator rights the start goes through the account from the parameters.
  if (IsAdminLoggedOn())
    StartAgentService(FOptions.ServiceWaits);
  else
    StartUnderAccount(FUser, FPassword);
}

void TDMMain::StartUntilRunning() {
  const bool restart = HasSwitch("RESTART");
  // Expects a fresh FServiceIsRunning. RESTART gives up to ten starts with nine waits of a second
  // between them, as the tenth attempt leaves the loop before its wait.
  for (int attempt = 1; !FServiceIsRunning; ++attempt) {
    StartAgent();
    CheckForServiceRunning();
    if (FServiceIsRunning || !restart || attempt >= kStartAttempts)
      break;
    // A wait that answers false ends the attempts early, and the run fails as it does after the
    // last one.
    if (!FOptions.Waits->Wait(std::chrono::milliseconds(1000)))
      break;
  }
  if (!FServiceIsRunning)
    FailStart();
}

// The flows pass false once the service is installed, so that a logon entry does not start the
// agent beside it.
void TDMMain::RegisterAsRun(bool AEnable) {
  try {
    TRegistry registry(HKEY_CURRENT_USER);
    if (AEnable) {
      if (registry.OpenKey(kRunKey, true))
        registry.WriteString(kLauncherServiceName, ProgramPath().string());
    } else if (registry.OpenKey(kRunKey, false) && registry.ValueExists(kLauncherServiceName)) {
      // A value left standing only starts the agent at the next logon.
      (void)registry.DeleteValue(kLauncherServiceName);
    }
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "RegisterAsRun");
  }
}

// Parses the ID and stores it as GUIDToString writes it, so the registry holds one form whatever
// the input looked like. An invalid ID is logged and leaves the stored one untouched.
void TDMMain::StoreClientIDToRegistry(const std::string& AValue) {
  TGUID guid;
  if (!TGUID::TryParse(Trim(AValue), guid)) {
    UlvexLogger()->LogMessage("Invalid ClientId: \"%s\"", AValue);
    return;
  }
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(kAgentRegistryKey, true))
      throw ERegistryException("Cannot open the key " + std::string(kAgentRegistryKey));
    registry.WriteString(kStoredClientIdValue, GUIDToString(guid));
    UlvexLogger()->LogString(kStoredClientIdValue, GUIDToString(guid));
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "StoreClientIDToRegistry");
  }
}

// ---- The flows -----------------------------------------------------------------------------

void TDMMain::Execute() {
  const auto log = UlvexLogger();
  // Makes Run check the service at the end; ForceReinstallation, the other flow meant to leave it
  // running, sets it too.
  FStartsService = true;
  try {
    CheckForLocalFiles();
    // Stays unset when an agent was found, so the rights are tested once per run: before an
    // install, or else just before AdjustSettings.
    std::optional<bool> allowed;
    std::string reason;
    if (FLocalFileDir.empty()) {
      allowed = UserIsallowedToInstallModify(reason);
      if (!*allowed) {
        log->LogMessage(reason);
        FLastError = reason;
        log->LogVerbose("UserIsallowedToInstallModify returned False, request push");
        SendPushRequest();
        return;
      }
      // Comes before the install and the start, because the registry is one of the places the
      // agent takes its ID from.
      if (FRecreateClientID)
        StoreClientIDToRegistry(NewGuidString());
      // The second round runs when the first left no service program in either folder.
      for (int round = 0; round < 2 && FLocalFileDir.empty(); ++round) {
        InstallClientOnLocalMachine();
        CheckForLocalFiles();
      }
      if (FLocalFileDir.empty()) {
        Fail("FLocalFileDir is still empty, this should not happen!");
        return;
      }
      // InstallService runs FServiceExe, so the path has to point into the new folder before that
      // call.
      SetProgramPaths(FLocalFileDir);
      InstallService();
    }
    SetProgramPaths(FLocalFileDir);
    if (!allowed)
      allowed = UserIsallowedToInstallModify(reason);
    if (*allowed)
      AdjustSettings();
    else
      log->LogMessage("Cannot adjust settings");
    CheckForServiceInstalled();
    if (FServiceIsInstalled) {
      RegisterAsRun(false);
      CheckForServiceRunning();
      if (!FServiceIsRunning)
        StartUntilRunning();
      return;
    }
    if (FRecreateClientID)
      StoreClientIDToRegistry(NewGuidString());
    InstallAndStartService();
  } catch (const std::exception& e) {
    Fail(std::string(e.what()) + " in TDMMain.Execute()");
  }
}

// Installs the service and starts it when an administrator is logged on; without the service
// the servers are asked to push the agent.
void TDMMain::InstallAndStartService() {
  auto log = UlvexLogger();
  // InstallService records its own failure; the check after it decides between starting the
  // service and asking for a push.
  InstallService();
  CheckForServiceInstalled();
  if (FServiceIsInstalled) {
    log->LogMessage("Client Service is installed");
    RegisterAsRun(false);
    if (IsAdminLoggedOn()) {
      CheckForServiceRunning();
      if (!FServiceIsRunning) {
        // Starts once, without the repeats that StartUntilRunning makes for RESTART.
        StartAgentService(FOptions.ServiceWaits);
        CheckForServiceRunning();
        if (!FServiceIsRunning)
          FailStart();
      }
    } else {
      log->LogWarning("Service installed, but no Admin logged on!");
      Fail("Service installed, but no Admin logged on!");
    }
  } else {
    log->LogVerbose("Service is not installed, request push");
    SendPushRequest();
  }
}

// A missing service is no failure, so RESTART goes on to install the agent on a machine that has
// none.
void TDMMain::TerminateClient() {
  CheckForServiceInstalled();
  if (!FServiceIsInstalled)
    return;
  StopAgentService(FOptions.ServiceWaits);
  // A service still stopping passes, since CheckForServiceRunning counts a running or starting one
  // alone.
  CheckForServiceRunning();
  if (FServiceIsRunning)
    Fail(fmt::format("Service \"{}\" still runs after the stop", kLauncherServiceName));
}

// Removes the service entry and leaves the agent's files. Without an entry there is nothing to do
// and the run succeeds.
void TDMMain::UninstallService() {
  const auto log = UlvexLogger();
  CheckForServiceInstalled();
  if (!FServiceIsInstalled)
    return;
  CheckForServiceRunning();
  if (FServiceIsRunning)
    StopAgentService(FOptions.ServiceWaits);
  CheckForLocalFiles();
  if (!FLocalFileDir.empty())
    SetProgramPaths(FLocalFileDir);
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  TServiceHandle service = manager ? OpenService(manager, kLauncherServiceName, SERVICE_DELETE) : TServiceHandle();
  if (service && DeleteService(service)) {
    log->LogMessage("Service \"%s\" deleted", std::string(kLauncherServiceName));
    FServiceIsInstalled = false;
  } else {
    // The error number may come from opening the service as well as from deleting it.
    Fail(fmt::format("Service \"{}\" could not be deleted ({})", kLauncherServiceName, GetLastError()));
  }
}

void TDMMain::DoUninstallClient(const fs::path& AClientDir) {
  std::error_code error;
  std::vector<fs::path> candidates;
  // With the error code a folder that cannot be read gives no candidates instead of an exception.
  for (const auto& entry : fs::directory_iterator(AClientDir, error))
    if (entry.is_regular_file(error) && MatchesFileMask(entry.path().filename().string(), "unins*"))
      candidates.push_back(entry.path());
  if (candidates.empty())
    return;
  // Directory order is unspecified, so sorting fixes the choice: of "unins000" and "unins001" the
  // first is taken. If it fails the test below, the other is not tried.
  std::sort(candidates.begin(), candidates.end());
  if (!IsTrustedProgram(candidates.front()))
    return;
  RunAndWait({candidates.front().string(), "/SILENT", "/VERYSILENT"}, FOptions.ProgramTimeout);
}

void TDMMain::ForceReinstallation() {
  const auto log = UlvexLogger();
  FStartsService = true;
  try {
    CheckForLocalFiles();
    CheckForServiceInstalled();
    // The service is stopped before its folders are deleted, so that it does not work on them
    // meanwhile.
    if (FServiceIsInstalled)
      StopAgentService(FOptions.ServiceWaits);
    if (!FLocalFileDir.empty()) {
      for (const char* folder : {"Plugins", "DB", "ToInstall", "QueuedRequests"})
        DeleteQuietly(FLocalFileDir / folder, "Folder");
      std::error_code error;
      fs::remove(FLocalFileDir / kVersionIniFileName, error);
      try {
        // Saved to the registry before DoUninstallClient runs, as the uninstaller may take the
        // file that holds the ID with it.
        if (std::string clientId; ReadClientIdFromIni(FLocalFileDir, clientId))
          StoreClientIDToRegistry(clientId);
      } catch (const std::exception& e) {
        log->LogException(e, kClientIdIniName);
      }
      // Lies under DataDir and not in the agent folder, so it needs its own deletion.
      DeleteQuietly(DataDir() / kAgentDataFolder / "ClientTasks", "Folder");
      DoUninstallClient(FLocalFileDir);
    }
    // Comes after the old ID was saved, so a requested new ID overwrites it; the other order would
    // bring the old one back.
    if (FRecreateClientID)
      StoreClientIDToRegistry(NewGuidString());
    InstallClientOnLocalMachine();
    CheckForLocalFiles();
    if (!FLocalFileDir.empty())
      SetProgramPaths(FLocalFileDir);
    CheckForServiceInstalled();
    if (!FServiceIsInstalled)
      InstallService();
    AdjustSettings();
    CheckForServiceInstalled();
    if (FServiceIsInstalled) {
      RegisterAsRun(false);
      CheckForServiceRunning();
      if (!FServiceIsRunning)
        StartUntilRunning();
      return;
    }
    InstallAndStartService();
  } catch (const std::exception& e) {
    Fail(std::string(e.what()) + " in TDMMain.ForceReinstallation()");
  }
}

void TDMMain::MarkforUninstall() {
  try {
    // Written to the launcher's own folder, since this flow does not look for the agent with
    // CheckForLocalFiles.
    TMemIniFile ini((FAppPath / kUninstallMarkFileName).string());
    ini.WriteString("Un", "un", "1");
    ini.UpdateFile();
    UlvexLogger()->LogMessage("Marked for uninstall");
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "MarkforUninstall");
    Fail(std::string("Markunins.dat could not be written: ") + e.what());
  }
}

void TDMMain::MarkForPostDeployment() {
  const auto log = UlvexLogger();
  TStoredClientId stored;
  try {
    stored = ReadClientIdFromRegistry();
  } catch (const std::exception& e) {
    log->LogException(e, "MarkForPostDeployment");
  }
  const std::string& clientId = stored.Id;
  // Without a valid stored ID there is nothing to name to the servers, so the run fails before
  // Settings.ini is read.
  if (stored.Outcome != TStoredClientIdRead::Found) {
    log->LogMessage("Invalid ClientId: \"%s\"", clientId);
    Fail("No valid stored client ID to mark for post-deployment");
    return;
  }
  std::vector<TServerConfig> servers;
  if (!FRequests.TryReadServerConfig(servers)) {
    Fail("Settings.ini names no complete server entry");
    return;
  }
  // Servers are asked in the order of the list and the first that accepts ends the method, so Fail
  // is reached when none did.
  for (const TServerConfig& server : servers)
    if (FRequests.MarkClientForPostDeployment(server.FName, server.FPort, clientId).Succeeded())
      return;
  Fail("No management server marked the client for post-deployment");
}

} // namespace quil::launcher
