/*
 * Finds the file name of the module behind a code address and puts it in lower case. The running
 * program's name is built once and shared, while other modules' names are worked out in the
 * caller's buffer at each call.
 */
#include "core/logging/ModuleName.h"

#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/TextCompare.h"

#include <cerrno>

namespace quil {

namespace {

std::string_view BaseName(std::string_view APath) {
  size_t slash = APath.find_last_of('/');
  return slash == std::string_view::npos ? APath : APath.substr(slash + 1);
}

} // namespace

const std::string& ProgramFileNameLower() {
  // Built on the first call only, so the returned reference stays valid afterwards.
  static const std::string name = LowerCase(platform::ProgramPath().filename().string());
  return name;
}

std::string_view ModuleFileNameLower(const void* AAddress, char (&ABuffer)[kModuleNameCapacity]) noexcept {
  std::string_view path;
  platform::TLoadedModule module;
  if (platform::FindLoadedModule(AAddress, module)) {
    if (module.IsProgram) {
      const int savedErrno = errno;
      const std::string& program = ProgramFileNameLower();
      // Building the program's name on first use may change errno.
      errno = savedErrno;
      size_t n = std::min(program.size(), kModuleNameCapacity);
      program.copy(ABuffer, n);
      return std::string_view(ABuffer, n);
    }
    path = module.FileName;
  }
  // Without a module the path is empty, and so is the result.
  std::string_view base = BaseName(path);
  size_t n = std::min(base.size(), kModuleNameCapacity);
  for (size_t i = 0; i < n; ++i)
    ABuffer[i] = AsciiLower(base[i]);
  return std::string_view(ABuffer, n);
}

std::string ModuleFileNameLower(const void* AAddress) {
  char buffer[kModuleNameCapacity];
  // The copy is needed because the view points into the local buffer.
  return std::string(ModuleFileNameLower(AAddress, buffer));
}

} // namespace quil
