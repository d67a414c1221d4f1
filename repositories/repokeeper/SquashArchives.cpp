#include "repositories/repokeeper/SquashArchives.h"

#include <filesystem>

#include <fmt/format.h>

#include "agentruntime/streams/SquashBinding.h"

namespace quil::repokeeper {

namespace {

using TFolderFunc = int (*)(const char*, const char*);

bool Run(TFolderFunc squash::TSquashExports::*AFunc, const std::string& AArchive, const std::string& AFolder,
         std::string& AError) {
  const squash::TSquashExports& LApi = squash::SquashExports();
  if (!LApi.Failure.empty()) {
    AError = "Squash is not available: " + LApi.Failure;
    return false;
  }
  const int LCode = (LApi.*AFunc)(AArchive.c_str(), AFolder.c_str());
  if (LCode == 0) return true;
  const char* LText = LApi.LastError();
  AError = fmt::format("{} ({})", LText ? LText : "", LCode);
  return false;
}

} // namespace

bool CompressFolder(const std::string& AArchive, const std::string& ASourceDir, std::string& AError) {
  return Run(&squash::TSquashExports::CompressDir, AArchive, ASourceDir, AError);
}

bool ExtractArchive(const std::string& AArchive, const std::string& ATargetDir, std::string& AError) {
  return Run(&squash::TSquashExports::ExtractFile, AArchive, ATargetDir, AError);
}

} // namespace quil::repokeeper
