/*
 * Checks the target and the permission library, loads the library, calls its one function and
 * reports success as a bool. The checks run from cheap to costly, and each failing one logs its
 * reason and returns false before the next. When the process runs as root, the library file must
 * also pass the plug-in trust check before it is loaded, because loading already runs its code.
 */
#include "service/container/GrantAllLoader.h"

#include "agentruntime/plugins/UlvexPlugins.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/windows/DynamicLibrary.h"
#include "platform/windows/PathTranslation.h"
#include "platform/windows/Security.h"

namespace quil {

bool SetAllRightsForEverybody(const std::string& ADirOrFileName, bool AIncludeWritePrivilege,
                              const std::filesystem::path& AAgentDir) {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod("SetAllRightsForEverybody");
  log->LogValue("ADirOrFileName", ADirOrFileName);
  log->LogValue("AIncludeWritePrivilege", AIncludeWritePrivilege);
  // With an error code, exists() answers false for a path that cannot be examined instead of
  // throwing.
  std::error_code error;
  if (ADirOrFileName.empty() || !std::filesystem::exists(ADirOrFileName, error)) {
    log->LogMessage("Directory or file does not exist");
    return false;
  }
  const std::filesystem::path fileName =
      platform::ToAgentPath("Plugins\\Sys\\GrantAll.dll", AAgentDir.empty() ? platform::ProgramDir() : AAgentDir);
  if (!std::filesystem::exists(fileName, error)) {
    log->LogValue("Value of LFilename", fileName.string());
    log->LogWarning("DLL \"GrantAll.dll\" not found");
    return false;
  }
  try {
    // Code that runs as root is only taken from files that only root can change.
    if (platform::EffectiveUserId() == 0) {
      // An empty reason means the file passed; any other text says why it was refused and goes
      // into the log.
      const std::string reason = CheckPluginFileTrust(fileName, 0);
      if (!reason.empty()) {
        log->LogValue("DLL filename", fileName.string());
        log->LogError("Failed to load library: %s", reason);
        return false;
      }
    }
    // The library object is local, so it must stay in scope until proc has returned; the function
    // pointer must not be kept beyond this block.
    TDynamicLibrary library;
    if (!library.Load(fileName)) {
      log->LogValue("DLL filename", fileName.string());
      log->LogError("Failed to load library");
      log->LogWin32Error(library.ErrorText(), static_cast<uint32_t>(library.ErrorCode()), true);
      return false;
    }
    // The signature must match the exported function exactly, since the lookup goes by name and
    // cannot check the types.
    auto proc = library.GetProc<bool (*)(const char*, bool)>("SetAllRightsForEverybody");
    if (proc == nullptr) {
      log->LogError("Proc \"SetAllRightsForEverybody\" not found");
      log->LogWin32Error(library.ErrorText(), static_cast<uint32_t>(library.ErrorCode()), true);
      return false;
    }
    // False from the library is logged and falls through to the common return below.
    if (proc(ADirOrFileName.c_str(), AIncludeWritePrivilege))
      return true;
    log->LogError("SetAllRightsForEverybody failed");
  } catch (const std::exception& e) {
    log->LogException(e, "SetAllRightsForEverybody failed");
  }
  return false;
}

} // namespace quil
