#pragma once
// A small tmpfs mounted for a test that needs a full disk; unmounted again in every path.
// Mounting needs root: without it Mounted() is false and the test skips.

#include "platform/Posix.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace quil::test {

class TSmallTmpfs {
public:
  TSmallTmpfs(const std::filesystem::path& AWhere, const std::string& ASize) : FPath(AWhere) {
    std::filesystem::create_directories(FPath);
    const std::string options = "size=" + ASize + ",mode=0700";
    if (::mount("tmpfs", FPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      FMounted = true;
    else
      FReason = platform::ErrnoText(errno);
  }
  ~TSmallTmpfs() {
    if (FMounted)
      ::umount2(FPath.c_str(), MNT_DETACH);
  }
  TSmallTmpfs(const TSmallTmpfs&) = delete;
  TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;

  bool Mounted() const { return FMounted; }
  const std::string& Reason() const { return FReason; }
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
  bool FMounted = false;
  std::string FReason;
};

} // namespace quil::test
