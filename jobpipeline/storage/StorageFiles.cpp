#include "jobpipeline/storage/StorageFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

bool LoadStorageFile(TXmlSerializer& ASerializer, const std::string& AFileName) {
  // Without blocking: a FIFO or device planted at the path must not hold the job service.
  const int LFd = ::open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (LFd < 0) {
    if (errno == ENOENT) return false;
    throw EFOpenError("Cannot open " + AFileName);
  }
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } LCloser{LFd};
  struct stat LStat {};
  if (::fstat(LFd, &LStat) != 0) throw EReadError("Cannot read " + AFileName);
  if (!S_ISREG(LStat.st_mode)) throw EFOpenError(AFileName + " is not a regular file");
  if (static_cast<std::uintmax_t>(LStat.st_size) > kMaxStorageFileSize) throw EReadError(AFileName + " is too large");
  std::string LText;
  char LBuffer[65536];
  for (;;) {
    const ssize_t LRead = ::read(LFd, LBuffer, sizeof LBuffer);
    if (LRead < 0 && errno == EINTR) continue;
    if (LRead < 0) throw EReadError("Cannot read " + AFileName);
    if (LRead == 0) break;
    // The file may grow while it is read.
    if (LText.size() + static_cast<std::size_t>(LRead) > kMaxStorageFileSize)
      throw EReadError(AFileName + " is too large");
    LText.append(LBuffer, static_cast<std::size_t>(LRead));
  }
  ASerializer.SetXml(LText);
  return true;
}

void SaveStorageFile(const std::string& AXml, const std::string& AFileName) {
  const std::filesystem::path LFolder = std::filesystem::path(AFileName).parent_path();
  if (!LFolder.empty()) std::filesystem::create_directories(LFolder);
  AtomicSaveFile(AFileName, AXml, 0600);
}

std::string KeepCorruptFileAside(const std::string& AFileName) {
  const std::string LAside = AFileName + ".corrupt";
  return std::rename(AFileName.c_str(), LAside.c_str()) == 0 ? LAside : std::string();
}

} // namespace quil
