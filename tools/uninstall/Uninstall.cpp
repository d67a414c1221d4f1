// unins000: the agent's uninstaller, found and run by the launcher ("unins*" in the agent folder,
// "/SILENT /VERYSILENT"). It stops and removes the service, its unit and its firewall table, and
// deletes its state, runtime files and logs (the launcher's setup folders lie in the state) and,
// of the agent folder, what the install put there (its manifest) and the agent's own files, with
// the folders that are then empty. The paths are the ones the agent itself uses (the
// uninstaller's own folder, QUIL_DATA, QUIL_RUN, QUIL_REGISTRY, the logging settings); a path that
// is not plainly the agent's own is refused and left alone, and so is what others put into the
// agent folder unless /FORCE says otherwise.
//
// Exit status: 0 when everything asked was removed, 1 when something could not be or was kept
// (named on standard error), 2 for a bad command line.

#include "launcher/InstallManifest.h"
#include "platform/AgentClientId.h"
#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Firewall.h"
#include "platform/windows/Registry.h"
#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceDatabase.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace quil;
using namespace quil::platform;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSystemLogs = "/var/log/quil";
constexpr auto kStopTimeout = std::chrono::seconds(60);
// What the agent writes into its folder, beside what the install put there.
const char* const kAgentFiles[] = {kClientIniFileName,        kClientIdIniName,
                                   kReadyFlagFileName,        kTempIdFileName,
                                   kUninstallMarkFileName,    kReceivedSettingsFileName,
                                   kRepoListFileName,         kClientConfigurationFileName,
                                   kVersionIniFileName,       kSecureDeleteLogFileName,
                                   kLauncherSettingsFileName, kConnectionTestFileName,
                                   kRepoReadyFlagFileName,    launcher::kInstallManifestName};
const char* const kAgentFolders[] = {"Plugins",        "JobServices",       "Updates",     "DB",       "ToInstall",
                                     "QueuedRequests", "CommunicatorPorts", "PatchUpdate", "PatchLog", "Patcher"};
// The programs of an agent folder that an install without a manifest left, beside its libraries.
const char* const kAgentPrograms[] = {kServiceProgramName, kLauncherProgramName, kSupervisorProgramName,
                                      kRegEditProgramName, kUninstallProgramName};
// At most so many of the paths kept are named.
constexpr std::size_t kMaxNamedKept = 20;

const char* const kUsage =
    "usage: unins000 [/SILENT] [/VERYSILENT] [/KEEP=ITEM[,ITEM...]] [/FORCE]\n"
    "       unins000 --help\n"
    "Removes the agent: stops and deletes the service \"QuilClient\" and its systemd unit, the\n"
    "firewall table \"inet quil_agent\", QUIL_DATA (with the launcher's setup folders), QUIL_RUN,\n"
    "the registry store QUIL_REGISTRY, the log folder (DirectDebugDirectory and, for the system's\n"
    "own store, /var/log/quil) and, of the agent folder (this program's folder), what the install\n"
    "put there and the agent's own files, with the folders that are then empty.\n"
    "  /SILENT, /VERYSILENT  print nothing but errors\n"
    "  /FORCE                also remove what others put into the agent folder; without it that\n"
    "                        is kept and named, and the exit status is 1\n"
    "  /KEEP=ITEMS           keep what the items name, nothing else:\n"
    "      clientid  the client ID, as \"StoredClientID\" in a registry store that holds only it\n"
    "                (the default when /KEEP is not given: a re-installation keeps the ID)\n"
    "      config    \"Client.ini\" and \"ClientID.ini\" in the agent folder\n"
    "      logs      the log folders\n"
    "  /KEEP=        keep nothing\n"
    "Exit status: 0 removed, 1 something could not be removed, 2 bad command line.\n";

struct TOptions {
  bool Silent = false;
  bool KeepClientId = true;
  bool KeepConfig = false;
  bool KeepLogs = false;
  bool Force = false;
};

