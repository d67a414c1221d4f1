#include "repositories/loader/RepoLinkLoader.h"

#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "repositories/repolink/RepoLink.h"

namespace quil {

namespace {
using TGetRepoLinkFunc = void (*)(IRepoLinkPtr*);
using TReleaseConnectorFunc = void (*)();
constexpr const char* CRepoLinkFile = "libRepoLink.so";
} // namespace

TRepoLinkLoader::TRepoLinkLoader(std::filesystem::path AFolder)
    : FFolder(AFolder.empty() ? platform::ProgramDir() : std::move(AFolder)) {}

IRepoLinkPtr TRepoLinkLoader::Load(const IServerRequestSenderPtr& ASender, TConnectorWaitFunc AWait) {
  auto LLog = UlvexLogger();
  if (FLibrary.Loaded()) return FLink;
  const auto LFile = FFolder / CRepoLinkFile;
  LLog->LogValue("LoadRepoLink", LFile.string());
  std::error_code LError;
  if (!std::filesystem::exists(LFile, LError)) {
    LLog->LogError("RepoLink.dll not found");
    return nullptr;
  }
  if (!FLibrary.Load(LFile)) {
    LLog->LogError("Failed to load RepoLink.dll: %s", FLibrary.ErrorText());
    return nullptr;
  }
  auto LGet = FLibrary.GetProc<TGetRepoLinkFunc>("GetRepoLink");
  if (LGet == nullptr) {
    LLog->LogError("\"GetRepoLink\" procedure not found");
    FLibrary.Unload();
    return nullptr;
  }
  LGet(&FLink);
  if (auto LController = std::dynamic_pointer_cast<ICustomController>(FLink)) LController->SetRequestSender(ASender);
  if (auto LWaits = std::dynamic_pointer_cast<IConnectorWaits>(FLink); LWaits && AWait)
    LWaits->SetWaitFunc(std::move(AWait));
  return FLink;
}

void TRepoLinkLoader::Unload() {
  auto LLog = UlvexLogger();
  if (!FLibrary.Loaded()) {
    LLog->LogWarning("Connector not loaded");
    return;
  }
  // Ours and the global value's: any further one would outlive the library's code.
  if (FLink && FLink.use_count() > 2) {
    LLog->LogError("Connector still in use; the library stays loaded");
    FLink.reset();
    return;
  }
  FLink.reset();
  if (auto LRelease = FLibrary.GetProc<TReleaseConnectorFunc>("ReleaseConnector")) LRelease();
  else LLog->LogError("\"ReleaseConnector\" procedure not found");
  GRepoLink.Set(nullptr);
  if (!FLibrary.Unload()) LLog->LogError("Failed to unload connector dll: %s", FLibrary.ErrorText());
}

} // namespace quil
