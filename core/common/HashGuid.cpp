/*
 * Turns text into a GUID-shaped identifier by digesting its Windows-1252 bytes and cutting the
 * hexadecimal digits into five groups. Identifiers are compared as text, so a change of encoding
 * or digit case would yield different ones.
 */
#include "core/common/HashGuid.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"

namespace quil {

std::string MD5Hash(std::string_view AText) {
  const std::string bytes = Utf8ToWin1252(AText);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
    throw EInvalidOperation("MD5 digest failed");
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High half of the byte first: 0x3F gives "3F".
    result += Digits[digest[i] >> 4];
    result += Digits[digest[i] & 0x0F];
  }
  return result;
}

std::string HashToGuid(std::string_view AText) {
  // Like Copy in the run time: parts beyond the end of a short text are just shorter.
  auto part = [AText](std::size_t AStart, std::size_t ACount) {
    return AStart >= AText.size() ? std::string_view{} : AText.substr(AStart, ACount);
  };
  // Counted from the end: for 32 digits this starts at offset 20, right behind the fourth group. A
  // 20-character text would repeat its characters from offset 8.
  const std::string_view last = AText.size() >= 12 ? AText.substr(AText.size() - 12) : AText;
  std::string result = "{";
  result.append(part(0, 8)).append("-");
  result.append(part(8, 4)).append("-");
  result.append(part(12, 4)).append("-");
  result.append(part(16, 4)).append("-");
  result.append(last).append("}");
  return result;
}

std::string GetHashGUID(std::string_view AText) {
  return HashToGuid(MD5Hash(AText));
}

} // namespace quil
