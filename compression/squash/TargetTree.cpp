/*
 * Writes the files of one extraction below a root folder so that their final names appear only at
 * the end. CreateFile opens a part file under a temporary name, TTargetFile::Commit closes it and
 * hands it to the tree, and CommitAll renames what was handed over; a tree destroyed before that
 * rolls back. Folders are reached step by step from the root's descriptor without following links.
 * OpenDirectory caches one folder descriptor, which a TTargetFile borrows, so a file must be
 * committed or dropped before the tree is asked for another folder.
 */
#include "compression/squash/TargetTree.h"

#include "compression/squash/UsedZipperObjects.h"
#include "platform/Posix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::squash {

namespace {

// Takes the error number as an argument because cleanup calls made before the throw may change
// errno.
[[noreturn]] void Fail(const std::string& AWhat, int AError) {
  throw ESquashError(fmt::format("{}: {}", AWhat, platform::ErrnoText(AError)), SQUASH_FAILED);
}

// TempName builds names from these two and IsStalePart takes them apart again, so both must change
// together.
constexpr std::string_view TempPrefix = ".squash-";
constexpr std::string_view TempSuffix = ".part";

// Carries the writing process's ID, so that a later extraction can tell the parts of a process
// that died from those of one still at work.
std::string TempName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return fmt::format("{}{}-{:016x}{}", TempPrefix, ::getpid(), random(), TempSuffix);
}