std::optional<TOptions> ParseCommandLine(int argc, char** argv, bool& AHelp) {
  TOptions options;
  AHelp = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      AHelp = true;
      return options;
    }
    if (SameText(arg, "/SILENT") || SameText(arg, "/VERYSILENT") || SameText(arg, "-SILENT") ||
        SameText(arg, "-VERYSILENT")) {
      options.Silent = true;
      continue;
    }
    if (SameText(arg, "/FORCE") || SameText(arg, "-FORCE")) {
      options.Force = true;
      continue;
    }
    if (arg.size() >= 6 && SameText(arg.substr(0, 6), "/KEEP=")) {
      options.KeepClientId = false;
      std::string items = arg.substr(6);
      std::size_t start = 0;
      while (start <= items.size() && !items.empty()) {
        std::size_t end = items.find(',', start);
        if (end == std::string::npos)
          end = items.size();
        const std::string item = items.substr(start, end - start);
        if (SameText(item, "clientid"))
          options.KeepClientId = true;
        else if (SameText(item, "config"))
          options.KeepConfig = true;
        else if (SameText(item, "logs"))
          options.KeepLogs = true;
        else {
          std::cerr << "unins000: unknown item \"" << item << "\" in /KEEP\n";
          return std::nullopt;
        }
        start = end + 1;
      }
      continue;
    }
    std::cerr << "unins000: unknown switch \"" << arg << "\"\n";
    return std::nullopt;
  }
  return options;
}

class TUninstaller {
public:
  explicit TUninstaller(TOptions AOptions) : FOptions(AOptions) {}

  int Run();

private:
  void Say(const std::string& AText) const {
    if (!FOptions.Silent)
      std::cout << AText << std::endl;
  }
  void Failed(const std::string& AText) {
    std::cerr << "unins000: " << AText << std::endl;
    FFailed = true;
  }

  bool StopAndDeleteService();
  void ReadSettings();
  void RemoveFolder(const fs::path& AFolder, const std::string& AWhat, bool ARequireName,
                    const std::set<std::string>& AKeep = {});
  void RemoveRegistryStore();
  void RemoveAgentFolder(const fs::path& AFolder);

  TOptions FOptions;
  bool FFailed = false;
  std::string FClientId;
  std::vector<fs::path> FLogFolders;
  std::optional<std::set<fs::path>> FManifest;
};

// Folders no setting may turn into the agent's: the system's own and their direct parents.
bool IsSystemFolder(const fs::path& APath) {
  static const std::set<std::string> folders = {"/var/lib",  "/var/log",   "/var/tmp",  "/var/cache",   "/var/spool",
                                                "/var/opt",  "/usr/local", "/usr/lib",  "/usr/share",   "/usr/bin",
                                                "/usr/sbin", "/usr/lib64", "/run/user", "/usr/include", "/usr/src",
                                                "/opt/quil", "/srv/quil",  "/etc/quil"};
  return folders.count(APath.string()) > 0;
}

// The agent's own paths are absolute, at least two levels deep, no system folder, and (unless
// the caller checked otherwise) named for the agent: a folder on the way starts with "quil", so
// that "/home/aquila" is not taken for one.
bool IsOwnPath(const fs::path& APath, bool ARequireName, std::string& AReason) {
  if (!APath.is_absolute()) {
    AReason = "not an absolute path";
    return false;
  }
  std::error_code error;
  for (const fs::path& path : {APath.lexically_normal(), fs::weakly_canonical(APath, error)}) {
    if (path.empty()) {
      AReason = "cannot be resolved";
      return false;
    }
    fs::path plain = path;
    if (!plain.has_filename())
      plain = plain.parent_path();
    std::size_t depth = 0;
    bool named = false;
    for (const fs::path& part : plain.relative_path()) {
      ++depth;
      if (part == "..") {
        AReason = "leaves the root";
        return false;
      }
      named = named || LowerCase(part.string()).rfind("quil", 0) == 0;
    }
    if (depth < 2 || IsSystemFolder(plain)) {
      AReason = "is a system folder";
      return false;
    }
    if (ARequireName && !named) {
      AReason = "is not named for the agent";
      return false;
    }
  }
  return true;
}

