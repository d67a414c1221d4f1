#pragma once
// Loads the repository connector library beside the program and hands out its connector; the
// service's start-up keeps one loader for its lifetime.

#include <filesystem>

#include "agentruntime/interfaces/RepoLinkIntf.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/windows/DynamicLibrary.h"
#include "repositories/repolink/RepoLink.h"

namespace quil {

class TRepoLinkLoader {
public:
  // AFolder: where "libRepoLink.so" lies; by default the program's folder.
  explicit TRepoLinkLoader(std::filesystem::path AFolder = {});
  ~TRepoLinkLoader() { Unload(); }
  TRepoLinkLoader(const TRepoLinkLoader&) = delete;
  TRepoLinkLoader& operator=(const TRepoLinkLoader&) = delete;

  // The connector with the sender and the host's wait handed to it; empty when the library is
  // missing or broken.
  IRepoLinkPtr Load(const IServerRequestSenderPtr& ASender, TConnectorWaitFunc AWait = {});
  // Gives the connector up and frees the library. The library stays loaded while anyone else
  // still holds the connector, since its code would run after the unload.
  void Unload();

private:
  std::filesystem::path FFolder;
  TDynamicLibrary FLibrary;
  IRepoLinkPtr FLink;
};

} // namespace quil
