/*
 * Loads plugin libraries from a list of folders below a base directory and lets each one register
 * its services in a container. AddDirectory only records a folder, a mask and a search depth;
 * PreloadDirectories later walks that list in the order it was filled, so folders have to be added
 * first. Within one entry the matching files are sorted, then taken one by one through the
 * callback, the ownership check, loading and registration. A library that fails is logged and the
 * next one follows.
 */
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
  // PreloadLibrary checks a file's owner only while this value is set; running as root sets it to
  // root's own user ID, 0.
  if (platform::EffectiveUserId() == 0)
    FTrustedOwner = 0;
}

// Duplicates are not filtered: a folder added with two masks is walked once for each.
void TLibraryPreloader::AddDirectory(const std::string& ARelDir, const std::string& AExtensionFilter,
                                     TSearchOption AOption) {
  FDirectories.push_back({ARelDir, AExtensionFilter, AOption});
}

void TLibraryPreloader::PreloadDirectories() {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod(this, "PreloadDirectories");
  log->LogValue("BasePath", FBaseDir.string());
  for (const TLibraryDirectory& directory : FDirectories)
    PreloadDirectory(directory);
}

void TLibraryPreloader::PreloadDirectory(const TLibraryDirectory& ADirectory) {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod(this, "PreloadDirectory");
  const std::filesystem::path folder =
      ADirectory.RelDir.empty() ? FBaseDir : platform::ToAgentPath(ADirectory.RelDir, FBaseDir);
  log->LogValue("LibraryDirectory", folder.string());
  std::error_code error;
  // The overload with an error code returns false instead of throwing, so a path whose type cannot
  // be read also ends here.
  if (!std::filesystem::is_directory(folder, error)) {
    // The optional folders of a plain install are missing: no warning.
    log->LogMessage("Directory does not exist");
    return;
  }
  const std::string mask = platform::ToLinuxPath(ADirectory.ExtensionFilter);

  std::vector<std::filesystem::path> files;
  // Uses its own error code, so an entry whose type cannot be read is skipped without ending the
  // walk through the outer one. A link to a regular file counts as a file.
  auto Consider = [&](const std::filesystem::directory_entry& AEntry) {
    std::error_code typeError;
    if (AEntry.is_regular_file(typeError) && MatchesMask(mask, AEntry.path()))
      files.push_back(AEntry.path());
  };
  // A folder that cannot be read is skipped like a missing one; links to folders are not
  // followed, so a loop of links cannot hold the start.
  if (ADirectory.Option == TSearchOption::soAllDirectories) {
    for (std::filesystem::recursive_directory_iterator
             it(folder, std::filesystem::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error))
      Consider(*it);
  } else {
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      Consider(*it);
  }
  // Files found before the error are still loaded below.
  if (error)
    log->LogWarning("Directory could not be read completely: %s", error.message());
  // Directory iteration has no defined order; sorting makes the load order repeatable. It covers
  // one entry only, so all "*.scp" files of the scanners folder load before its "*.dll" files.
  std::sort(files.begin(), files.end());
  for (const auto& file : files)
    PreloadLibrary(file);
}

void TLibraryPreloader::PreloadLibrary(const std::filesystem::path& AFileName) {
  auto log = UlvexLogger();
  try {
    log->LogValue("Library", AFileName.string());
    // Called before the checks, so it also runs for files that are then refused or fail to load.
    if (FCallback)
      FCallback();
    // Has to precede loading, because a library's initialisers run as soon as it is loaded.
    if (FTrustedOwner) {
      const std::string reason = CheckPluginFileTrust(AFileName, *FTrustedOwner);
      if (!reason.empty()) {
        log->LogError("Refusing library: %s", reason);
        ReportLibraryNotLoaded(AFileName.string(), "Refusing library: " + reason);
        return;
      }
    }
    std::string loadError;
    // The handle is not released on any path here, even when registration fails, since registered
    // services may have their code in the library.
    void* handle = platform::LoadModuleForProcessLife(AFileName, loadError);
    if (handle == nullptr) {
      log->LogError("Loading of library failed: %s", loadError);
      return;
    }
    auto registerProc =
        reinterpret_cast<TQuilRegisterModuleProc>(platform::ModuleExport(handle, QuilRegisterModuleExport));
    if (registerProc == nullptr)
      return; // a library without services of its own
    // A null result means success; otherwise it is the error text, and the library stays loaded.
    if (const char* failure = registerProc(FContainer); failure != nullptr)
      log->LogError("Registration of library \"%s\" failed: %s", AFileName.string(), std::string(failure));
  } catch (const std::exception& e) {
    log->LogException(e, "Error while loading library");
  }
}

void AddAgentLibraryDirectories(ILibraryPreloader& APreloader) {
  struct TEntry {
    const char* RelDir;
    const char* Mask;
  };
  static constexpr TEntry kWithSubfolders[] = {
      {"Plugins\\CommPlugins", "*.ccp"}, {"Plugins\\RepoLinkPlugins", "*.dll"},
      {"Plugins\\Managers", "*.mgp"},    {"Plugins\\Receivers", "*.rcp"},
      {"Plugins\\Scanners", "*.scp"},    {"Plugins\\Scanners", "*.dll"},
      {"Plugins\\Services", "*.svp"},    {"Plugins\\Sys", "*.dll"},
      {"JobServices", "*.dll"},          {"VantriCommands", "*.sco"},
      {"VantriConditions", "*.sco"},
  };
  // The base folder is searched without its subfolders; a recursive search would also pick up DLLs
  // such as those in Plugins\Sys, which have their own entry.
  APreloader.AddDirectory("", "*.dll", TSearchOption::soTopDirectoryOnly);
  for (const TEntry& entry : kWithSubfolders)
    APreloader.AddDirectory(entry.RelDir, entry.Mask, TSearchOption::soAllDirectories);
}

} // namespace quil
