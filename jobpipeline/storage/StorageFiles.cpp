#include "jobpipeline/storage/StorageFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

bool LoadStorageFile(TXmlSerializer& ASerializer, const std::string& AFileName) {
  std::ifstream LFile(AFileName, std::ios::binary);
  if (!LFile) {
    std::error_code LError;
    if (!std::filesystem::exists(AFileName, LError)) return false;
    throw EFOpenError("Cannot open " + AFileName);
  }
  LFile.seekg(0, std::ios::end);
  const std::streamoff LSize = LFile.tellg();
  if (LSize < 0) throw EReadError("Cannot read " + AFileName);
  if (static_cast<std::uintmax_t>(LSize) > kMaxStorageFileSize) throw EReadError(AFileName + " is too large");
  LFile.seekg(0);
  std::string LText(static_cast<std::size_t>(LSize), '\0');
  if (!LFile.read(LText.data(), LSize)) throw EReadError("Cannot read " + AFileName);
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