bool AllHex(std::string_view AText) {
  return !AText.empty() && std::all_of(AText.begin(), AText.end(),
                                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A part file left by a process that has ended. Names without a process ID come from earlier
// versions, which no running process writes any more.
bool IsStalePart(std::string_view AName) {
  // Together the two affixes are 13 characters long. Demanding more leaves a middle part that is
  // not empty and keeps the subtraction below from wrapping around.
  if (AName.size() <= TempPrefix.size() + TempSuffix.size() || !AName.starts_with(TempPrefix) ||
      !AName.ends_with(TempSuffix))
    return false;
  const std::string_view middle = AName.substr(TempPrefix.size(), AName.size() - TempPrefix.size() - TempSuffix.size());
  const std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos)
    return middle.size() == 16 && AllHex(middle);
  const std::string_view pidText = middle.substr(0, dash);
  // At most nine digits, so the largest value, 999999999, fits a 32-bit process ID and std::stol
  // cannot overflow.
  if (pidText.empty() || pidText.size() > 9 || !AllHex(middle.substr(dash + 1)) ||
      !std::all_of(pidText.begin(), pidText.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(pidText)));
  // kill() with 0 would address the caller's own process group. Parts with this process's ID may
  // belong to an extraction running on another thread.
  if (pid <= 0 || pid == ::getpid())
    return false;
  // Signal 0 is not delivered, it only tests for the process. Just ESRCH proves that it has ended;
  // EPERM means that it runs under another user.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes what extractions killed before their end left in the folder.
void SweepStaleParts(int ADirectory) {
  // closedir() also closes the descriptor given to fdopendir(), so a duplicate is used and the
  // caller's stays open. Both share one read position, hence the rewind.
  const int copy = ::fcntl(ADirectory, F_DUPFD_CLOEXEC, 0);
  if (copy < 0)
    return;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return;
  }
  ::rewinddir(dir);
  // Names are collected first, so that the folder does not change while it is being read.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir))
    if (IsStalePart(entry->d_name))
      stale.emplace_back(entry->d_name);
  for (const std::string& name : stale) {
    // Only regular files are removed; a folder or link that happens to bear such a name stays.
    struct stat st {};
    if (::fstatat(ADirectory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(ADirectory, name.c_str(), 0);
  }
  ::closedir(dir);
}

// The first ACount parts joined by "/": {a, b, c} with 2 gives "a/b". Used for messages and as the
// key in FSwept.
std::string Joined(const std::vector<std::string>& AParts, std::size_t ACount) {
  std::string path;
  for (std::size_t i = 0; i < ACount; ++i)
    path += (i > 0 ? "/" : "") + AParts[i];
  return path;
}

} // namespace

// AParts must not be empty, as its last part is the file's name. FName reads FParts because AParts
// has been moved from, which needs FParts to be declared before FName.
TTargetFile::TTargetFile(TTargetTree& ATree, std::vector<std::string> AParts, int ADirectory, std::string ATempName,
                         int AFd)
    : FTree(ATree), FParts(std::move(AParts)), FDirectory(ADirectory), FTempName(std::move(ATempName)),
      FName(FParts.back()), FFd(AFd) {}

TTargetFile::TTargetFile(TTargetFile&& AOther) noexcept
    : FTree(AOther.FTree), FParts(std::move(AOther.FParts)), FDirectory(AOther.FDirectory),
      FTempName(std::move(AOther.FTempName)), FName(std::move(AOther.FName)), FFd(AOther.FFd), FEnd(AOther.FEnd) {
  // The part file now belongs to the new object; without this the old one's destructor would close
  // and delete it.
  AOther.FFd = -1;
}

// An open descriptor means that Commit did not take over, so the part file is abandoned and
// removed.
TTargetFile::~TTargetFile() {
  if (FFd >= 0) {
    ::close(FFd);
    ::unlinkat(FDirectory, FTempName.c_str(), 0);
  }
}

void TTargetFile::WriteAt(const void* AData, std::size_t ALength, int64_t AOffset) {
  const char* p = static_cast<const char*>(AData);
  while (ALength > 0) {
    // pwrite() may take fewer bytes than offered; the loop goes on with the rest at the advanced
    // offset.
    ssize_t n = ::pwrite(FFd, p, ALength, AOffset);
    if (n < 0 && errno == EINTR)
      continue;
    // A result of 0 sets no errno, so it is reported as a full disk rather than looping forever.
    if (n <= 0)
      Fail(fmt::format("Cannot write \"{}\"", FName), n < 0 ? errno : ENOSPC);
    p += n;
    ALength -= static_cast<std::size_t>(n);
    AOffset += n;
  }
  // Blocks may arrive in any order, so this keeps the furthest end written, not the latest.
  FEnd = std::max(FEnd, AOffset);
}

void TTargetFile::Commit(int64_t ASize, bool AHasTime, int64_t ATime) {
  // Only lengthens: with data up to 4096 and ASize 10000, the rest reads as zeros. On failure FFd
  // is still open and the destructor removes the part.
  if (ASize > FEnd && ::ftruncate(FFd, ASize) != 0)
    Fail(fmt::format("Cannot write \"{}\"", FName), errno);
  if (AHasTime) {
    // The access time is left alone. A time that cannot be set does not fail the file.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ATime), 0}};
    ::futimens(FFd, times);
  }
  int fd = FFd;
  // Cleared before close(), so that the destructor cannot close the number a second time, whatever
  // close() answers.
  FFd = -1;
  if (::close(fd) != 0) {
    int error = errno;
    ::unlinkat(FDirectory, FTempName.c_str(), 0);
    Fail(fmt::format("Cannot write \"{}\"", FName), error);
  }
  FTree.Finished(std::move(FParts), std::move(FTempName));
}

TTargetTree::TTargetTree(const std::string& ARoot) {
  FRoot = ::open(ARoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FRoot < 0)
    Fail(fmt::format("Cannot open folder \"{}\"", ARoot), errno);
  // Handles the root only; OpenDirectory sweeps each subfolder when it first reaches it.
  SweepStaleParts(FRoot);
}

TTargetTree::~TTargetTree() {
  if (!FCommitted)
    RollBack();
  if (FCachedFd >= 0)
    ::close(FCachedFd);
  ::close(FRoot);
}

// Creates missing folders on the way. The descriptor stays the tree's: callers must not close it,
// and it is valid only until a different subfolder is opened.
int TTargetTree::OpenDirectory(const std::vector<std::string>& AParts, std::size_t ACount) {
  if (ACount == 0)
    return FRoot;
  if (FCachedFd >= 0 && FCachedParts.size() == ACount &&
      std::equal(FCachedParts.begin(), FCachedParts.end(), AParts.begin()))
    return FCachedFd;
  int current = FRoot;
  for (std::size_t i = 0; i < ACount; ++i) {
    const char* name = AParts[i].c_str();
    // Creating first and accepting EEXIST leaves no gap between a check and the creation. Only
    // folders made here are noted for RollBack: if just "a" existed, {a, b, c} notes "a/b" and
    // "a/b/c".
    if (::mkdirat(current, name, 0777) == 0) {
      FMadeFolders.emplace_back(AParts.begin(), AParts.begin() + static_cast<std::ptrdiff_t>(i + 1));
    } else if (errno != EEXIST) {
      int error = errno;
      if (current != FRoot)
        ::close(current);
      Fail(fmt::format("Cannot create folder \"{}\"", Joined(AParts, i + 1)), error);
    }
    // A link already in the target is never followed.
    int next = ::openat(current, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    if (current != FRoot)
      ::close(current);
    if (next < 0)
      Fail(fmt::format("Cannot open folder \"{}\"", Joined(AParts, i + 1)), error == ELOOP ? ENOTDIR : error);
    current = next;
    if (FSwept.insert(Joined(AParts, i + 1)).second)
      SweepStaleParts(current);
  }
  // The old descriptor is given up only once the whole new path is open, so a failure above leaves
  // the cache usable.
  if (FCachedFd >= 0)
    ::close(FCachedFd);
  FCachedFd = current;
  FCachedParts.assign(AParts.begin(), AParts.begin() + static_cast<std::ptrdiff_t>(ACount));
  return current;
}

void TTargetTree::MakeDirectory(const std::vector<std::string>& AParts) {
  OpenDirectory(AParts, AParts.size());
}

// The caller owns the descriptor returned. A file that cannot be opened gives -1 with errno, while
// a folder that cannot be opened throws.
int TTargetTree::OpenForReading(const std::vector<std::string>& AParts) {
  int directory = OpenDirectory(AParts, AParts.size() - 1);
  // A file of this extraction still waits under its temporary name; the last one counts.
  for (auto finished = FFinished.rbegin(); finished != FFinished.rend(); ++finished)
    if (finished->Parts == AParts)
      return ::openat(directory, finished->TempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  return ::openat(directory, AParts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

void TTargetTree::Finished(std::vector<std::string> AParts, std::string ATempName) {
  FFinished.push_back({std::move(AParts), std::move(ATempName)});
}

void TTargetTree::CommitAll() {
  // A first pass over all files, because a rename cannot replace a folder: such a clash is found
  // before any file has its final name.
  for (const TFinished& file : FFinished) {
    struct stat st {};
    const int directory = OpenDirectory(file.Parts, file.Parts.size() - 1);
    if (::fstatat(directory, file.Parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      Fail(fmt::format("Cannot create \"{}\"", Joined(file.Parts, file.Parts.size())), EISDIR);
  }
  for (const TFinished& file : FFinished) {
    const int directory = OpenDirectory(file.Parts, file.Parts.size() - 1);
    // Replaces an existing file of that name. If an entry occurs twice, the later one wins, since
    // the list keeps the order of completion.
    if (::renameat(directory, file.TempName.c_str(), directory, file.Parts.back().c_str()) != 0)
      Fail(fmt::format("Cannot create \"{}\"", Joined(file.Parts, file.Parts.size())), errno);
  }
  FCommitted = true;
}

void TTargetTree::RollBack() noexcept {
  try {
    for (const TFinished& file : FFinished)
      ::unlinkat(OpenDirectory(file.Parts, file.Parts.size() - 1), file.TempName.c_str(), 0);
  } catch (const std::exception&) {
    // A folder that cannot be opened any more keeps what is in it.
  }
  FFinished.clear();
  if (FCachedFd >= 0)
    ::close(FCachedFd);
  // Keeps the destructor, which calls this, from closing the same descriptor again.
  FCachedFd = -1;
  FCachedParts.clear();
  // Children before their parents; a folder that is not empty stays.
  for (auto folder = FMadeFolders.rbegin(); folder != FMadeFolders.rend(); ++folder) {
    // Walks down by hand, since OpenDirectory would create again the folders just removed. For {a,
    // b, c} it opens "a" and "b", then removes "c" from there.
    int parent = FRoot;
    bool reached = true;
    for (std::size_t i = 0; i + 1 < folder->size() && reached; ++i) {
      const int next = ::openat(parent, (*folder)[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (parent != FRoot)
        ::close(parent);
      reached = next >= 0;
      parent = next;
    }
    if (reached) {
      ::unlinkat(parent, folder->back().c_str(), AT_REMOVEDIR);
      if (parent != FRoot)
        ::close(parent);
    }
  }
  FMadeFolders.clear();
}

TTargetFile TTargetTree::CreateFile(const std::vector<std::string>& AParts, unsigned APermissions) {
  int directory = OpenDirectory(AParts, AParts.size() - 1);
  // Keeps the nine permission bits and adds read and write for the owner: 0444 becomes 0644, and
  // 04755 becomes 0755. With none given it is 0666; the process's umask applies to both.
  mode_t mode = (APermissions & 0777) != 0 ? (APermissions & 0777) | 0600 : 0666;
  for (int attempt = 0;; ++attempt) {
    std::string temp = TempName();
    int fd = ::openat(directory, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0)
      return TTargetFile(*this, AParts, directory, std::move(temp), fd);
    // Only a name already taken is worth another random name, and the tenth such clash gives up;
    // any other error fails at once.
    if (errno != EEXIST || attempt > 8)
      Fail(fmt::format("Cannot create \"{}\"", Joined(AParts, AParts.size())), errno);
  }
}

} // namespace quil::squash
