#pragma once
// Fetches agent updates from the update location (the repository the connector chose for
// updates), checks their sums and parks them in the agent folder.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "agentruntime/interfaces/RepoLinkIntf.h"
#include "selfupdate/ParkedUpdatesManager.h"
#include "selfupdate/UpdateInterfaces.h"

namespace quil {

class TUpdateFileServant_Client final : public IUpdateFileServant {
public:
  // A new temporary file name, no file made.
  using TTempNameSource = std::function<std::string()>;

  // AAgentDir: the running program's folder when empty; ATempName: the private temporary folder's.
  explicit TUpdateFileServant_Client(IRepoLinkPtr ARepoLink, std::filesystem::path AAgentDir = {},
                                     TTempNameSource ATempName = {});

  [[nodiscard]] bool DownloadFull(const TFullUpdateInfo& AFullUpdateInfo, bool ADownloadPublishedUpdate) override;
  [[nodiscard]] bool DownloadPatch(const TPatch& APatch) override;

private:
  IParkedUpdatesManagerPtr GetUpdatesXmlFromUpdateLocation();
  bool IsUpdateLocationValidForFull(const std::string& AServerCheckSum, bool ADownloadPublished);
  bool IsFileRepoValidForPatch(const TPatch& APatch);
  bool IsDownloadedPatchValid(const std::string& AExpectedChecksum, const std::string& AFile);
  void DownloadNewPatcher(bool ADownloadPublishedUpdate, const TFullUpdateInfo& AFullUpdateInfo);
  // Downloads ARemote (below the update base path) into a new temporary file; empty on failure.
  std::string DownloadToTemp(const std::string& ARemote);
  bool Park(const std::string& ATempFile, const std::filesystem::path& ATarget);
  std::string Remote(const std::string& AName);

  IRepoLinkPtr FRepoConnector;
  std::filesystem::path FAgentDir;
  TTempNameSource FTempName;
};

} // namespace quil
