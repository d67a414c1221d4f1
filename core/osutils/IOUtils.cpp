/*
 * Copies, renames, replaces and deletes files and folders, now or at the next restart. Paths are
 * stripped of their long-path prefix before they reach the file system. A copy whose target is in
 * the way goes through RenameFileEx, which moves the target to a free name and schedules it for
 * deletion, and then tries again. Folder copies and scheduled folder deletions first list their
 * entries and then work through the lists.
 */
#include "core/osutils/IOUtils.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/FileOps.h"

#include "platform/Posix.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quil {

namespace fs = std::filesystem;

namespace {

// Counts the first name too: the name asked for plus nine longer ones.
constexpr int MaxRenameLevel = 10;

fs::path FsPath(const std::string& APath) {
  return TPathHelper::ToFileSystemPath(APath);
}

// Really opens the file, since a regular file may still deny reading. The type is tested first, so
// that a pipe or device is never opened.
bool IsReadableFile(const fs::path& APath) {
  std::error_code ec;
  return fs::is_regular_file(APath, ec) && std::ifstream(APath, std::ios::binary).is_open();
}

// A link counts as itself, whatever it points to.
bool Exists(const fs::path& APath) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(APath, ec));
}

// Like Exists, does not follow links: a link to a folder is not a folder here.
bool IsFolder(const fs::path& APath) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(APath, ec));
}

} // namespace

// Tries a plain replacing copy first. If that fails and the source can be read, the target "a.dll"
// is renamed to "a.dll$", scheduled for deletion, and the copy is made once more under the free
// name.
bool SafeCopyFile(const std::string& ASource, const std::string& ATarget) {
  if (ASource.empty() || ATarget.empty())
    return false;
  const fs::path source = FsPath(ASource), target = FsPath(ATarget);
  if (platform::CopyFileReplacing(source, target))
    return true;
  // Only a target that stands in the way is moved aside; a source that cannot be read would
  // cost the target for nothing.
  if (!IsReadableFile(source)) {
    UlvexLogger()->LogError("Failed to copy " + ASource + " to " + ATarget);
    return false;
  }
  if (!RenameFileEx(ATarget, ATarget + "$", true))
    return false;
  bool copied = platform::CopyFileReplacing(source, target);
  if (!copied)
    UlvexLogger()->LogError("Failed to copy " + ASource + " to " + ATarget);
  return copied;
}

// Goes on after a failed file, so the result is false while the other files are still copied. Only
// regular files are listed, so empty folders do not appear in the target.
bool SafeCopyDirectory(const std::string& ASource, const std::string& ATarget) {
  const fs::path source = FsPath(ASource), target = FsPath(ATarget);
  std::vector<fs::path> files;
  std::error_code ec;
  // Listed first, so that a target inside the source never feeds the copy.
  for (fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec))
      files.push_back(it->path());
  }
  if (ec)
    return false;
  bool all = true;
  for (const auto& file : files) {
    // With source /a and target /t, the file /a/b/c.txt goes to /t/b/c.txt.
    fs::path destination = target / file.lexically_relative(source);
    std::error_code dirError;
    // The error is not looked at here; a folder that could not be made shows up as a failed copy
    // below.
    fs::create_directories(destination.parent_path(), dirError);
    if (!SafeCopyFile(file.string(), destination.string()))
      all = false;
  }
  return all;
}

// Any failed rename, not just a taken name, leads to the next attempt. A rename that worked counts
// as success even when the deletion could not be scheduled; that only logs a warning.
bool RenameFileEx(const std::string& AOldName, const std::string& ANewName, bool ADeleteAtRestart) {
  std::string attempt = ANewName;
  for (int level = 1;; ++level) {
    if (platform::RenameNoReplace(FsPath(AOldName), FsPath(attempt))) {
      if (ADeleteAtRestart && !TFileHelper::DeleteOnReboot(attempt))
        UlvexLogger()->LogWarning("Could not schedule %s for deletion at restart", attempt);
      return true;
    }
    if (level < MaxRenameLevel) {
      UlvexLogger()->LogWarning("Failed to delete and to rename file %s to %s at level %d", AOldName, attempt, level);
      attempt += "$";
      continue;
    }
    // Saved before the logging calls, which could change errno.
    SetLastErrorFromErrno(errno);
    auto log = UlvexLogger();
    log->LogLastError("Failed to rename " + AOldName + " to " + attempt, true);
    log->LogError("Maximum defined recursion level reached: %d", level);
    return false;
  }
}

