#include "launcher/LauncherProcesses.h"

#include "agentruntime/host/SecureDelete.h"
#include "core/logging/UlvexLogger.h"
#include "platform/Posix.h"
#include "platform/rtl/Guid.h"
#include "platform/windows/Security.h"

#include <cerrno>
#include <cstring>

namespace quil::launcher {

using namespace quil::platform;
namespace fs = std::filesystem;

namespace {

bool IsRootOwnedAndClosed(const fs::path& APath) {
  const auto writers = FileWriters(APath);
  return writers && writers->Owner == 0 && !writers->GroupOrOthersMayWrite;
}

} // namespace

bool IsTrustedProgram(const fs::path& AProgram) {
  std::error_code error;
  const fs::path folder = AProgram.parent_path().empty() ? fs::path(".") : AProgram.parent_path();
  if (!fs::is_regular_file(AProgram, error)) {
    UlvexLogger()->LogError("\"%s\" is no file and is not used", AProgram.string());
    return false;
  }
  if (!IsRootOwnedAndClosed(AProgram) || !IsRootOwnedAndClosed(folder)) {
    UlvexLogger()->LogError("\"%s\" is not used: it or its folder is not owned by root or may be changed by others",
                            AProgram.string());
    return false;
  }
  return true;
}

std::optional<int> RunAndWait(const std::vector<std::string>& AArgs, std::chrono::milliseconds ATimeout) {
  const auto log = UlvexLogger();
  TChildProcess child = StartProcess(AArgs);
  if (!child.Started()) {
    log->LogError("Failed to start process \"%s\": %s", AArgs.empty() ? std::string() : AArgs[0],
                  std::string(std::strerror(errno)));
    return std::nullopt;
  }
  if (const auto code = child.WaitFor(ATimeout))
    return code;
  log->LogWarning("Terminating %s", AArgs[0]);
  if (!child.Terminate(true))
    log->LogError("TerminateProcess failed.");
  child.Wait();
  return std::nullopt;
}

fs::path MakePrivateSetupFolder(const fs::path& AParent) {
  const auto log = UlvexLogger();
  const fs::path above = AParent.parent_path();
  std::error_code error;
  const auto writers = FileWriters(above);
  const fs::file_status status = fs::status(above, error);
  // Only the owner of a folder, or anyone in one open to others without the sticky bit, could
  // swap the parent for a folder of their own.
  if (!writers || !(writers->Owner == 0 || writers->Owner == EffectiveUserId()) ||
      (writers->GroupOrOthersMayWrite && (status.permissions() & fs::perms::sticky_bit) == fs::perms::none)) {
    log->LogWarning("Could not force directory \"%s\": its folder may be changed by others", AParent.string());
    return {};
  }
  if (!EnsurePrivateFolder(AParent, true)) {
    log->LogWarning("Could not force directory \"%s\": it is no private folder of this user", AParent.string());
    return {};
  }
  for (const auto& entry : fs::directory_iterator(AParent, error))
    if (!SecureDeleteDir(entry.path().string()))
      log->LogWarning("TempDir \"%s\" could not be deleted", entry.path().string());
  // Nobody else may create names in the private parent, so a fresh name is ours alone.
  const fs::path folder = AParent / ("Client." + NewGuidString());
  if (!fs::create_directory(folder, error)) {
    log->LogWarning("Could not force directory \"%s\": %s", folder.string(), error.message());
    return {};
  }
  fs::permissions(folder, fs::perms::owner_all, error);
  return folder;
}

} // namespace quil::launcher
