/*
 * Passes the file path to the shared MD5 helper and returns its text.
 */
#include "service/container/MD5Checksum.h"

#include "core/files/FileMD5.h"

namespace quil {

std::string TMD5Checksum::CalcFileChecksum(const std::string& AFilePath) {
  return FileMD5Hex(AFilePath);
}

} // namespace quil
