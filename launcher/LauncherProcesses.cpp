#include "launcher/LauncherProcesses.h"

#include "agentruntime/system/SecureDelete.h"
#include "core/logging/UlvexLogger.h"
#include "platform/Posix.h"
#include "platform/windows/ServiceControl.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quil::launcher {

using namespace quil::platform;

namespace {

bool IsRootOwnedAndClosed(const struct stat& AStat) {
  return AStat.st_uid == 0 && (AStat.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool IsTrustedProgram(const std::filesystem::path& AProgram) {
  struct stat file {};
  struct stat folder {};
  const std::filesystem::path parent = AProgram.parent_path().empty() ? "." : AProgram.parent_path();
  if (::stat(AProgram.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || ::stat(parent.c_str(), &folder) != 0) {
    UlvexLogger()->LogError("\"%s\" cannot be examined and is not used: %s", AProgram.string(),
                            std::string(std::strerror(errno)));
    return false;
  }
  if (!IsRootOwnedAndClosed(file) || !IsRootOwnedAndClosed(folder)) {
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
  // Not yet waited for, so the number still names our child.
  TFileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, child.Pid(), 0)));
  if (process && !WaitForProcessEnd(process, ATimeout)) {
    log->LogWarning("Terminating %s", AArgs[0]);
    if (!child.Terminate(true))
      log->LogError("TerminateProcess failed.");
    child.Wait();
    return std::nullopt;
  }
  return child.Wait();
}

std::filesystem::path MakePrivateSetupFolder(const std::filesystem::path& AParent) {
  const auto log = UlvexLogger();
  struct stat above {};
  const std::filesystem::path grand = AParent.parent_path();
  // Only the owner of a folder, or anyone in one open to all without the sticky bit, could
  // swap the parent for a folder of their own.
  if (::stat(grand.c_str(), &above) != 0 ||
      !(above.st_uid == 0 || above.st_uid == ::geteuid()) ||
      ((above.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (above.st_mode & S_ISVTX) == 0)) {
    log->LogWarning("Could not force directory \"%s\": its folder may be changed by others", AParent.string());
    return {};
  }
  if (!EnsurePrivateFolder(AParent, true)) {
    log->LogWarning("Could not force directory \"%s\": it is no private folder of this user", AParent.string());
    return {};
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(AParent, error))
    if (!SecureDeleteDir(entry.path().string()))
      log->LogWarning("TempDir \"%s\" could not be deleted", entry.path().string());
  std::string name = (AParent / "Client.XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    log->LogWarning("Could not force directory \"%s\": %s", name, std::string(std::strerror(errno)));
    return {};
  }
  return name;
}

} // namespace quil::launcher
