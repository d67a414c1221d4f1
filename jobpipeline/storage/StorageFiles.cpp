#include "jobpipeline/storage/StorageFiles.h"

#include <cstdio>
#include <filesystem>

#include "platform/Posix.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {
// The files are root's alone.
constexpr mode_t kStorageFileMode = 0600;
} // namespace

bool LoadStorageFile(TXmlSerializer& ASerializer, const std::string& AFileName) {
  // Without blocking: a FIFO or device planted at the path must not hold the job service.
  std::string text;
  switch (platform::ReadRegularFile(AFileName, kMaxStorageFileSize, text)) {
  case platform::TReadFileResult::rfOk:
    break;
  case platform::TReadFileResult::rfMissing:
    return false;
  case platform::TReadFileResult::rfCannotOpen:
    throw EFOpenError("Cannot open " + AFileName);
  case platform::TReadFileResult::rfNotRegular:
    throw EFOpenError(AFileName + " is not a regular file");
  case platform::TReadFileResult::rfTooLarge:
    throw EReadError(AFileName + " is too large");
  case platform::TReadFileResult::rfUnreadable:
    throw EReadError("Cannot read " + AFileName);
  }
  ASerializer.SetXml(text);
  return true;
}

void SaveStorageFile(const std::string& AXml, const std::string& AFileName) {
  // A save that would write the bytes the file holds costs no sync: a pass that took a job in
  // and started it leaves its files as they were.
  if (FileHoldsContent(AFileName, AXml, kStorageFileMode))
    return;
  const std::filesystem::path folder = std::filesystem::path(AFileName).parent_path();
  if (!folder.empty())
    std::filesystem::create_directories(folder);
  AtomicSaveFile(AFileName, AXml, kStorageFileMode);
}

std::string KeepCorruptFileAside(const std::string& AFileName) {
  const std::string aside = AFileName + ".corrupt";
  return std::rename(AFileName.c_str(), aside.c_str()) == 0 ? aside : std::string();
}

} // namespace quil
