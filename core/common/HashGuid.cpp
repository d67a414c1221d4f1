#include "core/common/HashGuid.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"

namespace quil {

std::string MD5Hash(std::string_view AText) {
  const std::string LBytes = Utf8ToWin1252(AText);
  std::array<unsigned char, EVP_MAX_MD_SIZE> LDigest{};
  unsigned int LLength = 0;
  if (EVP_Digest(LBytes.data(), LBytes.size(), LDigest.data(), &LLength, EVP_md5(), nullptr) != 1)
    throw EInvalidOperation("MD5 digest failed");
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string LResult;
  LResult.reserve(2 * LLength);
  for (unsigned int i = 0; i < LLength; ++i) {
    LResult += Digits[LDigest[i] >> 4];
    LResult += Digits[LDigest[i] & 0x0F];
  }
  return LResult;
}

std::string HashToGuid(std::string_view AText) {
  // Like Copy in the run time: parts beyond the end of a short text are just shorter.
  auto LPart = [AText](std::size_t AStart, std::size_t ACount) {
    return AStart >= AText.size() ? std::string_view{} : AText.substr(AStart, ACount);
  };
  const std::string_view LLast = AText.size() >= 12 ? AText.substr(AText.size() - 12) : AText;
  std::string LResult = "{";
  LResult.append(LPart(0, 8)).append("-");
  LResult.append(LPart(8, 4)).append("-");
  LResult.append(LPart(12, 4)).append("-");
  LResult.append(LPart(16, 4)).append("-");
  LResult.append(LLast).append("}");
  return LResult;
}

std::string GetHashGUID(std::string_view AText) { return HashToGuid(MD5Hash(AText)); }

} // namespace quil
