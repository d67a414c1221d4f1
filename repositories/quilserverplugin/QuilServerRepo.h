#pragma once
// The repository plug-in of the management server's own repository: files come through the
// agent's server connection by way of RepoKeeper, which it loads from the agent folder.

#include <filesystem>

#include "platform/windows/DynamicLibrary.h"
#include "repositories/repokeeper/CCFileRepoManager.h"
#include "repositories/repomesh/RepoPlugin.h"

namespace quil {

class TQuilServerRepo final : public TCustomDistribFileRepoClientPlugin {
public:
  // AManagerFolder: where RepoKeeper lies; the folder of the running program by default.
  explicit TQuilServerRepo(std::filesystem::path AManagerFolder = {});
  ~TQuilServerRepo() override;

  [[nodiscard]] bool DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) override;
  // Raises when RepoKeeper cannot be loaded.
  void SetRequestSender(IServerRequestSenderPtr ASender) override;
  TConnectionTestResult TestConnection() override { return TConnectionTestResult::trSuccessful; }
  bool FileExistsInRepo(TDfrContentType AContent, const std::string& AFileName) override;
  TConnectionType GetConnectionType() override { return TConnectionType::ctQUILServer; }
  void CloseConnection() override {}

  bool HasManager() const noexcept { return FFileRepoManager != nullptr; }

private:
  void CreateFileRepoManager();

  std::filesystem::path FManagerFolder;
  ICCFileRepoManagerPtr FFileRepoManager;
  TDynamicLibrary FManagerHandle;
};

} // namespace quil
