#include "service/preloader/LibraryPreloader.h"

#include "agentruntime/plugins/UlvexPlugins.h"
#include "core/logging/UlvexLogger.h"
#include "platform/container/ModuleLibrary.h"
#include "platform/container/ModuleRegistration.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/PathTranslation.h"
#include "platform/windows/Security.h"

#include <algorithm>

namespace quil {

namespace {

bool MatchesMask(const std::string& AMask, const std::filesystem::path& AFile) {
  return MatchesFileMask(AFile.filename().string(), AMask);
}

} // namespace

TLibraryPreloader::TLibraryPreloader(std::filesystem::path ABaseDir, std::function<void()> ACallback)
    : FBaseDir(std::move(ABaseDir)), FCallback(std::move(ACallback)), FContainer(&GlobalContainer()) {
  if (platform::EffectiveUserId() == 0)
    FTrustedOwner = 0;
}

void TLibraryPreloader::AddDirectory(const std::string& ARelDir, const std::string& AExtensionFilter,
                                     TSearchOption AOption) {
  FDirectories.push_back({ARelDir, AExtensionFilter, AOption});
}

void TLibraryPreloader::PreloadDirectories() {
  auto LLog = UlvexLogger();
  auto LTrace = LLog->TrackMethod(this, "PreloadDirectories");
  LLog->LogValue("BasePath", FBaseDir.string());
  for (const TLibraryDirectory& LDirectory : FDirectories)
    PreloadDirectory(LDirectory);
}

void TLibraryPreloader::PreloadDirectory(const TLibraryDirectory& ADirectory) {
  auto LLog = UlvexLogger();
  auto LTrace = LLog->TrackMethod(this, "PreloadDirectory");
  const std::filesystem::path LFolder =
      ADirectory.RelDir.empty() ? FBaseDir : platform::ToAgentPath(ADirectory.RelDir, FBaseDir);
  LLog->LogValue("LibraryDirectory", LFolder.string());
  std::error_code LError;
  if (!std::filesystem::is_directory(LFolder, LError)) {
    LLog->LogWarning("Directory does not exist");
    return;
  }
  const std::string LMask = platform::ToLinuxPath(ADirectory.ExtensionFilter);

  std::vector<std::filesystem::path> LFiles;
  auto Consider = [&](const std::filesystem::directory_entry& AEntry) {
    std::error_code LTypeError;
    if (AEntry.is_regular_file(LTypeError) && MatchesMask(LMask, AEntry.path()))
      LFiles.push_back(AEntry.path());
  };
  // A folder that cannot be read is skipped like a missing one; links to folders are not
  // followed, so a loop of links cannot hold the start.
  if (ADirectory.Option == TSearchOption::soAllDirectories) {
    for (std::filesystem::recursive_directory_iterator
             LIt(LFolder, std::filesystem::directory_options::skip_permission_denied, LError),
         LEnd;
         !LError && LIt != LEnd; LIt.increment(LError))
      Consider(*LIt);
  } else {
    for (std::filesystem::directory_iterator LIt(LFolder, LError), LEnd; !LError && LIt != LEnd;
         LIt.increment(LError))
      Consider(*LIt);
  }
  if (LError)
    LLog->LogWarning("Directory could not be read completely: %s", LError.message());
  std::sort(LFiles.begin(), LFiles.end());
  for (const auto& LFile : LFiles)
    PreloadLibrary(LFile);
}

void TLibraryPreloader::PreloadLibrary(const std::filesystem::path& AFileName) {
  auto LLog = UlvexLogger();
  try {
    LLog->LogValue("Library", AFileName.string());
    if (FCallback)
      FCallback();
    if (FTrustedOwner) {
      const std::string LReason = CheckPluginFileTrust(AFileName, *FTrustedOwner);
      if (!LReason.empty()) {
        LLog->LogError("Refusing library: %s", LReason);
        return;
      }
    }
    std::string LLoadError;
    void* LHandle = platform::LoadModuleForProcessLife(AFileName, LLoadError);
    if (LHandle == nullptr) {
      LLog->LogError("Loading of library failed: %s", LLoadError);
      return;
    }
    auto LRegister =
        reinterpret_cast<TQuilRegisterModuleProc>(platform::ModuleExport(LHandle, QuilRegisterModuleExport));
    if (LRegister == nullptr)
      return; // a library without services of its own
    if (const char* LFailure = LRegister(FContainer); LFailure != nullptr)
      LLog->LogError("Registration of library \"%s\" failed: %s", AFileName.string(), std::string(LFailure));
  } catch (const std::exception& E) {
    LLog->LogException(E, "Error while loading library");
  }
}

void AddAgentLibraryDirectories(ILibraryPreloader& APreloader) {
  struct TEntry {
    const char* RelDir;
    const char* Mask;
  };
  static constexpr TEntry kWithSubfolders[] = {
      {"Plugins\\CommPlugins", "*.ccp"}, {"Plugins\\RepoLinkPlugins", "*.dll"}, {"Plugins\\Managers", "*.mgp"},
      {"Plugins\\Receivers", "*.rcp"},   {"Plugins\\Scanners", "*.scp"},        {"Plugins\\Scanners", "*.dll"},
      {"Plugins\\Services", "*.svp"},    {"Plugins\\Sys", "*.dll"},             {"JobServices", "*.dll"},
      {"VantriCommands", "*.sco"},       {"VantriConditions", "*.sco"},
  };
  APreloader.AddDirectory("", "*.dll", TSearchOption::soTopDirectoryOnly);
  for (const TEntry& LEntry : kWithSubfolders)
    APreloader.AddDirectory(LEntry.RelDir, LEntry.Mask, TSearchOption::soAllDirectories);
}

} // namespace quil
