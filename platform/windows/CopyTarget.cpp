#include "platform/windows/CopyTarget.h"
#include "platform/Posix.h"

#include "platform/rtl/SysUtils.h"
#include "platform/windows/WindowsErrors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace quil::platform {
namespace {

[[noreturn]] void RaiseFileError(int AErrno, const std::string& APath) {
  const int LCode = WindowsErrorFromErrno(AErrno);
  SetLastError(LCode);
  throw EOSError(SysErrorMessage(LCode) + ": " + APath, LCode);
}

constexpr std::size_t CBufferSize = 1024 * 1024;

} // namespace

TCopyTarget::TCopyTarget(const std::string& APath, bool AContinue) : FPath(APath) {
  FHandle = AContinue ? ::open(APath.c_str(), O_WRONLY | O_CLOEXEC)
                      : ::open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FHandle < 0) RaiseFileError(errno, APath);
}

TCopyTarget::~TCopyTarget() {
  if (FHandle >= 0) ::close(FHandle);
}

std::int64_t TCopyTarget::Size() const {
  struct stat LStat {};
  if (::fstat(FHandle, &LStat) != 0) RaiseFileError(errno, FPath);
  return LStat.st_size;
}

void TCopyTarget::TruncateAt(std::int64_t APosition) {
  if (::ftruncate(FHandle, APosition) != 0) RaiseFileError(errno, FPath);
  if (::lseek(FHandle, APosition, SEEK_SET) < 0) RaiseFileError(errno, FPath);
}

std::size_t TCopyTarget::AppendFrom(INetFile& ASource, std::int64_t APosition, std::size_t ACount) {
  if (const int LSource = ASource.LocalHandle(); LSource >= 0) {
    loff_t LIn = APosition;
    const ssize_t LCopied = ::copy_file_range(LSource, &LIn, FHandle, nullptr, ACount, 0);
    if (LCopied >= 0) return static_cast<std::size_t>(LCopied);
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) RaiseFileError(errno, FPath);
    ASource.Seek(APosition);
  }
  if (FBuffer.size() < std::min(ACount, CBufferSize)) FBuffer.resize(std::min(ACount, CBufferSize));
  std::size_t LMoved = 0;
  while (LMoved < ACount) {
    const std::size_t LWant = std::min(ACount - LMoved, FBuffer.size());
    const std::size_t LRead = ASource.Read(FBuffer.data(), LWant);
    if (LRead == 0) break;
    for (std::size_t LDone = 0; LDone < LRead;) {
      const ssize_t LWritten = RetryOnInterrupt([&] { return ::write(FHandle, FBuffer.data() + LDone, LRead - LDone); });
      if (LWritten < 0) RaiseFileError(errno, FPath);
      LDone += static_cast<std::size_t>(LWritten);
    }
    LMoved += LRead;
  }
  return LMoved;
}

void TCopyTarget::SetMark(const char* AName, const std::string& AValue) noexcept {
  (void)::fsetxattr(FHandle, AName, AValue.data(), AValue.size(), 0);
}

void TCopyTarget::RemoveMark(const char* AName) noexcept { (void)::fremovexattr(FHandle, AName); }

void TCopyTarget::SetLastWriteTime(const timespec& ATime) {
  const timespec LTimes[2] = {{0, UTIME_OMIT}, ATime};
  if (::futimens(FHandle, LTimes) != 0) RaiseFileError(errno, FPath);
}

void TCopyTarget::Close() {
  if (FHandle < 0) return;
  const int LResult = ::close(FHandle);
  FHandle = -1;
  if (LResult != 0) RaiseFileError(errno, FPath);
}

std::string ReadFileMark(const std::string& APath, const char* AName) {
  char LBuffer[256];
  const ssize_t LLength = ::getxattr(APath.c_str(), AName, LBuffer, sizeof(LBuffer));
  return LLength > 0 ? std::string(LBuffer, static_cast<std::size_t>(LLength)) : std::string();
}

} // namespace quil::platform
