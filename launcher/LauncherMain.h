#pragma once
// The launcher's whole run: the command line chooses what it does with the agent service
// (install, start, restart, re-install, remove, stop), whether a new client ID is made, and
// the marks for uninstall and for the post-deployment step of a rollout.

#include "launcher/LauncherServerRequestDispatcher.h"
#include "launcher/LauncherServerRequests.h"
#include "platform/AgentNames.h"
#include "platform/rtl/StopSignal.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quil::launcher {

inline constexpr const char* kDefaultAgentDir = "/opt/quil/agent";
// The platform's client program; only its folder is used, as the place of "Client.ini".
inline constexpr const char* kApplicationProgram = "Wickbay";
inline constexpr const char* kPasswordVariable = "QUIL_LAUNCHER_PASSWORD";

// The agent folders the launcher installs into and looks for an agent in: one for the
// install location "1" of "Settings.ini" and one for any other. Fixed by the launcher's own
// "Launcher.ini" ([Install] AgentDir, AlternateAgentDir: absolute paths), never by the
// environment.
struct TInstallRoots {
  std::filesystem::path AgentDir = kDefaultAgentDir;
  std::filesystem::path AlternateAgentDir = kDefaultAgentDir;
};
// The roots of "Launcher.ini" in AFolder; a missing file or value keeps the default, a value
// that is no absolute path is refused with a warning and keeps it too.
TInstallRoots ReadInstallRoots(const std::filesystem::path& AFolder);

struct TLauncherOptions {
  // The launcher's folder; empty takes the program's.
  std::filesystem::path AppPath;
  // The command-line parameters after the program's name.
  std::vector<std::string> Params;
  TInstallRoots Roots;
  // Where the private setup folder of a run is made: a folder only root may change. Empty
  // takes the agent's state folder (QUIL_DATA), which the uninstaller removes with the rest.
  std::filesystem::path SetupRoot;
  // Every wait of the run: between start attempts, after a busy answer, the sender's
  // back-offs; null takes the process's stop signal.
  IStoppableWaitPtr Waits;
  TServiceWaitOptions ServiceWaits;
  IUlvexIOHandlerProviderPtr IOHandlers;
  std::function<int()> RandomSeconds;
  std::function<std::string()> ComputerName;
  // The password when the command line asks for it on standard input ("-").
  std::function<std::string()> ReadPassword;
  // The environment's password; null reads kPasswordVariable.
  std::function<std::optional<std::string>()> PasswordFromEnvironment;
  // How long the service's installation and the agent's uninstaller may take.
  std::chrono::milliseconds ProgramTimeout{80000};
};

// Switches as the run-time library finds them: a whole parameter of "/" or "-" and the
// switch, ignoring case.
bool FindCmdLineSwitch(const std::vector<std::string>& AParams, const std::string& ASwitch);
// An enclosing pair of "@" removed; any other "@" is part of the name or password.
std::string StripEnclosingAtSigns(const std::string& AValue);

class TDMMain {
public:
  explicit TDMMain(TLauncherOptions AOptions);

  // Logs the command line and does what its switches ask; nothing escapes. Answers the exit
  // status (launcher/LauncherCommandLine.h).
  int Run();
  // What the run ends with: the first failure, or empty.
  const std::string& Failure() const noexcept { return FFailure; }
  // The last error logged on the way, which often says why the failure came.
  const std::string& LastError() const noexcept { return FLastError; }
  bool PushRequested() const noexcept { return FPushRequested; }
  int ExitCode() const noexcept;

  // The steps, for the run and for tests.
  void Execute();
  void TerminateClient();
  void UninstallService();
  void ForceReinstallation();
  void MarkforUninstall();
  void MarkForPostDeployment();
  // The run stores a new client ID before it installs or starts the agent.
  void RequestNewClientId() noexcept { FRecreateClientID = true; }

  void CheckForLocalFiles();
  std::filesystem::path ConvertInstallLocation(const std::string& AValue) const;
  bool UserIsallowedToInstallModify(std::string& AReason);
  bool TryReadInstallDir(const std::filesystem::path& AFileName, std::filesystem::path& AInstallDir);
  void InstallClientOnLocalMachine();
  void InstallService();
  void AdjustSettings();
  void CheckForServiceInstalled();
  void CheckForServiceRunning();
  void RegisterAsRun(bool AEnable);
  void StoreClientIDToRegistry(const std::string& AValue);
  void DoUninstallClient(const std::filesystem::path& AClientDir);

  const std::filesystem::path& AppPath() const noexcept { return FAppPath; }
  const std::filesystem::path& LocalFileDir() const noexcept { return FLocalFileDir; }
  const std::filesystem::path& ServiceExe() const noexcept { return FServiceExe; }
  bool ServiceIsInstalled() const noexcept { return FServiceIsInstalled; }
  bool ServiceIsRunning() const noexcept { return FServiceIsRunning; }
  const std::string& User() const noexcept { return FUser; }
  const std::string& Password() const noexcept { return FPassword; }
  bool RecreateClientID() const noexcept { return FRecreateClientID; }
  // The account's name as the command line gave it, with or without a password.
  const std::string& GivenUser() const noexcept { return FGivenUser; }
  TLauncherServerRequests& Requests() noexcept { return FRequests; }

private:
  void InstallAndStartService();
  void DataModuleCreate();
  void LogCommandLine() const;
  void EvaluateSwitches();
  bool HasSwitch(const char* ASwitch) const { return FindCmdLineSwitch(FOptions.Params, ASwitch); }
  // An account of the command line that cannot log on, or came without a password, fails
  // the run before anything is done; true when there is none or it can log on.
  bool CheckAccount();
  // Fails the run when the service does not run at its end.
  void CheckServiceRunsAtTheEnd();
  // Why the service does not run, from its status; empty when it runs.
  std::string NotRunningReason() const;
  // The start failed: the failure, and why in the last error.
  void FailStart();
  // Removes the agent folders this run made that are empty at its end, with the parents it made.
  void RemoveEmptyAgentFolders();
  void SetProgramPaths(const std::filesystem::path& AFolder);
  void StartAgent();
  // Starts a stopped service: once, or with "RESTART" up to ten times a second apart.
  void StartUntilRunning();
  void SendPushRequest();
  // Logs an error that ends the run unsuccessfully; the first one is what the run reports.
  void Fail(const std::string& AReason);
  // Logs an error on the way.
  void NoteError(const std::string& AText);
  // Unpacks the setup package AArchive with the settings of the setup folder.
  bool RunSetup(const std::filesystem::path& ASetupFolder, const std::filesystem::path& AArchive);
  std::filesystem::path SettingsFile() const;

  TLauncherOptions FOptions;
  TLauncherServerRequests FRequests;
  std::filesystem::path FAppPath;
  std::filesystem::path FApplicationExe;
  std::filesystem::path FServiceExe;
  bool FServiceIsInstalled = false;
  bool FServiceIsRunning = false;
  std::filesystem::path FLocalFileDir;
  std::string FUser;
  std::string FPassword;
  std::string FGivenUser;
  bool FAccountGiven = false;
  bool FPasswordGiven = false;
  // The run installs or starts the service, so it must run at the end.
  bool FStartsService = false;
  // Each agent folder missing when the run began, with the highest folder above it that was
  // missing too.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> FNewAgentFolders;
  bool FRecreateClientID = false;
  std::string FFailure;
  std::string FLastError;
  bool FPushRequested = false;
};

} // namespace quil::launcher
