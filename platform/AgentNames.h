#pragma once
// The agent's names, each spelled once: its service, programs, registry keys and values, the
// files it keeps in its folder, its mutex and its pipes. They sit at the platform's layer so
// that the agent, its libraries, the launcher and the tools, which link only the platform,
// share them.

namespace quil {

// ---- The service and the programs --------------------------------------------------------------

#define QUIL_SERVICE_NAME "QuilClient"
inline constexpr const char* kQuilClientServiceName = QUIL_SERVICE_NAME;
inline constexpr const char* kQuilClientDisplayName = "Quil Client";
// The launcher's spelling of the service name, and the name of the autostart value it removes;
// the service manager compares names without regard to case.
inline constexpr const char* kLauncherServiceName = "QUILCLIENT";
// The source of the agent's entries in the event log.
inline constexpr const char* kAgentEventSource = QUIL_SERVICE_NAME;

inline constexpr const char* kServiceProgramName = "QuilClientService";
inline constexpr const char* kLauncherProgramName = "Launcher";
inline constexpr const char* kSupervisorProgramName = "QuilServiceSupervisor";
inline constexpr const char* kRegEditProgramName = "quil-regedit";
inline constexpr const char* kUninstallProgramName = "unins000";

// ---- The registry, below HKEY_LOCAL_MACHINE ----------------------------------------------------

#define QUIL_AGENT_KEY "Software\\Ulvex\\Quil"
inline constexpr const char* kAgentRegistryKey = QUIL_AGENT_KEY;
inline constexpr const char* kAgentClientRegistryKey = QUIL_AGENT_KEY "\\Client";
inline constexpr const char* kAgentBackupFilesRegistryKey = QUIL_AGENT_KEY "\\Client\\BackupFiles";
inline constexpr const char* kAgentLimitsRegistryKey = QUIL_AGENT_KEY "\\Limits";
inline constexpr const char* kAgentServerRegistryKey = QUIL_AGENT_KEY "\\Server";
inline constexpr const char* kServiceRegistryKey = "SYSTEM\\CurrentControlSet\\Services\\" QUIL_SERVICE_NAME;
inline constexpr const char* kUninstallRegistryKey =
    "Software\\microsoft\\windows\\currentversion\\uninstall\\Quil Agent_is1";
#undef QUIL_AGENT_KEY
#undef QUIL_SERVICE_NAME

inline constexpr const char* kStoredClientIdValue = "StoredClientID";

// ---- The agent folder --------------------------------------------------------------------------

inline constexpr const char* kClientIniFileName = "Client.ini";
inline constexpr const char* kClientIdIniName = "ClientID.ini";
inline constexpr const char* kReadyFlagFileName = "Ready.dat";
inline constexpr const char* kTempIdFileName = "TempId.dat";
inline constexpr const char* kUninstallMarkFileName = "Markunins.dat";
// The settings a server sends; the agent adopts them as "Client.ini".
inline constexpr const char* kReceivedSettingsFileName = "settings.ini";
inline constexpr const char* kRepoListFileName = "RepoMesh.xml";
inline constexpr const char* kClientConfigurationFileName = "ClientConfiguration.xml";
inline constexpr const char* kVersionIniFileName = "Version.ini";
inline constexpr const char* kSecureDeleteLogFileName = "SecureDelete.log";
inline constexpr const char* kConnectionTestFileName = "QuilConnectionTest.dat";
inline constexpr const char* kRepoReadyFlagFileName = "QuilSync.dat";
inline constexpr const char* kLauncherSettingsFileName = "Launcher.ini";
// The installation media: the setup package and, one folder up, the settings it installs with.
inline constexpr const char* kSetupArchiveName = "Data.cab";
inline constexpr const char* kSetupSettingsFileName = "Settings.ini";

// ---- Below QUIL_DATA ---------------------------------------------------------------------------

// The agent's own part of the common application data.
inline constexpr const char* kAgentDataFolder = "Ulvex/Quil";
inline constexpr const char* kSetupInfoFolder = "QuilClientSetupInfo";

// ---- Mutex and pipes ---------------------------------------------------------------------------

// Held by the running agent, so a second instance waits.
inline constexpr const char* kAgentMutexName = "Quil Agent";
inline constexpr const char* kJobStatePipeName = "QuilClientJobStateNotifier";
inline constexpr const char* kPowerEventsPipeName = "QuilClientPowerEvents";

} // namespace quil
