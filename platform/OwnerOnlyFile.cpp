/*
 * Opens the path once, then checks and changes the mode through that descriptor, so a rename in
 * between cannot redirect the change.
 */
#include "platform/OwnerOnlyFile.h"
#include "platform/Posix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::platform {

bool RestrictToOwner(const std::filesystem::path& AFileName) {
  const TFileDescriptor fd(::open(AFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd)
    return errno == ENOENT;
  struct stat st {};
  bool result = ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
  // The mask 07777 takes in setuid, setgid and sticky, so 04600 is reset too.
  if (result && (st.st_mode & 07777) != 0600)
    result = ::fchmod(fd.Get(), 0600) == 0;
  return result;
}

} // namespace quil::platform