bool TUninstaller::StopAndDeleteService() {
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    Failed("cannot open the service control manager (" + std::to_string(GetLastError()) + ")");
    return false;
  }
  TServiceHandle service = OpenService(manager, kQuilClientServiceName, SERVICE_ALL_ACCESS);
  if (!service)
    return true; // not installed
  TServiceStatus status;
  if (QueryServiceStatusEx(service, status) && status.CurrentState != SERVICE_STOPPED) {
    Say("Stopping the service \"" + std::string(kQuilClientServiceName) + "\"");
    TFileDescriptor process = OpenServiceProcess(service, status);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    // A service still starting may not take a stop yet: asked again until it ends.
    for (bool ended = false; !ended;) {
      TServiceStatus sent;
      // The wait below tells whether it ended.
      (void)ControlService(service, SERVICE_CONTROL_STOP, sent);
      ended = !process || WaitForProcessEnd(process, std::chrono::milliseconds(500));
      if (!ended && std::chrono::steady_clock::now() > deadline) {
        Failed("the service \"" + std::string(kQuilClientServiceName) + "\" did not stop; nothing was removed");
        return false;
      }
    }
  }
  if (!DeleteService(service)) {
    Failed("cannot delete the service \"" + std::string(kQuilClientServiceName) + "\" (" +
           std::to_string(GetLastError()) + ")");
    return false;
  }
  Say("Service \"" + std::string(kQuilClientServiceName) + "\" deleted");
  return true;
}

// What the store and the agent folder say, read before either goes.
void TUninstaller::ReadSettings() {
  try {
    if (const TStoredClientId stored = ReadClientIdFromRegistry(); stored.Outcome == TStoredClientIdRead::Found)
      FClientId = stored.Id;
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (registry.OpenKeyReadOnly(kAgentRegistryKey)) {
      const std::string logs = Trim(registry.ReadStringValue("DirectDebugDirectory").value_or(""));
      if (!logs.empty())
        FLogFolders.push_back(logs);
    }
  } catch (const std::exception& e) {
    // A broken store goes like any other; only its settings are unknown.
    std::cerr << "unins000: cannot read the registry store: " << e.what() << std::endl;
  }
  // The agent's own file wins over an older stored ID, as the launcher's re-installation does.
  try {
    if (std::string id; ReadClientIdFromIni(ProgramDir(), id))
      FClientId = Trim(id);
  } catch (const std::exception&) {
  }
  FManifest = launcher::ReadInstallManifest(ProgramDir());
  std::error_code error;
  if (std::filesystem::weakly_canonical(RegistryPath(), error) == "/var/lib/quil/registry.db")
    FLogFolders.push_back(kSystemLogs);
}

void TUninstaller::RemoveFolder(const fs::path& AFolder, const std::string& AWhat, bool ARequireName,
                                const std::set<std::string>& AKeep) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(AFolder, error)))
    return;
  std::string reason;
  if (!IsOwnPath(AFolder, ARequireName, reason)) {
    Failed("the " + AWhat + " \"" + AFolder.string() + "\" " + reason + " and is not removed");
    return;
  }
  if (AKeep.empty()) {
    fs::remove_all(AFolder, error);
  } else {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(AFolder, error))
      entries.push_back(entry.path());
    for (const fs::path& entry : entries) {
      bool keep = false;
      for (const std::string& name : AKeep)
        keep = keep || SameText(entry.filename().string(), name);
      if (!keep)
        fs::remove_all(entry, error);
    }
  }
  if (error)
    Failed("cannot remove the " + AWhat + " \"" + AFolder.string() + "\": " + error.message());
  else
    Say("Removed the " + AWhat + " \"" + AFolder.string() + "\"");
}

