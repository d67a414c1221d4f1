/*
 * Derives a version 5 UUID, so the same namespace and name give the same result each time.
 * CreateUUIDv5 hashes the namespace's 16 bytes and then the name with SHA-1, keeps the first 16
 * bytes of the digest and stamps version and variant into them. Two helpers convert between TGUID
 * fields and big-endian bytes, which keeps the result independent of the machine's byte order.
 */
#include "core/osutils/UUID.h"

#include "platform/rtl/SysUtils.h"

#include <array>
#include <memory>
#include <openssl/evp.h>

namespace quil {

namespace {

std::array<std::uint8_t, 16> NetworkOrder(const TGUID& AGuid) {
  std::array<std::uint8_t, 16> bytes{};
  // The highest byte goes first: a D1 of 0x01020304 becomes 01 02 03 04. D4 is already a byte
  // sequence and keeps its order.
  bytes[0] = static_cast<std::uint8_t>(AGuid.D1 >> 24);
  bytes[1] = static_cast<std::uint8_t>(AGuid.D1 >> 16);
  bytes[2] = static_cast<std::uint8_t>(AGuid.D1 >> 8);
  bytes[3] = static_cast<std::uint8_t>(AGuid.D1);
  bytes[4] = static_cast<std::uint8_t>(AGuid.D2 >> 8);
  bytes[5] = static_cast<std::uint8_t>(AGuid.D2);
  bytes[6] = static_cast<std::uint8_t>(AGuid.D3 >> 8);
  bytes[7] = static_cast<std::uint8_t>(AGuid.D3);
  for (int i = 0; i < 8; ++i)
    bytes[8 + i] = AGuid.D4[i];
  return bytes;
}

TGUID FromNetworkOrder(const std::uint8_t* ABytes) {
  TGUID guid;
  // Widened before shifting, since a byte of 0x80 or more moved up 24 bits would not fit a signed
  // int.
  guid.D1 =
      (std::uint32_t(ABytes[0]) << 24) | (std::uint32_t(ABytes[1]) << 16) | (std::uint32_t(ABytes[2]) << 8) | ABytes[3];
  guid.D2 = static_cast<std::uint16_t>((ABytes[4] << 8) | ABytes[5]);
  guid.D3 = static_cast<std::uint16_t>((ABytes[6] << 8) | ABytes[7]);
  for (int i = 0; i < 8; ++i)
    guid.D4[i] = ABytes[8 + i];
  return guid;
}

} // namespace

TGUID CreateUUIDv5(const TGUID& ANameSpace, std::string_view AName) {
  const auto space = NetworkOrder(ANameSpace);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), space.data(), space.size()) != 1 ||
      EVP_DigestUpdate(context.get(), AName.data(), AName.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length < 16)
    throw Exception("SHA-1 is not available");
  // The high half of byte 6 becomes the version: 0xAB turns into 0x5B.
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);
  // The top two bits become 10, the variant: 0xFF turns into 0xBF.
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
  return FromNetworkOrder(digest);
}

} // namespace quil
