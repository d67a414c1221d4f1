/*
 * Carries out file operations with POSIX calls and keeps a journal of moves and deletions put off
 * until later. Copies are built in a temporary file and renamed into place; moves use rename and
 * fall back to a copy across file systems. Scheduling appends a record to the journal, and
 * replaying reads the records, runs them and empties the file, both under an exclusive lock. The
 * move and copy functions leave the cause of a failure in errno, whereas RemoveTree turns it into
 * a Windows code.
 */
#include "platform/windows/FileOps.h"

#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/WindowsErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quil::platform {

namespace {

using TFd = TFileDescriptor;

// Removes a name relative to an open folder and recurses with the descriptor of the folder being
// read, not with a path, so a parent renamed or swapped for a link meanwhile does not redirect the
// deletion. Goes on past failures and answers the errno of the first, 0 if there was none.
int RemoveAt(int ADirFd, const char* AName) {
  struct stat st {};
  if (::fstatat(ADirFd, AName, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno;
  if (!S_ISDIR(st.st_mode))
    return ::unlinkat(ADirFd, AName, 0) == 0 ? 0 : errno;
  // O_NOFOLLOW covers a folder that became a link after the check above: the open then fails
  // instead of entering the target.
  TFd fd(::openat(ADirFd, AName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd)
    return errno;
  DIR* dir = ::fdopendir(fd.Get());
  if (dir == nullptr)
    return errno;
  // The folder stream owns it now.
  fd.Release();
  // Names are gathered first, since removing entries while readdir walks the folder leaves it open
  // which ones it still returns.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  int first = 0;
  for (const auto& name : names) {
    int rc = RemoveAt(::dirfd(dir), name.c_str());
    if (rc != 0 && first == 0)
      first = rc;
  }
  ::closedir(dir);
  if (::unlinkat(ADirFd, AName, AT_REMOVEDIR) != 0 && first == 0)
    first = errno;
  return first;
}

// The journal holds pairs of texts, each ended by a zero byte: source, then destination
// (empty for a deletion).
TFd OpenJournal(bool ACreate) {
  auto path = FileOperationJournalPath();
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (ACreate ? O_CREAT | O_APPEND : 0);
  TFd fd(::open(path.c_str(), flags, 0600));
  if (fd.Get() < 0)
    return TFd();
  struct stat st {};
  // Replaying runs with the agent's rights: trust only a journal that no one else could write.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH))) {
    errno = EPERM;
    return TFd();
  }
  // Waits until other holders close the journal; the lock goes with the returned descriptor, so
  // callers keep it for as long as they read or write.
  if (RetryOnInterrupt([&] { return ::flock(fd.Get(), LOCK_EX); }) != 0)
    return TFd();
  return TFd(fd.Release());
}

std::vector<std::pair<std::string, std::string>> ReadJournal(int AFd) {
  std::string content;
  char buffer[65536];
  ::lseek(AFd, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = RetryOnInterrupt([&] { return ::read(AFd, buffer, sizeof(buffer)); });
    if (n <= 0)
      break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<std::string> texts;
  std::size_t start = 0;
  // A text without its closing zero and a source without a partner are dropped. With zeros shown
  // as |, "/a|/b|/c||" gives a move of /a to /b and a deletion of /c.
  for (std::size_t end; (end = content.find('\0', start)) != std::string::npos; start = end + 1)
    texts.push_back(content.substr(start, end - start));
  std::vector<std::pair<std::string, std::string>> result;
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
    result.emplace_back(texts[i], texts[i + 1]);
  return result;
}

} // namespace

bool RenameNoReplace(const std::filesystem::path& AOld, const std::filesystem::path& ANew) {
  if (::renameat2(AT_FDCWD, AOld.c_str(), AT_FDCWD, ANew.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // A file system without the flag: a link does not replace either.
  struct stat st {};
  // Hard links cannot be made to folders, so those go to the check and rename below; other files
  // get the new name first and lose the old one after.
  if (::lstat(AOld.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    if (::link(AOld.c_str(), ANew.c_str()) != 0)
      return false;
    ::unlink(AOld.c_str());
    return true;
  }
  if (::lstat(ANew.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(AOld.c_str(), ANew.c_str()) == 0;
}

bool CopyFileReplacing(const std::filesystem::path& ASource, const std::filesystem::path& ATarget) {
  TFd source(::open(ASource.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (source.Get() < 0 || ::fstat(source.Get(), &st) != 0)
    return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  auto dir = ATarget.parent_path().empty() ? std::filesystem::path(".") : ATarget.parent_path();
  std::string temp = (dir / ("." + ATarget.filename().string() + ".XXXXXX")).string();
  TFd target(::mkostemp(temp.data(), O_CLOEXEC));
  if (target.Get() < 0)
    return false;
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = RetryOnInterrupt([&] { return ::read(source.Get(), buffer, sizeof(buffer)); });
    if (n < 0)
      ok = false;
    if (n <= 0 || !(ok = WriteAll(target.Get(), buffer, static_cast<std::size_t>(n))))
      break;
  }
  // mkostemp creates the file for its owner alone, so the source's mode is set by hand; fsync
  // comes before the rename so that the new name does not come to stand for data not yet on disk.
  ok = ok && ::fchmod(target.Get(), st.st_mode & 07777) == 0 && ::fsync(target.Get()) == 0;
  // Kept because Close and unlink may overwrite errno.
  int err = errno;
  target.Close();
  if (ok && ::rename(temp.c_str(), ATarget.c_str()) == 0)
    return true;
  err = ok ? errno : err;
  ::unlink(temp.c_str());
  errno = err;
  return false;
}

bool MoveFileReplacing(const std::filesystem::path& ASource, const std::filesystem::path& ATarget) {
  if (::rename(ASource.c_str(), ATarget.c_str()) == 0)
    return true;
  if (errno != EXDEV)
    return false;
  if (!CopyFileReplacing(ASource, ATarget))
    return false;
  ::unlink(ASource.c_str());
  return true;
}

int RemoveTree(const std::filesystem::path& APath) {
  if (APath.empty())
    return SetLastErrorFromErrno(EINVAL); // never the current folder by accident
  auto absolute = std::filesystem::absolute(APath).lexically_normal();
  // A trailing slash leaves an empty last part: "/a/b/" becomes "/a/b", whose name b is then
  // removed from /a.
  if (absolute.filename().empty())
    absolute = absolute.parent_path();
  auto parent = absolute.parent_path();
  TFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0)
    return SetLastErrorFromErrno(errno);
  const int failed = RemoveAt(dir.Get(), absolute.filename().c_str());
  return failed == 0 ? ERROR_SUCCESS : SetLastErrorFromErrno(failed);
}

std::string SystemDirectory() {
  struct stat st {};
  return ::stat("/usr/bin", &st) == 0 && S_ISDIR(st.st_mode) ? "/usr/bin" : std::string();
}

std::filesystem::path FileOperationJournalPath() {
  return DataDir() / "PendingFileRenameOperations";
}

bool ScheduleFileOperation(const std::filesystem::path& ASource, const std::filesystem::path& ADestination) {
  // Made absolute now, as the replay may run with another current folder.
  const std::string source = std::filesystem::absolute(ASource).string();
  const std::string destination =
      ADestination.empty() ? std::string() : std::filesystem::absolute(ADestination).string();
  if (source.find('\0') != std::string::npos || destination.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(FileOperationJournalPath().parent_path(), ec);
  TFd journal = OpenJournal(true);
  if (journal.Get() < 0)
    return false;
  std::string record = source;
  record += '\0';
  record += destination;
  record += '\0';
  return WriteAll(journal.Get(), record.data(), record.size());
}

std::vector<std::pair<std::string, std::string>> ScheduledFileOperations() {
  TFd journal = OpenJournal(false);
  if (journal.Get() < 0)
    return {};
  return ReadJournal(journal.Get());
}

// The lock lasts until return, so an operation scheduled meanwhile waits and lands after the
// truncation. Failed operations are not kept for another try; a folder is deleted only when empty,
// and a move does not replace an existing target.
int ReplayScheduledFileOperations() {
  TFd journal = OpenJournal(false);
  if (journal.Get() < 0)
    return 0;
  int done = 0;
  for (const auto& [source, destination] : ReadJournal(journal.Get())) {
    bool ok;
    if (destination.empty()) {
      struct stat st {};
      ok = ::lstat(source.c_str(), &st) == 0 &&
           (S_ISDIR(st.st_mode) ? ::rmdir(source.c_str()) : ::unlink(source.c_str())) == 0;
    } else {
      ok = RenameNoReplace(source, destination);
    }
    done += ok ? 1 : 0;
  }
  [[maybe_unused]] int truncated = ::ftruncate(journal.Get(), 0);
  return done;
}

} // namespace quil::platform
