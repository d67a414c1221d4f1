#include "repositories/repokeeper/SquashArchives.h"

#include <filesystem>

#include <fmt/format.h>

#include "platform/Posix.h"
#include "platform/windows/DynamicLibrary.h"

namespace quil::repokeeper {

namespace {

using TFolderFunc = int (*)(const char*, const char*);

struct TSquashApi {
  TDynamicLibrary Library;
  TFolderFunc CompressDir = nullptr;
  TFolderFunc ExtractFile = nullptr;
  const char* (*LastError)() = nullptr;
  std::string Failure;
};

// Squash lies beside this library in the agent folder.
const TSquashApi& Api() {
  static const TSquashApi* api = [] {
    auto* result = new TSquashApi();
    const std::filesystem::path self = platform::ModulePathOf(reinterpret_cast<const void*>(&Api));
    if (self.empty()) {
      result->Failure = "the folder of RepoKeeper is unknown";
      return result;
    }
    if (!result->Library.Load(self.parent_path() / "libSquash.so")) {
      result->Failure = result->Library.ErrorText();
      return result;
    }
    result->CompressDir = result->Library.GetProc<TFolderFunc>("CompressDir");
    result->ExtractFile = result->Library.GetProc<TFolderFunc>("ExtractFile");
    result->LastError = result->Library.GetProc<const char* (*)()>("SquashLastError");
    if (!result->CompressDir || !result->ExtractFile || !result->LastError)
      result->Failure = result->Library.ErrorText();
    return result;
  }();
  return *api;
}

bool Run(TFolderFunc TSquashApi::*AFunc, const std::string& AArchive, const std::string& AFolder,
         std::string& AError) {
  const TSquashApi& LApi = Api();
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
  return Run(&TSquashApi::CompressDir, AArchive, ASourceDir, AError);
}

bool ExtractArchive(const std::string& AArchive, const std::string& ATargetDir, std::string& AError) {
  return Run(&TSquashApi::ExtractFile, AArchive, ATargetDir, AError);
}

} // namespace quil::repokeeper
