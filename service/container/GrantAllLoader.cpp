#include "service/container/GrantAllLoader.h"

#include "agentruntime/plugins/UlvexPlugins.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/windows/DynamicLibrary.h"
#include "platform/windows/PathTranslation.h"
#include "platform/windows/Security.h"

namespace quil {

void SetAllRightsForEverybody(const std::string& ADirOrFileName, bool AIncludeWritePrivilege,
                              const std::filesystem::path& AAgentDir) {
  auto LLog = UlvexLogger();
  auto LTrace = LLog->TrackMethod("SetAllRightsForEverybody");
  LLog->LogValue("ADirOrFileName", ADirOrFileName);
  LLog->LogValue("AIncludeWritePrivilege", AIncludeWritePrivilege);
  std::error_code LError;
  if (ADirOrFileName.empty() || !std::filesystem::exists(ADirOrFileName, LError)) {
    LLog->LogMessage("Directory or file does not exist");
    return;
  }
  const std::filesystem::path LFileName = platform::ToAgentPath(
      "Plugins\\Sys\\GrantAll.dll", AAgentDir.empty() ? platform::ProgramDir() : AAgentDir);
  if (!std::filesystem::exists(LFileName, LError)) {
    LLog->LogValue("Value of LFilename", LFileName.string());
    LLog->LogWarning("DLL \"GrantAll.dll\" not found");
    return;
  }
  try {
    // Code that runs as root is only taken from files that only root can change.
    if (platform::EffectiveUserId() == 0) {
      const std::string LReason = CheckPluginFileTrust(LFileName, 0);
      if (!LReason.empty()) {
        LLog->LogValue("DLL filename", LFileName.string());
        LLog->LogError("Failed to load library: %s", LReason);
        return;
      }
    }
    TDynamicLibrary LLibrary;
    if (!LLibrary.Load(LFileName)) {
      LLog->LogValue("DLL filename", LFileName.string());
      LLog->LogError("Failed to load library");
      LLog->LogWin32Error(LLibrary.ErrorText(), static_cast<uint32_t>(LLibrary.ErrorCode()), true);
      return;
    }
    auto LProc = LLibrary.GetProc<bool (*)(const char*, bool)>("SetAllRightsForEverybody");
    if (LProc == nullptr) {
      LLog->LogError("Proc \"SetAllRightsForEverybody\" not found");
      LLog->LogWin32Error(LLibrary.ErrorText(), static_cast<uint32_t>(LLibrary.ErrorCode()), true);
      return;
    }
    if (!LProc(ADirOrFileName.c_str(), AIncludeWritePrivilege))
      LLog->LogError("SetAllRightsForEverybody failed");
  } catch (const std::exception& E) {
    LLog->LogException(E, "SetAllRightsForEverybody failed");
  }
}

} // namespace quil
