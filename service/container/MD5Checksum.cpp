#include "service/container/MD5Checksum.h"

#include "platform/rtl/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace quil {

std::string TMD5Checksum::CalcFileChecksum(const std::string& AFilePath) {
  std::ifstream LFile(AFilePath, std::ios::binary);
  if (!LFile)
    throw EFOpenError::CreateFmt("Cannot open \"{}\": {}", AFilePath, std::strerror(errno));
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> LContext(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!LContext || EVP_DigestInit_ex(LContext.get(), EVP_md5(), nullptr) != 1)
    throw EStreamError("MD5 is not available");
  std::vector<unsigned char> LChunk(1 << 20);
  while (LFile) {
    LFile.read(reinterpret_cast<char*>(LChunk.data()), static_cast<std::streamsize>(LChunk.size()));
    if (LFile.bad())
      throw EStreamError::CreateFmt("Cannot read \"{}\": {}", AFilePath, std::strerror(errno));
    EVP_DigestUpdate(LContext.get(), LChunk.data(), static_cast<std::size_t>(LFile.gcount()));
  }
  unsigned char LDigest[EVP_MAX_MD_SIZE];
  unsigned int LLength = 0;
  EVP_DigestFinal_ex(LContext.get(), LDigest, &LLength);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string LText;
  LText.reserve(2 * LLength);
  for (unsigned I = 0; I < LLength; ++I) {
    LText += kHex[LDigest[I] >> 4];
    LText += kHex[LDigest[I] & 0xF];
  }
  return LText;
}

} // namespace quil
