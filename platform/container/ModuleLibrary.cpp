#include "platform/container/ModuleLibrary.h"

#include <dlfcn.h>

namespace quil::platform {

void* LoadModuleForProcessLife(const std::filesystem::path& AFileName, std::string& AError) {
  AError.clear();
  // Local binding: a module's own symbols do not replace those of modules loaded later.
  void* handle = ::dlopen(AFileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    AError = reason != nullptr ? reason : "unknown error";
  }
  return handle;
}

void* ModuleExport(void* AHandle, const char* AName) {
  if (AHandle == nullptr || AName == nullptr)
    return nullptr;
  ::dlerror();
  return ::dlsym(AHandle, AName);
}

} // namespace quil::platform
