#include "selfupdate/UpdateChecksum.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

std::string FileMD5Hex(const std::string& AFileName) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> LFile(std::fopen(AFileName.c_str(), "rbe"), std::fclose);
  if (!LFile) return {};
  std::setvbuf(LFile.get(), nullptr, _IONBF, 0);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> LContext(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool LOk = LContext && EVP_DigestInit_ex(LContext.get(), EVP_md5(), nullptr) == 1;
  std::vector<unsigned char> LChunk(1 << 20);
  while (LOk) {
    const std::size_t LRead = std::fread(LChunk.data(), 1, LChunk.size(), LFile.get());
    if (LRead > 0) LOk = EVP_DigestUpdate(LContext.get(), LChunk.data(), LRead) == 1;
    if (LRead < LChunk.size()) {
      LOk = LOk && !std::ferror(LFile.get());
      break;
    }
  }
  unsigned char LDigest[EVP_MAX_MD_SIZE];
  unsigned int LLength = 0;
  if (!LOk || EVP_DigestFinal_ex(LContext.get(), LDigest, &LLength) != 1) return {};
  static constexpr char CHex[] = "0123456789abcdef";
  std::string LText;
  for (unsigned I = 0; I < LLength; ++I) {
    LText += CHex[LDigest[I] >> 4];
    LText += CHex[LDigest[I] & 0xF];
  }
  return LText;
}

bool MD5Matches(const std::string& AActual, const std::string& AExpected) {
  return !Trim(AExpected).empty() && !AActual.empty() && SameText(AActual, Trim(AExpected));
}

bool FileMatchesMD5(const std::string& AFileName, const std::string& AExpected) {
  return !Trim(AExpected).empty() && MD5Matches(FileMD5Hex(AFileName), AExpected);
}

} // namespace quil
