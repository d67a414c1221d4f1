#include "platform/OwnerOnlyFile.h"
#include "platform/Posix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::platform {

bool RestrictToOwner(const std::filesystem::path& AFileName) {
  const TFileDescriptor LFd(::open(AFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!LFd)
    return errno == ENOENT;
  struct stat LStat {};
  bool LResult = ::fstat(LFd.Get(), &LStat) == 0 && S_ISREG(LStat.st_mode);
  if (LResult && (LStat.st_mode & 07777) != 0600)
    LResult = ::fchmod(LFd.Get(), 0600) == 0;
  return LResult;
}

} // namespace quil::platform
