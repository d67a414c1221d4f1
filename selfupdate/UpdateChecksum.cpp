#include "selfupdate/UpdateChecksum.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

std::string FileMD5Hex(const std::string& AFileName) {
  const int LFile = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (LFile < 0) return {};
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> LContext(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool LOk = LContext && EVP_DigestInit_ex(LContext.get(), EVP_md5(), nullptr) == 1;
  std::vector<unsigned char> LChunk(1 << 20);
  ::posix_fadvise(LFile, 0, 0, POSIX_FADV_SEQUENTIAL);
  while (LOk) {
    const ssize_t LRead = ::read(LFile, LChunk.data(), LChunk.size());
    if (LRead < 0 && errno == EINTR) continue;
    if (LRead < 0) LOk = false;
    if (LRead <= 0) break;
    LOk = EVP_DigestUpdate(LContext.get(), LChunk.data(), static_cast<std::size_t>(LRead)) == 1;
  }
  ::close(LFile);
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

bool FileMatchesMD5(const std::string& AFileName, const std::string& AExpected) {
  if (Trim(AExpected).empty()) return false;
  const std::string LActual = FileMD5Hex(AFileName);
  return !LActual.empty() && SameText(LActual, Trim(AExpected));
}

} // namespace quil
