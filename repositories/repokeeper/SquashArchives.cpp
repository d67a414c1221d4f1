/*
 * Packs and unpacks folder archives by passing both paths to a function of the bound Squash
 * library and turning its result code into a bool with a reason.
 */
#include "repositories/repokeeper/SquashArchives.h"

#include <filesystem>

#include <fmt/format.h>

#include "agentruntime/streams/SquashBinding.h"

namespace quil::repokeeper {

namespace {

using TFolderFunc = int (*)(const char*, const char*);

// Takes the export as a member pointer, so the table is fetched and its Failure checked before any
// function pointer is read from it.
bool Run(TFolderFunc squash::TSquashExports::*AFunc, const std::string& AArchive, const std::string& AFolder,
         std::string& AError) {
  const squash::TSquashExports& api = squash::SquashExports();
  if (!api.Failure.empty()) {
    AError = "Squash is not available: " + api.Failure;
    return false;
  }
  const int code = (api.*AFunc)(AArchive.c_str(), AFolder.c_str());
  if (code == 0)
    return true;
  // A null text becomes an empty one; code 5 without text gives " (5)".
  const char* text = api.LastError();
  AError = fmt::format("{} ({})", text ? text : "", code);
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
