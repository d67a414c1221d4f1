#pragma once
// The agent's access to the distributed file repositories, one connection per kind of content.
// The repository library implements it and keeps its one instance in GRepoLink.

#include <memory>
#include <string>
#include <string_view>

#include "datamodel/repos/DistribFileRepoTypes.h"

namespace quil {

class TDistribFileRepo;

class IRepoLink {
public:
  static constexpr std::string_view IID = "{C2C41003-AEFF-477C-AA90-AC62C60CA4ED}";
  static constexpr std::string_view InterfaceName = "IRepoLink";
  virtual ~IRepoLink() = default;
  [[nodiscard]] virtual bool DownloadFile(TDfrContentType AContent, const std::string& ASourceFile,
                                          const std::string& ATargetFile) = 0;
  virtual bool FileExistsInRepo(TDfrContentType AContent, const std::string& AFilename) = 0;
  // The repository the content is reached through; the connector keeps it. None while the
  // content has no repository.
  virtual TDistribFileRepo* GetCurrentFileRepo(TDfrContentType AContent) = 0;
  // Replaces the repository list with the one stored in the file.
  virtual void LoadFileRepos(const std::string& AFileName) = 0;
  virtual std::string GetRemoteBasePath(TDfrContentType AContentType) = 0;
  // Connects the content to the first repository of the list that holds it and passes the
  // connection test.
  virtual bool RequestConnection(TDfrContentType AContent) = 0;
  virtual void ReleaseConnection(TDfrContentType AContent) = 0;
};
using IRepoLinkPtr = std::shared_ptr<IRepoLink>;

} // namespace quil