bool ReplaceFile(const std::string& AFileName, const std::string& ANewFileName) {
  const fs::path file = FsPath(AFileName), newFile = FsPath(ANewFileName);
  // Checked first, so that a missing new file never causes the old one to be moved aside.
  if (!Exists(newFile))
    return false;
  if (platform::MoveFileReplacing(newFile, file))
    return true;
  // The name is held by something a file cannot replace: move that aside first.
  if (Exists(file) && !RenameFileEx(AFileName, AFileName + ".old", true))
    return false;
  return platform::MoveFileReplacing(newFile, file);
}

void ShowFileInExplorer(const std::string& AFileName) {
  fs::path parent = FsPath(AFileName).parent_path();
  std::error_code ec;
  // A bare file name has no parent part, so the current folder is opened.
  std::string folder = parent.empty() ? fs::current_path(ec).string() : parent.string();
  platform::StartProcess({"xdg-open", folder}).Detach();
}

int DeleteDirectory(const std::string& AFolder, bool /*AToRecycleBin*/) {
  // There is no recycle bin for the agent's account; the folder is deleted.
  return platform::RemoveTree(FsPath(AFolder));
}

std::string GetWindowsTempPath() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec || temp.empty())
    return {};
  std::string text = temp.string();
  if (text.back() != '/')
    text += '/';
  return text;
}

std::string GetWindowsTempFile() {
  std::string name = GetWindowsTempPath();
  if (name.empty())
    throw EInOutError(SysErrorMessage(ERROR_PATH_NOT_FOUND));
  name += "tmpXXXXXX.tmp";
  // The 4 is the length of ".tmp", the ending that follows the six X characters.
  if (!platform::CreateUniqueFile(name, 4))
    throw EInOutError(SysErrorMessage(WindowsErrorFromErrno(errno)));
  return name;
}

bool GetSystemDirectory(std::string& APath) {
  std::string path = platform::SystemDirectory();
  if (path.empty())
    return false;
  APath = path;
  return true;
}

// The empty second path asks for deletion; MoveOnReboot passes a destination there instead.
bool TFileHelper::DeleteOnReboot(const std::string& AFileName) {
  return platform::ScheduleFileOperation(FsPath(AFileName), {});
}

// Reports no failure to the caller. Without ARecursive only an empty folder goes, because
// fs::remove refuses one with content.
void TDirectoryHelper::Delete(const TLongPath& APath, bool ARecursive) {
  const fs::path native = FsPath(APath.FValue);
  std::error_code ec;
  if (ARecursive)
    (void)platform::RemoveTree(native); // what it leaves is tried once more below
  else if (IsFolder(native))
    fs::remove(native, ec);
  if (IsFolder(native))
    fs::remove(native, ec);
}

// For a folder holding a.txt and sub/b.txt the order is a.txt, sub/b.txt, sub, then the folder. It
// stops at the first failure, and entries scheduled before that are not taken back.
bool TDirectoryHelper::DeleteOnReboot(const std::string& ADirectoryName) {
  const fs::path folder = FsPath(ADirectoryName);
  std::vector<fs::path> files, folders;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A link to a folder is handled as a file, so the content of the folder it points to is not
    // scheduled.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      folders.push_back(it->path());
    else
      files.push_back(it->path());
  }
  if (ec)
    return false;
  for (const auto& file : files)
    if (!TFileHelper::DeleteOnReboot(file.string()))
      return false;
  for (const auto& sub : folders)
    if (!DeleteOnReboot(sub.string()))
      return false;
  return platform::ScheduleFileOperation(folder, {});
}

bool TDirectoryHelper::MoveOnReboot(const std::string& ASourceDirName, const std::string& ADestDirName) {
  return platform::ScheduleFileOperation(FsPath(ASourceDirName), FsPath(ADestDirName));
}

} // namespace quil
