#include "core/logging/ModuleName.h"

#include "platform/PlatformPaths.h"
#include "platform/rtl/TextCompare.h"

#include <cerrno>
#include <dlfcn.h>
#include <link.h>

namespace quil {

namespace {

std::string_view BaseName(std::string_view APath) {
  size_t slash = APath.find_last_of('/');
  return slash == std::string_view::npos ? APath : APath.substr(slash + 1);
}

} // namespace

const std::string& ProgramFileNameLower() {
  static const std::string name = LowerCase(platform::ProgramPath().filename().string());
  return name;
}

std::string_view ModuleFileNameLower(const void* AAddress,
                                     char (&ABuffer)[kModuleNameCapacity]) noexcept {
  const int savedErrno = errno;
  std::string_view path;
  // The lock-free lookup of the loader; it knows every mapped object, the program included.
  dl_find_object found{};
  if (_dl_find_object(const_cast<void*>(AAddress), &found) == 0 && found.dlfo_link_map != nullptr) {
    const char* name = found.dlfo_link_map->l_name;
    path = (name != nullptr && *name != '\0') ? std::string_view(name) : std::string_view();
    if (path.empty() && found.dlfo_link_map->l_prev == nullptr) {
      const std::string& program = ProgramFileNameLower();
      size_t n = std::min(program.size(), kModuleNameCapacity);
      program.copy(ABuffer, n);
      errno = savedErrno;
      return std::string_view(ABuffer, n);
    }
  }
  if (path.empty()) {
    Dl_info info{};
    if (::dladdr(AAddress, &info) != 0 && info.dli_fname != nullptr)
      path = info.dli_fname;
  }
  errno = savedErrno;
  std::string_view base = BaseName(path);
  size_t n = std::min(base.size(), kModuleNameCapacity);
  for (size_t i = 0; i < n; ++i)
    ABuffer[i] = AsciiLower(base[i]);
  return std::string_view(ABuffer, n);
}

std::string ModuleFileNameLower(const void* AAddress) {
  char buffer[kModuleNameCapacity];
  return std::string(ModuleFileNameLower(AAddress, buffer));
}

} // namespace quil