void TUninstaller::RemoveRegistryStore() {
  const fs::path store = RegistryPath();
  std::string reason;
  if (!IsOwnPath(store.parent_path(), true, reason)) {
    Failed("the registry store \"" + store.string() + "\" " + reason + " and is not removed");
    return;
  }
  std::error_code error;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    fs::remove(store.string() + suffix, error);
  if (error) {
    Failed("cannot remove the registry store \"" + store.string() + "\": " + error.message());
    return;
  }
  Say("Removed the registry store \"" + store.string() + "\"");
  if (FOptions.KeepClientId && !FClientId.empty()) {
    // Spelt otherwise, the path makes the store open a new file instead of reusing the
    // connections this process holds to the removed one.
    ::setenv("QUIL_REGISTRY", (store.parent_path() / "." / store.filename()).c_str(), 1);
    try {
      TRegistry registry(HKEY_LOCAL_MACHINE);
      if (!registry.OpenKey(kAgentRegistryKey, true))
        throw ERegistryException("the key cannot be created");
      registry.WriteString(kStoredClientIdValue, FClientId);
      Say("Kept the client ID " + FClientId);
    } catch (const std::exception& e) {
      Failed("cannot keep the client ID " + FClientId + ": " + e.what());
    }
  }
}

int TUninstaller::Run() {
  const fs::path agentDir = ProgramDir();
  std::error_code error;
  std::string reason;
  if (!fs::is_regular_file(agentDir / kServiceProgramName, error)) {
    Failed("\"" + agentDir.string() + "\" holds no \"" + kServiceProgramName + "\": it is not an agent folder");
    return 1;
  }
  ReadSettings();
  struct TTarget {
    fs::path Folder;
    std::string What;
    bool RequireName;
  };
  std::vector<TTarget> targets = {{agentDir, "agent folder", false},
                                  {RunDir(), "runtime folder", true},
                                  {DataDir(), "state folder", true},
                                  {RegistryPath().parent_path(), "registry store's folder", true}};
  if (!FOptions.KeepLogs)
    for (const fs::path& folder : FLogFolders)
      targets.push_back({folder, "log folder", true});
  // Every path is checked before anything goes: a bad setting removes nothing at all.
  for (const TTarget& target : targets) {
    if (target.Folder != RegistryPath().parent_path() && !fs::exists(fs::symlink_status(target.Folder, error)))
      continue;
    if (!IsOwnPath(target.Folder, target.RequireName, reason))
      Failed("the " + target.What + " \"" + target.Folder.string() + "\" " + reason + " and is not removed");
  }
  if (FFailed) {
    Failed("nothing was removed");
    return 1;
  }
  if (!StopAndDeleteService())
    return 1;
  const char* nft = std::getenv("QUIL_NFT");
  if (TFwPolicy(FirewallPolicyKey, nft && *nft ? nft : "nft").RemoveTable())
    Say("Removed the firewall table \"inet " + std::string(FirewallTableName) + "\"");
  else
    Failed("cannot remove the firewall table \"inet " + std::string(FirewallTableName) + "\"");

  for (std::size_t i = 4; i < targets.size(); ++i)
    RemoveFolder(targets[i].Folder, targets[i].What, true);
  RemoveFolder(RunDir(), "runtime folder", true);
  const fs::path store = RegistryPath();
  RemoveRegistryStore();
  // The store is written again only to keep the client ID; the rest of the state goes.
  const bool storeInData = (store.parent_path() / "").lexically_normal() == (DataDir() / "").lexically_normal();
  std::set<std::string> keepInData;
  if (storeInData && FOptions.KeepClientId && !FClientId.empty())
    keepInData = {store.filename().string(), store.filename().string() + "-wal", store.filename().string() + "-shm"};
  RemoveFolder(DataDir(), "state folder", true, keepInData);
  RemoveAgentFolder(agentDir);
  return FFailed ? 1 : 0;
}

namespace {

// No folder on the way from AFolder to its entry ARelative is a link, so that removing the entry
// cannot reach beyond AFolder.
bool StaysInside(const fs::path& AFolder, const fs::path& ARelative) {
  std::error_code error;
  fs::path path = AFolder;
  for (const fs::path& part : ARelative.parent_path()) {
    path /= part;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::is_directory(status) || fs::is_symlink(status))
      return false;
  }
  return true;
}

} // namespace

