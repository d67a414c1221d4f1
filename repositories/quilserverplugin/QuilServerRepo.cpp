/*
 * Serves repository requests by passing them to a file manager object that a separately loaded
 * library creates. SetRequestSender has to come first, since it triggers the load and the
 * creation; until then downloads and client command checks log an error and answer false.
 * DownloadFile and FileExistsInRepo turn exceptions of the manager into false, whereas creation
 * lets them out to the caller.
 */
#include "repositories/quilserverplugin/QuilServerRepo.h"

#include "agentruntime/plugins/UlvexPlugins.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/windows/PathTranslation.h"
#include "platform/windows/Security.h"

namespace quil {

namespace fs = std::filesystem;

TQuilServerRepo::TQuilServerRepo(fs::path AManagerFolder)
    : FManagerFolder(AManagerFolder.empty() ? platform::ProgramDir() : std::move(AManagerFolder)) {}

TQuilServerRepo::~TQuilServerRepo() {
  // the manager's code lives in the library
  FFileRepoManager.reset();
  // Members are destroyed in reverse order of declaration, the handle before the manager, which is
  // why the manager is reset by hand above.
  FManagerHandle.Unload();
}

void TQuilServerRepo::SetRequestSender(IServerRequestSenderPtr ASender) {
  // The base class takes the sender first because CreateFileRepoManager passes FRequestSender to
  // the library's factory.
  TCustomDistribFileRepoClientPlugin::SetRequestSender(std::move(ASender));
  if (!FFileRepoManager)
    CreateFileRepoManager();
}

void TQuilServerRepo::CreateFileRepoManager() {
  if (FManagerHandle.Loaded())
    return;
  auto log = UlvexLogger();
  log->EnterMethod("CreateFileRepoManager");
  const fs::path file = platform::ToAgentPath(CRepoKeeperLibrary, FManagerFolder);
  // code that runs as root is only taken from a file that only root can change
  if (platform::EffectiveUserId() == 0) {
    // An empty reason lets the load go on; any text is logged and stops it before code of the
    // library can run.
    if (auto reason = CheckPluginFileTrust(file, 0); !reason.empty()) {
      log->LogError("Failed to load library %s", reason);
      throw Exception("RepoKeeper.dll not found");
    }
  }
  if (!FManagerHandle.Load(file)) {
    log->LogError("Failed to load library %s", FManagerHandle.ErrorText());
    throw Exception("RepoKeeper.dll not found");
  }
  auto create = FManagerHandle.GetProc<TCreateCCFileRepoManagerFunc>(CCreateCCFileRepoManagerExport);
  auto lastError = FManagerHandle.GetProc<TRepoKeeperLastErrorFunc>(CRepoKeeperLastErrorExport);
  if (create == nullptr) {
    log->LogError("Create function not found");
  } else if (create(&FRequestSender, &FFileRepoManager) != 0) {
    const std::string reason = lastError ? lastError() : "unknown";
    log->LogError("Failed to create the file repository manager: %s", reason);
    throw Exception(reason);
  }
  log->LeaveMethod("CreateFileRepoManager");
}

bool TQuilServerRepo::DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) {
  auto log = UlvexLogger();
  log->EnterMethod("DownloadFile");
  if (!FFileRepoManager) {
    log->LogError("Manager not assigned");
    return false;
  }
  const fs::path target(ATargetFile);
  const std::string folder = target.parent_path().string();
  std::string source = ASourceFile;
  constexpr std::string_view CPrefix = "ClientCommands\\";
  // Each round searches from the start again, so repeated prefixes go too:
  // "ClientCommands\ClientCommands\a.cmd" ends as "a.cmd".
  for (auto pos = source.find(CPrefix); pos != std::string::npos; pos = source.find(CPrefix))
    source.erase(pos, CPrefix.size());
  bool result = false;
  try {
    if (!FFileRepoManager->DownloadCCFiles(source, folder)) {
      log->LogError("Failed to download \"%s\" to \"%s\"", source, folder);
      return false;
    }
    // The manager takes a folder, not a file name, so the file arrives under its repository name.
    // Source "Tools\a.cmd" with target "/tmp/x/b.cmd" is expected as "/tmp/x/a.cmd" and then
    // renamed to "b.cmd".
    const auto slash = source.find_last_of("\\/");
    const fs::path downloaded = fs::path(folder) / (slash == std::string::npos ? source : source.substr(slash + 1));
    std::error_code error;
    if (downloaded != target)
      fs::rename(downloaded, target, error);
    if (error) {
      SetLastError(WindowsErrorFromErrno(error.value()), error.message());
      log->LogError("System error %d", GetLastErrorCode());
    } else {
      result = fs::exists(target, error);
    }
  } catch (const std::exception& e) {
    log->LogException(e, "DownloadFile");
    result = false;
  }
  log->LogBoolean("File downloaded", result);
  log->LeaveMethod("DownloadFile");
  return result;
}

bool TQuilServerRepo::FileExistsInRepo(TDfrContentType AContent, const std::string& AFileName) {
  auto log = UlvexLogger();
  log->EnterMethod("FileExistsInRepo");
  bool result = true;
  // Only client commands are looked up; other content is answered with true without asking the
  // manager.
  if (AContent == TDfrContentType::ctClientCommands) {
    if (!FFileRepoManager) {
      log->LogError("Manager not assigned");
      result = false;
    } else {
      try {
        result = FFileRepoManager->CCFileExists(AFileName);
      } catch (const std::exception& e) {
        log->LogException(e, "FileExistsInRepo");
        result = false;
      }
    }
  }
  log->LogBoolean("Result", result);
  log->LeaveMethod("FileExistsInRepo");
  return result;
}

} // namespace quil

// The C linkage keeps the export name unmangled for lookup by name. The object comes from new and
// no pointer to it is kept here.
extern "C" __attribute__((visibility("default"))) void CreatePlugin(quil::IDistribFileRepoClientPlugin** APlugin) {
  *APlugin = new quil::TQuilServerRepo();
}
