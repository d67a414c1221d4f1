/*
 * Runs child programs under a time limit, checks who may change a program file, and makes and
 * removes a private temporary folder. Failures are logged here and reach the caller as false, an
 * empty optional or an empty path. The flag set while making the folder must be handed to its
 * removal, which uses it to decide whether the parent goes too.
 */
#include "launcher/LauncherProcesses.h"

#include "agentruntime/host/SecureDelete.h"
#include "core/logging/UlvexLogger.h"
#include "platform/Posix.h"
#include "platform/windows/Security.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quil::launcher {

using namespace quil::platform;
namespace fs = std::filesystem;

namespace {

// An unreadable owner or mode counts as not closed.
bool IsRootOwnedAndClosed(const fs::path& APath) {
  const auto writers = FileWriters(APath);
  return writers && writers->Owner == 0 && !writers->GroupOrOthersMayWrite;
}

} // namespace

bool IsTrustedProgram(const fs::path& AProgram) {
  std::error_code error;
  // A bare name such as "setup" has an empty parent path, so the current folder is checked. The
  // folder matters because whoever may write to it can replace the file.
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

// Empty means either no start or a timeout; a non-zero exit code is still returned as a value.
std::optional<int> RunAndWait(const std::vector<std::string>& AArgs, std::chrono::milliseconds ATimeout) {
  const auto log = UlvexLogger();
  TChildProcess child = StartProcess(AArgs);
  if (!child.Started()) {
    log->LogError("Failed to start process \"%s\": %s", AArgs.empty() ? std::string() : AArgs[0],
                  platform::ErrnoText(errno));
    return std::nullopt;
  }
  if (const auto code = child.WaitFor(ATimeout))
    return code;
  log->LogWarning("Terminating %s", AArgs[0]);
  if (!child.Terminate(true))
    log->LogError("TerminateProcess failed.");
  // Collects the ended child, which would otherwise stay a zombie.
  child.Wait();
  return std::nullopt;
}

fs::path MakePrivateSetupFolder(const fs::path& AParent, bool& ACreatedParent) {
  const auto log = UlvexLogger();
  ACreatedParent = false;
  std::error_code error;
  // The link itself is examined, so even a dangling one counts as existing and is then refused
  // below as no folder.
  if (!fs::exists(fs::symlink_status(AParent, error))) {
    fs::create_directories(AParent.parent_path(), error);
    ACreatedParent = EnsurePrivateFolder(AParent, true);
  }
  // With root as owner, mode 1777 passes through its sticky bit, while 0777 is refused.
  const auto writers = FileWriters(AParent);
  const fs::file_status status = fs::symlink_status(AParent, error);
  // Only the owner of the folder, or anyone in one open to others without the sticky bit, could
  // swap the new folder for one of their own.
  if (!fs::is_directory(status) || !writers || !(writers->Owner == 0 || writers->Owner == EffectiveUserId()) ||
      (writers->GroupOrOthersMayWrite && (status.permissions() & fs::perms::sticky_bit) == fs::perms::none)) {
    log->LogWarning("Could not force directory \"%s\": it is no folder, or others may change it", AParent.string());
    return {};
  }
  // A fresh name that nobody can have made before, and a folder only this user may enter.
  std::string folder = (AParent / (std::string(kSetupFolderPrefix) + ".XXXXXX")).string();
  // The six X are overwritten in place, so the string then holds the real name.
  if (::mkdtemp(folder.data()) == nullptr) {
    log->LogWarning("Could not force directory \"%s\": %s", folder, platform::ErrnoText(errno));
    return {};
  }
  return folder;
}

void RemoveSetupFolder(const fs::path& AFolder, bool ACreatedParent) {
  const auto log = UlvexLogger();
  if (SecureDeleteDir(AFolder.string()))
    log->LogMessage("TempDir secure deleted");
  else
    log->LogWarning("TempDir \"%s\" could not be deleted", AFolder.string());
  std::error_code error;
  // If anything is left inside, or the check fails, the parent stays.
  if (ACreatedParent && fs::is_empty(AFolder.parent_path(), error))
    fs::remove(AFolder.parent_path(), error);
}

} // namespace quil::launcher