void TUninstaller::RemoveAgentFolder(const fs::path& AFolder) {
  std::error_code error;
  std::set<std::string> keep;
  if (FOptions.KeepConfig)
    keep = {kClientIniFileName, kClientIdIniName};
  if (FOptions.Force) {
    RemoveFolder(AFolder, "agent folder", false, keep);
    return;
  }
  // What the install put there, the agent's own files and, without a manifest, its programs
  // and libraries.
  std::set<fs::path> targets = FManifest.value_or(std::set<fs::path>{});
  std::set<fs::path> folders(std::begin(kAgentFolders), std::end(kAgentFolders));
  targets.insert(std::begin(kAgentFiles), std::end(kAgentFiles));
  targets.insert(folders.begin(), folders.end());
  if (!FManifest) {
    targets.insert(std::begin(kAgentPrograms), std::end(kAgentPrograms));
    for (const auto& entry : fs::directory_iterator(AFolder, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("lib", 0) == 0 && name.size() > 6 && name.compare(name.size() - 3, 3, ".so") == 0)
        targets.insert(name);
    }
  }
  std::set<fs::path> parents;
  for (const fs::path& target : targets) {
    if (keep.count(target.string()) > 0 || !StaysInside(AFolder, target))
      continue;
    const fs::path path = AFolder / target;
    if (!fs::exists(fs::symlink_status(path, error)))
      continue;
    std::error_code removed;
    if (folders.count(target) > 0)
      fs::remove_all(path, removed);
    else if (!fs::is_directory(fs::symlink_status(path, error)) || fs::is_empty(path, error))
      fs::remove(path, removed);
    if (removed)
      Failed("cannot remove \"" + path.string() + "\": " + removed.message());
    for (fs::path parent = target.parent_path(); !parent.empty(); parent = parent.parent_path())
      parents.insert(parent);
  }
  // The folders that are then empty, the deepest first.
  for (auto it = parents.rbegin(); it != parents.rend(); ++it)
    if (StaysInside(AFolder, *it) && fs::is_directory(fs::symlink_status(AFolder / *it, error)) &&
        fs::is_empty(AFolder / *it, error))
      fs::remove(AFolder / *it, error);

  std::vector<fs::path> foreign;
  for (auto it = fs::recursive_directory_iterator(AFolder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const bool folder = it->is_directory(error) && !it->is_symlink(error);
    if (it.depth() == 0 && keep.count(it->path().filename().string()) > 0)
      continue;
    if (!folder || fs::is_empty(it->path(), error))
      foreign.push_back(it->path());
  }
  if (!foreign.empty()) {
    for (std::size_t i = 0; i < foreign.size() && i < kMaxNamedKept; ++i)
      Failed("kept \"" + foreign[i].string() + "\": the install did not put it there");
    if (foreign.size() > kMaxNamedKept)
      Failed("kept " + std::to_string(foreign.size() - kMaxNamedKept) + " more paths the install did not put there");
    Failed("the agent folder \"" + AFolder.string() +
           "\" holds what the install did not put there and is kept (/FORCE removes it too)");
    return;
  }
  if (fs::is_empty(AFolder, error) && fs::remove(AFolder, error)) {
    Say("Removed the agent folder \"" + AFolder.string() + "\"");
    // The folder the install made for it, when nothing else is in it.
    const fs::path parent = AFolder.parent_path();
    if (LowerCase(parent.filename().string()).rfind("quil", 0) == 0 && fs::is_empty(parent, error))
      fs::remove(parent, error);
  } else if (error) {
    Failed("cannot remove the agent folder \"" + AFolder.string() + "\": " + error.message());
  } else {
    Say("Removed the agent folder \"" + AFolder.string() + "\" but for what /KEEP names");
  }
}

} // namespace

int main(int argc, char** argv) {
  bool help = false;
  const std::optional<TOptions> options = ParseCommandLine(argc, argv, help);
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    return TUninstaller(*options).Run();
  } catch (const std::exception& e) {
    std::cerr << "unins000: " << e.what() << std::endl;
    return 1;
  }
}
