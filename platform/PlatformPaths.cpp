/*
 * Resolves the platform's folders from environment variables with fixed defaults, and the
 * program's own path from /proc, afresh on each call.
 */
#include "platform/PlatformPaths.h"

#include <cstdlib>

namespace quil::platform {

namespace {

std::filesystem::path FromEnv(const char* AName, const char* ADefault) {
  const char* value = std::getenv(AName);
  return (value != nullptr && *value != '\0') ? value : ADefault;
}

} // namespace

std::filesystem::path RunDir() {
  return FromEnv("QUIL_RUN", "/run/quil");
}

std::filesystem::path DataDir() {
  return FromEnv("QUIL_DATA", "/var/lib/quil");
}

std::filesystem::path RegistryPath() {
  const char* value = std::getenv("QUIL_REGISTRY");
  if (value != nullptr && *value != '\0')
    return value;
  // Follows QUIL_DATA: with that at /tmp/q and QUIL_REGISTRY unset or empty, the answer is
  // /tmp/q/registry.db.
  return DataDir() / "registry.db";
}

std::filesystem::path ProgramPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // On failure the path is empty, and so is ProgramDir's answer.
  return ec ? std::filesystem::path{} : path;
}

std::filesystem::path ProgramDir() {
  return ProgramPath().parent_path();
}

} // namespace quil::platform
