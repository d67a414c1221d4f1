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
  FManagerHandle.Unload();
}

void TQuilServerRepo::SetRequestSender(IServerRequestSenderPtr ASender) {
  TCustomDistribFileRepoClientPlugin::SetRequestSender(std::move(ASender));
  if (!FFileRepoManager) CreateFileRepoManager();
}

void TQuilServerRepo::CreateFileRepoManager() {
  if (FManagerHandle.Loaded()) return;
  auto LLog = UlvexLogger();
  LLog->EnterMethod("CreateFileRepoManager");
  const fs::path LFile = platform::ToAgentPath(CRepoKeeperLibrary, FManagerFolder);
  // code that runs as root is only taken from a file that only root can change
  if (platform::EffectiveUserId() == 0) {
    if (auto LReason = CheckPluginFileTrust(LFile, 0); !LReason.empty()) {
      LLog->LogError("Failed to load library %s", LReason);
      throw Exception("RepoKeeper.dll not found");
    }
  }
  if (!FManagerHandle.Load(LFile)) {
    LLog->LogError("Failed to load library %s", FManagerHandle.ErrorText());
    throw Exception("RepoKeeper.dll not found");
  }
  auto LCreate = FManagerHandle.GetProc<TCreateCCFileRepoManagerFunc>(CCreateCCFileRepoManagerExport);
  auto LLastError = FManagerHandle.GetProc<TRepoKeeperLastErrorFunc>(CRepoKeeperLastErrorExport);
  if (LCreate == nullptr) {
    LLog->LogError("Create function not found");
  } else if (LCreate(&FRequestSender, &FFileRepoManager) != 0) {
    const std::string LReason = LLastError ? LLastError() : "unknown";
    LLog->LogError("Failed to create the file repository manager: %s", LReason);
    throw Exception(LReason);
  }
  LLog->LeaveMethod("CreateFileRepoManager");
}

bool TQuilServerRepo::DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("DownloadFile");
  if (!FFileRepoManager) {
    LLog->LogError("Manager not assigned");
    return false;
  }
  const fs::path LTarget(ATargetFile);
  const std::string LFolder = LTarget.parent_path().string();
  std::string LSource = ASourceFile;
  constexpr std::string_view CPrefix = "ClientCommands\\";
  for (auto LPos = LSource.find(CPrefix); LPos != std::string::npos; LPos = LSource.find(CPrefix))
    LSource.erase(LPos, CPrefix.size());
  bool LResult = false;
  try {
    if (!FFileRepoManager->DownloadCCFiles(LSource, LFolder)) {
      LLog->LogError("Failed to download \"%s\" to \"%s\"", LSource, LFolder);
      return false;
    }
    const auto LSlash = LSource.find_last_of("\\/");
    const fs::path LDownloaded = fs::path(LFolder) / (LSlash == std::string::npos ? LSource : LSource.substr(LSlash + 1));
    std::error_code LError;
    if (LDownloaded != LTarget) fs::rename(LDownloaded, LTarget, LError);
    if (LError) {
      SetLastError(WindowsErrorFromErrno(LError.value()), LError.message());
      LLog->LogError("System error %d", GetLastErrorCode());
    } else {
      LResult = fs::exists(LTarget, LError);
    }
  } catch (const std::exception& E) {
    LLog->LogException(E, "DownloadFile");
    LResult = false;
  }
  LLog->LogBoolean("File downloaded", LResult);
  LLog->LeaveMethod("DownloadFile");
  return LResult;
}

bool TQuilServerRepo::FileExistsInRepo(TDfrContentType AContent, const std::string& AFileName) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("FileExistsInRepo");
  bool LResult = true;
  if (AContent == TDfrContentType::ctClientCommands) {
    if (!FFileRepoManager) {
      LLog->LogError("Manager not assigned");
      LResult = false;
    } else {
      try {
        LResult = FFileRepoManager->CCFileExists(AFileName);
      } catch (const std::exception& E) {
        LLog->LogException(E, "FileExistsInRepo");
        LResult = false;
      }
    }
  }
  LLog->LogBoolean("Result", LResult);
  LLog->LeaveMethod("FileExistsInRepo");
  return LResult;
}

} // namespace quil

extern "C" __attribute__((visibility("default"))) void CreatePlugin(quil::IDistribFileRepoClientPlugin** APlugin) {
  *APlugin = new quil::TQuilServerRepo();
}
