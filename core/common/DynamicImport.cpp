/*
 * Translates the library name, loads the library and looks the routine up, then hands library and
 * routine to the caller as one shared object.
 */
#include "core/common/DynamicImport.h"

#include "core/logging/UlvexLogger.h"
#include "platform/windows/PathTranslation.h"

namespace quil {

bool DllImport(std::string_view ALibraryName, const std::string& ARoutineName, std::shared_ptr<TImport>& AImport) {
  AImport.reset();
  TDynamicLibrary moduleHandle;
  const std::string path = platform::ToLinuxPath(ALibraryName);
  if (!moduleHandle.Load(path)) {
    UlvexLogger()->LogWarning("Library %s could not be loaded: %s", path, moduleHandle.ErrorText());
    return false;
  }
  void* routine = moduleHandle.GetProcAddress(ARoutineName);
  if (!routine) {
    UlvexLogger()->LogWarning("Routine %s not found in %s", ARoutineName, path);
    return false; // moduleHandle releases the library
  }
  // The import takes the library over by move, so leaving this function does not unload it.
  AImport = std::make_shared<TImport>(std::move(moduleHandle), routine);
  return true;
}

} // namespace quil
