/*
 * Deletes directory trees, either whole or around a blacklist, and appends refused paths and other
 * exceptions to a log file of its own. Both delete functions first pass the path through the same
 * guard, strip trailing slashes and examine the path itself without following a link. The
 * whole-tree variant turns exceptions into false, while the blacklist variant lists the tree
 * first, deletes afterwards and rethrows. The log file's override path is shared state under its
 * own lock.
 */
#include "agentruntime/host/SecureDelete.h"

#include "core/logging/UlvexLogger.h"
#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/TextCompare.h"

#include "platform/Posix.h"
#include "platform/rtl/WindowsErrors.h"

#include <algorithm>
#include <fmt/format.h>
#include <mutex>
#include <vector>

namespace quil {

namespace fs = std::filesystem;

namespace {

std::mutex LogFileLock;
// While this is empty the default file in the program's folder is used, so setting an empty path
// restores the default.
fs::path LogFileOverride; // guarded by LogFileLock

// Raises the guard's message for a path that must not be deleted from.
void CheckPath(const std::string& APath, const char* AOperation) {
  if (APath.empty())
    throw ESecureDeleteError(fmt::format("{} called with empty parameter", AOperation));
  if (APath.front() != '/')
    throw ESecureDeleteError(fmt::format("{} is called with a relative path", AOperation));
  // Normalising catches disguised roots: "/tmp/.." passes the first two checks but reduces to "/".
  if (fs::path(APath).lexically_normal() == "/")
    throw ESecureDeleteError(fmt::format("{} is called with the filesystem root", AOperation));
}

// Without trailing separators, so that a link named with one is still examined as a link.
std::string WithoutTrailingSlash(std::string APath) {
  // The size test keeps "/" itself from becoming empty; "/data//" becomes "/data".
  while (APath.size() > 1 && APath.back() == '/')
    APath.pop_back();
  return APath;
}

std::string ErrorText(const std::error_code& AError) {
  // The value is an errno, so it is translated to a Windows error number before the text is looked
  // up.
  return SysErrorMessage(WindowsErrorFromErrno(AError.value()));
}

// The link itself is examined, never what it points to.
fs::file_status LinkStatus(const std::string& APath, std::error_code& AError) {
  fs::file_status status = fs::symlink_status(APath, AError);
  // A missing path is an answer, not a failure; with its error cleared, callers can read any error
  // left as a failed examination.
  if (status.type() == fs::file_type::not_found)
    AError.clear();
  return status;
}

} // namespace

fs::path SecureDeleteLogFile() {
  std::lock_guard lock(LogFileLock);
  return LogFileOverride.empty() ? platform::ProgramDir() / kSecureDeleteLogFileName : LogFileOverride;
}

void SetSecureDeleteLogFile(fs::path AFileName) {
  std::lock_guard lock(LogFileLock);
  LogFileOverride = std::move(AFileName);
}

void WriteSecureDeleteLog(const std::string& AMessage, const std::string& APath) {
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(Now(), year, month, day, hour, minute, second, ms);
  // Hour 9 is written as "09"; the milliseconds are decoded but left out of the line.
  const std::string line = fmt::format("[{:02}.{:02}.{:04} {:02}:{:02}:{:02}]{} - \"{}\"\n", day, month, year, hour,
                                       minute, second, AMessage, APath);
  const fs::path file = SecureDeleteLogFile();
  // One appending write per line: lines of concurrent writers never mix, and nothing that was
  // in the log is rewritten.
  if (!platform::AppendToFile(file, line))
    UlvexLogger()->LogError("Could not save SecureDelete.log!");
}

bool SecureDeleteDir(const std::string& ADirectory, bool /*AUnused*/) {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod("SecureDeleteDir");
  try {
    CheckPath(ADirectory, "SecureDeleteDir");
    const std::string path = WithoutTrailingSlash(ADirectory);
    std::error_code ec;
    if (LinkStatus(path, ec).type() == fs::file_type::not_found) {
      log->LogMessage("Directory does NOT exist, so no need to delete it!");
      return true;
    }
    // remove_all removes a link as itself and never walks into one.
    fs::remove_all(path, ec);
    if (ec) {
      log->LogWarning("Could not delete directory \"" + ADirectory +
                      "\". Last error from windows is: " + ErrorText(ec));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // Exceptions, such as those of the guard, reach the failure log; an error code from remove_all
    // above goes only to the general log.
    WriteSecureDeleteLog(e.what(), ADirectory);
    log->LogException(e, "SecureDeleteDir");
    return false;
  }
}

void SecureDeleteDirBlacklist(const std::string& ADirectory, const TStringList* ABlacklist) {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod("SecureDeleteDirBlacklist");
  try {
    CheckPath(ADirectory, "SecureDeleteDirBlacklist");
    const std::string path = WithoutTrailingSlash(ADirectory);
    std::error_code ec;
    const fs::file_status status = LinkStatus(path, ec);
    if (status.type() == fs::file_type::not_found)
      return;
    if (ec)
      throw ESecureDeleteError(fmt::format("SecureDeleteDirBlacklist cannot examine the path: {}", ErrorText(ec)));
    // A link to a directory is refused here as well, because its own status is that of a link.
    if (status.type() != fs::file_type::directory)
      throw ESecureDeleteError("SecureDeleteDirBlacklist is called with a path that is no directory");

    std::vector<std::string> blacklist;
    if (ABlacklist != nullptr)
      for (const std::string& entry : *ABlacklist) {
        // The caller's list stays unchanged: a copy gets forward slashes, the form in which the
        // walk below builds its relative paths.
        std::string item = entry;
        std::replace(item.begin(), item.end(), '\\', '/');
        blacklist.push_back(std::move(item));
      }
    // The whole relative path must match: "Logs/" keeps the top-level folder only, and a nested
    // one needs an entry such as "Data/Logs/".
    auto protectedFolder = [&](const std::string& ARelative) {
      return std::any_of(blacklist.begin(), blacklist.end(),
                         [&](const std::string& AItem) { return SameText(AItem, ARelative); });
    };
    auto protectedFile = [&](const std::string& ARelative) {
      return std::any_of(blacklist.begin(), blacklist.end(),
                         [&](const std::string& AItem) { return MatchesFileMask(ARelative, AItem); });
    };

    const fs::path base(path);
    // The walk only collects names; deleting starts after it ends, so the iterator never runs over
    // a tree that is being changed by this function.
    std::vector<std::string> files;
    std::vector<std::string> folders;
    fs::recursive_directory_iterator walk(base, fs::directory_options::none);
    for (auto it = walk; it != fs::recursive_directory_iterator(); ++it) {
      const std::string relative = it->path().lexically_relative(base).generic_string();
      // An entry whose name is only blanks goes into neither list, so it stays, and so does the
      // folder that holds it.
      if (Trim(it->path().filename().string()).empty())
        continue;
      // Judged by the entry itself: a link to a folder is a file here, never walked.
      if (it->is_directory() && !it->is_symlink()) {
        if (protectedFolder(relative + "/")) {
          // Without this the walk would still descend and list the files of the protected folder
          // for deletion.
          it.disable_recursion_pending();
          continue;
        }
        folders.push_back(relative + "/");
      } else if (!protectedFile(relative)) {
        files.push_back(relative);
      }
    }

    for (const std::string& file : files) {
      std::error_code ec;
      // A file that has vanished since the walk gives false without an error and is passed over; a
      // real failure is logged and the loop goes on.
      if (!fs::remove(base / file, ec) && ec)
        log->LogWarning("Could not delete file \"" + (base / file).string() + "\": " + ErrorText(ec));
    }
    // Inner folders sort after their parents: walking backwards empties them first.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& A, const std::string& B) { return CompareText(A, B) < 0; });
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      std::error_code ec;
      const fs::path folder = base / *it;
      // A folder that still holds a protected or undeletable entry is not empty and stays, which
      // in turn keeps its parents.
      if (fs::is_empty(folder, ec) && !ec)
        fs::remove(folder, ec);
    }
  } catch (const std::exception& e) {
    WriteSecureDeleteLog(e.what(), ADirectory);
    throw;
  }
}

} // namespace quil
