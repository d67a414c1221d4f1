#include "platform/rtl/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

[[noreturn]] void Fail(const std::string& AFileName, int AError) {
  throw EFCreateError::CreateFmt("Cannot create file \"{}\". {}", AFileName, std::strerror(AError));
}

std::string FolderOf(const std::string& AFileName) {
  const std::size_t slash = AFileName.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : AFileName.substr(0, slash);
}

// Removes the temporary file unless the rename took it.
class TTempFile {
public:
  TTempFile(std::string AName, int AHandle) : FName(std::move(AName)), FHandle(AHandle) {}
  ~TTempFile() {
    Close();
    if (!FName.empty())
      ::unlink(FName.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  int Handle() const { return FHandle; }
  const std::string& Name() const { return FName; }
  int Close() {
    int result = 0;
    if (FHandle >= 0 && ::close(FHandle) != 0)
      result = errno;
    FHandle = -1;
    return result;
  }
  void Release() { FName.clear(); }

private:
  std::string FName;
  int FHandle;
};

} // namespace

void AtomicSaveFile(const std::string& AFileName, const std::function<void(TStream& AStream)>& AWriter,
                    std::optional<mode_t> AMode) {
  if (AFileName.empty() || AFileName.back() == '/')
    Fail(AFileName, EISDIR);
  const std::string folder = FolderOf(AFileName);
  const std::size_t slash = AFileName.rfind('/');
  const std::string base = slash == std::string::npos ? AFileName : AFileName.substr(slash + 1);

  mode_t mode = 0600;
  struct stat st {};
  if (AMode)
    mode = *AMode;
  else if (::stat(AFileName.c_str(), &st) == 0)
    mode = st.st_mode & 07777;

  // mkostemp opens with O_EXCL and mode 0600.
  std::string pattern =
      (slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1)) + "." + base + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    Fail(AFileName, errno);
  TTempFile temp(pattern, fd);

  if (mode != 0600 && ::fchmod(fd, mode) != 0)
    Fail(AFileName, errno);
  {
    THandleStream stream(fd);
    AWriter(stream);
  }
  if (::fsync(fd) != 0)
    Fail(AFileName, errno);
  if (const int error = temp.Close(); error != 0)
    Fail(AFileName, error);
  if (::rename(temp.Name().c_str(), AFileName.c_str()) != 0)
    Fail(AFileName, errno);
  temp.Release();

  // The rename itself lasts only once the folder is on disk.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void AtomicSaveFile(const std::string& AFileName, std::string_view AContent, std::optional<mode_t> AMode) {
  AtomicSaveFile(
      AFileName, [&](TStream& AStream) { AStream.WriteBuffer(AContent); }, AMode);
}

} // namespace quil
