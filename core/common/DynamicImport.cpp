#include "core/common/DynamicImport.h"

#include "core/logging/UlvexLogger.h"
#include "platform/windows/PathTranslation.h"

namespace quil {

bool DllImport(std::string_view ALibraryName, const std::string& ARoutineName, std::shared_ptr<TImport>& AImport) {
  AImport.reset();
  TDynamicLibrary LModule;
  const std::string LPath = platform::ToLinuxPath(ALibraryName);
  if (!LModule.Load(LPath)) {
    UlvexLogger()->LogWarning("Library %s could not be loaded: %s", LPath, LModule.ErrorText());
    return false;
  }
  void* LRoutine = LModule.GetProcAddress(ARoutineName);
  if (!LRoutine) {
    UlvexLogger()->LogWarning("Routine %s not found in %s", ARoutineName, LPath);
    return false;  // LModule releases the library
  }
  AImport = std::make_shared<TImport>(std::move(LModule), LRoutine);
  return true;
}

} // namespace quil
