#pragma once
// The network-share plug-in as the connector sees it: loaded from its library, one object per
// CreatePlugin, fed a repository record.

#include "datamodel/repos/DistribFileRepo.h"
#include "platform/windows/DynamicLibrary.h"
#include "repositories/repomesh/RepoPlugin.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quil::test {

class TShareHop {
public:
  TShareHop();
  ~TShareHop();
  TShareHop(const TShareHop&) = delete;
  TShareHop& operator=(const TShareHop&) = delete;

  // A new plug-in object serving a repository at AUncPath.
  std::unique_ptr<IDistribFileRepoClientPlugin> Create(const std::string& AUncPath, const std::string& AUserName = {},
                                                       const std::string& APassword = {}, int ABandWidthLimit = 0,
                                                       bool AWithLimit = false);

private:
  TDynamicLibrary FLibrary;
  TCreatePluginFunc FCreate = nullptr;
};

// Maps a UNC prefix to a folder for the mounted-folder back end.
void MountShare(const std::string& AUncPrefix, const std::filesystem::path& AFolder);
void SetSmbPort(int APort);
void ReserveConnection(const std::string& AUncPath);
bool ConnectionExists(const std::string& AUncPath);

std::string ReadFile(const std::filesystem::path& APath);
void WriteFile(const std::filesystem::path& APath, const std::string& AContent);

} // namespace quil::test
