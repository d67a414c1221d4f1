#include "platform/rtl/AtomicFile.h"
#include "platform/Posix.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

// Between the moment a save gives its data a name and the rename, the file is called
// ".<name>" + kSaveMark + six characters; one left by a killed process goes with the next save.
constexpr std::string_view kSaveMark = ".quilsave-";

[[noreturn]] void Fail(const std::string& AFileName, int AError) {
  throw EFCreateError::CreateFmt("Cannot create file \"{}\". {}", AFileName, platform::ErrnoText(AError));
}

std::string FolderOf(const std::string& AFileName) {
  const std::size_t slash = AFileName.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : AFileName.substr(0, slash);
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string suffix(6, 'x');
  for (char& c : suffix)
    c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

// The bytes of the new file. A failed write keeps the system's reason, so that a full disk
// is reported as such.
class TSaveStream : public THandleStream {
public:
  explicit TSaveStream(int AHandle) : THandleStream(AHandle) {}
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    if (ACount <= 0)
      return 0;
    const ssize_t n =
        platform::RetryOnInterrupt([&] { return ::write(FHandle, ABuffer, static_cast<std::size_t>(ACount)); });
    if (n > 0)
      return n;
    FError = n < 0 ? errno : ENOSPC;
    return 0;
  }
  int Error() const noexcept { return FError; }

private:
  int FError = 0;
};

// The new file while it is written: without a name where the file system allows it, so that
// a process killed meanwhile leaves nothing. Removed unless the rename took it.
class TTempFile {
public:
  TTempFile() = default;
  ~TTempFile() {
    Close();
    if (!FName.empty())
      ::unlink(FName.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  // Opens the file in AFolder; errno is set when it fails.
  bool Open(const std::string& AFolder, const std::string& APrefix) {
    FFd.Reset(::open(AFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (FFd) {
      ::flock(FFd.Get(), LOCK_EX);
      return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return false;
    // The file system has no unnamed files: a named one, locked at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = APrefix + RandomSuffix();
      FFd.Reset(::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (FFd) {
        ::flock(FFd.Get(), LOCK_EX);
        FName = std::move(name);
        return true;
      }
      if (errno != EEXIST)
        return false;
    }
    return false;
  }
  // Gives an unnamed file its temporary name; errno is set when it fails.
  bool Name(const std::string& APrefix) {
    if (!FName.empty())
      return true;
    const std::string self = "/proc/self/fd/" + std::to_string(FFd.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = APrefix + RandomSuffix();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          ::linkat(FFd.Get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
        FName = std::move(name);
        return true;
      }
      if (errno != EEXIST)
        return false;
    }
    return false;
  }

  int Handle() const { return FFd.Get(); }
  const std::string& FileName() const { return FName; }
  int Close() { return FFd && !FFd.Close() ? errno : 0; }
  void Release() { FName.clear(); }

private:
  std::string FName;
  platform::TFileDescriptor FFd;
};

// Removes the temporary files of earlier saves of the file whose owners are gone: a live
// owner holds its file locked.
void RemoveLeftovers(const std::string& AFolder, const std::string& AMarkedBase) {
  DIR* dir = ::opendir(AFolder.c_str());
  if (dir == nullptr)
    return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != AMarkedBase.size() + 6 || !name.starts_with(AMarkedBase))
      continue;
    const platform::TFileDescriptor fd(::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
      continue;
    struct stat st {};
    if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

} // namespace

void AtomicSaveFile(const std::string& AFileName, const std::function<void(TStream& AStream)>& AWriter,
                    std::optional<mode_t> AMode) {
  if (AFileName.empty() || AFileName.back() == '/')
    Fail(AFileName, EISDIR);
  const std::string folder = FolderOf(AFileName);
  const std::size_t slash = AFileName.rfind('/');
  const std::string base = slash == std::string::npos ? AFileName : AFileName.substr(slash + 1);
  const std::string markedBase = "." + base + std::string(kSaveMark);
  const std::string prefix = (slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1)) + markedBase;

  mode_t mode = 0600;
  struct stat st {};
  if (AMode)
    mode = *AMode;
  else if (::stat(AFileName.c_str(), &st) == 0)
    mode = st.st_mode & 07777;

  RemoveLeftovers(folder, markedBase);
  TTempFile temp;
  if (!temp.Open(folder, prefix))
    Fail(AFileName, errno);
  const int fd = temp.Handle();
  if (mode != 0600 && ::fchmod(fd, mode) != 0)
    Fail(AFileName, errno);
  {
    TSaveStream stream(fd);
    try {
      AWriter(stream);
    } catch (const EWriteError&) {
      if (stream.Error() != 0)
        Fail(AFileName, stream.Error());
      throw;
    }
  }
  if (::fsync(fd) != 0)
    Fail(AFileName, errno);
  if (!temp.Name(prefix))
    Fail(AFileName, errno);
  if (::rename(temp.FileName().c_str(), AFileName.c_str()) != 0)
    Fail(AFileName, errno);
  temp.Release();
  if (const int error = temp.Close(); error != 0)
    Fail(AFileName, error);

  // The rename itself lasts only once the folder is on disk.
  if (const platform::TFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
    ::fsync(dir.Get());
}

bool FileHoldsContent(const std::string& AFileName, std::string_view AContent, mode_t AMode) noexcept {
  const platform::TFileDescriptor fd(
      ::open(AFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
      (st.st_mode & 07777) != AMode || static_cast<std::uintmax_t>(st.st_size) != AContent.size())
    return false;
  char buffer[65536];
  std::size_t at = 0;
  for (;;) {
    const ssize_t n = platform::RetryOnInterrupt([&] { return ::read(fd.Get(), buffer, sizeof buffer); });
    if (n < 0)
      return false;
    if (n == 0)
      return at == AContent.size();
    // a file that grew meanwhile holds more
    if (static_cast<std::size_t>(n) > AContent.size() - at ||
        std::memcmp(buffer, AContent.data() + at, static_cast<std::size_t>(n)) != 0)
      return false;
    at += static_cast<std::size_t>(n);
  }
}

void AtomicSaveFile(const std::string& AFileName, std::string_view AContent, std::optional<mode_t> AMode) {
  AtomicSaveFile(
      AFileName, [&](TStream& AStream) { AStream.WriteBuffer(AContent); }, AMode);
}

} // namespace quil
