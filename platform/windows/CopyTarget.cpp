/*
 * Writes the destination of a file copy, started afresh or continued from a partial file. Data
 * lands at the descriptor's own offset, which is 0 after opening, so a continued copy needs
 * TruncateAt before AppendFrom. AppendFrom lets the kernel copy from a local source and otherwise
 * goes through a buffer. Failures raise EOSError, except that setting or removing a mark ignores
 * them.
 */
#include "platform/windows/CopyTarget.h"
#include "platform/Posix.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WindowsErrors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace quil::platform {
namespace {

[[noreturn]] void RaiseFileError(int AErrno, const std::string& APath) {
  const int code = WindowsErrorFromErrno(AErrno);
  SetLastError(code);
  throw EOSError(SysErrorMessage(code) + ": " + APath, code);
}

constexpr std::size_t CBufferSize = 1024 * 1024;

} // namespace

// Continuing requires an existing file and keeps its content; otherwise the file is created or
// emptied.
TCopyTarget::TCopyTarget(const std::string& APath, bool AContinue)
    : FPath(APath), FHandle(AContinue ? ::open(APath.c_str(), O_WRONLY | O_CLOEXEC)
                                      : ::open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (!FHandle)
    RaiseFileError(errno, APath);
}

std::int64_t TCopyTarget::Size() const {
  struct stat st {};
  if (::fstat(FHandle.Get(), &st) != 0)
    RaiseFileError(errno, FPath);
  return st.st_size;
}

void TCopyTarget::TruncateAt(std::int64_t APosition) {
  if (::ftruncate(FHandle.Get(), APosition) != 0)
    RaiseFileError(errno, FPath);
  // Truncating does not move the offset, and the next append writes there.
  if (::lseek(FHandle.Get(), APosition, SEEK_SET) < 0)
    RaiseFileError(errno, FPath);
}

std::size_t TCopyTarget::AppendFrom(INetFile& ASource, std::int64_t APosition, std::size_t ACount) {
  if (const int source = ASource.LocalHandle(); source >= 0) {
    loff_t in = APosition;
    // May copy less than ACount, and 0 at the source's end, so the caller advances by the result.
    const ssize_t copied = ::copy_file_range(source, &in, FHandle.Get(), nullptr, ACount, 0);
    if (copied >= 0)
      return static_cast<std::size_t>(copied);
    // These errors mean the kernel cannot copy between these two files; the buffered loop takes
    // over.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      RaiseFileError(errno, FPath);
    // The kernel call leaves the source's own offset alone, but Read depends on it.
    ASource.Seek(APosition);
  }
  if (FBuffer.size() < std::min(ACount, CBufferSize))
    FBuffer.resize(std::min(ACount, CBufferSize));
  std::size_t moved = 0;
  // With ACount at 2.5 MiB, reads ask for at most 1, 1 and 0.5 MiB if each is filled.
  while (moved < ACount) {
    const std::size_t want = std::min(ACount - moved, FBuffer.size());
    const std::size_t read = ASource.Read(FBuffer.data(), want);
    if (read == 0)
      break;
    if (!WriteAll(FHandle.Get(), FBuffer.data(), read))
      RaiseFileError(errno, FPath);
    moved += read;
  }
  return moved;
}

void TCopyTarget::SetMark(const char* AName, const std::string& AValue) noexcept {
  (void)::fsetxattr(FHandle.Get(), AName, AValue.data(), AValue.size(), 0);
}

void TCopyTarget::RemoveMark(const char* AName) noexcept {
  (void)::fremovexattr(FHandle.Get(), AName);
}

void TCopyTarget::SetLastWriteTime(const timespec& ATime) {
  // Leaves the access time unchanged. Later writes would replace the modification time set here.
  const timespec times[2] = {{0, UTIME_OMIT}, ATime};
  if (::futimens(FHandle.Get(), times) != 0)
    RaiseFileError(errno, FPath);
}

void TCopyTarget::Close() {
  if (FHandle && !FHandle.Close())
    RaiseFileError(errno, FPath);
}

std::string ReadFileMark(const std::string& APath, const char* AName) {
  char buffer[256];
  // A mark over 256 bytes fails to read and comes back empty, like a missing one.
  const ssize_t length = ::getxattr(APath.c_str(), AName, buffer, sizeof(buffer));
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

} // namespace quil::platform
