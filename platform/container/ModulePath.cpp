/*
 * Maps an address to its loaded file through dladdr, turning each failure into an empty string.
 */
#include "platform/container/ModulePath.h"

#include <dlfcn.h>

namespace quil::platform {

std::string ModulePathOfAddress(const void* AAddress) {
  Dl_info LInfo{};
  if (AAddress == nullptr || ::dladdr(AAddress, &LInfo) == 0 || LInfo.dli_fname == nullptr)
    return {};
  return LInfo.dli_fname;
}

} // namespace quil::platform
