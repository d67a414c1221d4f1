/*
 * Turns the shared library in the given folder into a usable connector and takes it down again in
 * a fixed order. Load fills FLink through the library's GetRepoLink export, then hands over the
 * sender and the wait function, each only if the connector implements the matching interface.
 * Unload gives up the references first and frees the library last.
 */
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
  auto log = UlvexLogger();
  // While the library is loaded, a repeated call returns the held FLink and leaves both arguments
  // unused.
  if (FLibrary.Loaded())
    return FLink;
  const auto file = FFolder / CRepoLinkFile;
  log->LogValue("LoadRepoLink", file.string());
  std::error_code err;
  if (!std::filesystem::exists(file, err)) {
    log->LogError("RepoLink.dll not found");
    return nullptr;
  }
  if (!FLibrary.Load(file)) {
    log->LogError("Failed to load RepoLink.dll: %s", FLibrary.ErrorText());
    return nullptr;
  }
  auto get = FLibrary.GetProc<TGetRepoLinkFunc>("GetRepoLink");
  if (get == nullptr) {
    log->LogError("\"GetRepoLink\" procedure not found");
    // Unloading here lets a later Load start afresh instead of stopping at the Loaded check.
    FLibrary.Unload();
    return nullptr;
  }
  get(&FLink);
  if (auto controller = std::dynamic_pointer_cast<ICustomController>(FLink))
    controller->SetRequestSender(ASender);
  if (auto waits = std::dynamic_pointer_cast<IConnectorWaits>(FLink); waits && AWait)
    waits->SetWaitFunc(std::move(AWait));
  return FLink;
}

void TRepoLinkLoader::Unload() {
  auto log = UlvexLogger();
  if (!FLibrary.Loaded()) {
    log->LogWarning("Connector not loaded");
    return;
  }
  // Ours and the global value's: any further one would outlive the library's code.
  if (FLink && FLink.use_count() > 2) {
    log->LogError("Connector still in use; the library stays loaded");
    FLink.reset();
    return;
  }
  // Our reference, the ReleaseConnector call and the global value all come before the unload,
  // because releasing a connector afterwards would run unmapped code.
  FLink.reset();
  if (auto release = FLibrary.GetProc<TReleaseConnectorFunc>("ReleaseConnector"))
    release();
  else
    log->LogError("\"ReleaseConnector\" procedure not found");
  GRepoLink.Set(nullptr);
  if (!FLibrary.Unload())
    log->LogError("Failed to unload connector dll: %s", FLibrary.ErrorText());
}

} // namespace quil
