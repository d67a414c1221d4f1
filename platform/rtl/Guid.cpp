/*
 * Creates, parses, prints and hashes GUIDs. Two byte orders meet here: text lists each part with
 * its highest byte first, while ToBytes and FromBytes store the first three parts lowest byte
 * first. TryParse carries the parsing rules for Parse and StringToGUID, which add the exception.
 */
#include "platform/rtl/Guid.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WindowsErrors.h"

#include <openssl/rand.h>

namespace quil {

TGUID TGUID::NewGuid() {
  std::array<std::uint8_t, 16> bytes{};
  // RAND_bytes answers 1 on success. Any other result must raise, or the zeroed buffer could pass
  // for a new identifier.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw EOSError("The secure random source failed", ERROR_GEN_FAILURE);
  TGUID guid = FromBytes(bytes);
  // The top four bits of D3 become the version, so the third group of the text starts with 4.
  guid.D3 = static_cast<std::uint16_t>((guid.D3 & 0x0FFF) | 0x4000);
  // The top two bits become binary 10, the variant, so the fourth group starts with 8, 9, A or B.
  guid.D4[0] = static_cast<std::uint8_t>((guid.D4[0] & 0x3F) | 0x80);
  return guid;
}

// AValue is assigned only after the whole text has been accepted; a refusal leaves it as it was.
bool TGUID::TryParse(std::string_view AText, TGUID& AValue) noexcept {
  if (AText.size() == 38) {
    if (AText.front() != '{' || AText.back() != '}')
      return false;
    AText = AText.substr(1, 36);
  } else if (AText.size() != 36) {
    return false;
  }
  // 36 characters: 32 digits with hyphens at 8, 13, 18 and 23; digit pairs never straddle one.
  std::array<std::uint8_t, 16> raw{}; // in text order
  std::size_t n = 0;
  for (std::size_t i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (AText[i] != '-')
        return false;
      continue;
    }
    const int hi = quil::HexDigitValue(AText[i]);
    // Steps i within the body, so that each pass takes two digits. The length test above keeps
    // this index in range.
    const int lo = quil::HexDigitValue(AText[++i]);
    if (hi < 0 || lo < 0)
      return false;
    raw[n++] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  TGUID g;
  // Text order is highest byte first: "00112233" gives D1 = 0x00112233, which ToBytes stores as 33
  // 22 11 00.
  g.D1 = static_cast<std::uint32_t>(raw[0]) << 24 | static_cast<std::uint32_t>(raw[1]) << 16 |
         static_cast<std::uint32_t>(raw[2]) << 8 | raw[3];
  g.D2 = static_cast<std::uint16_t>(raw[4] << 8 | raw[5]);
  g.D3 = static_cast<std::uint16_t>(raw[6] << 8 | raw[7]);
  for (std::size_t i = 0; i < 8; ++i)
    g.D4[i] = raw[8 + i];
  AValue = g;
  return true;
}

TGUID TGUID::Parse(std::string_view AText) {
  TGUID g;
  if (!TryParse(AText, g))
    throw EConvertError::CreateFmt("'{}' is not a valid GUID value", AText);
  return g;
}

std::string TGUID::ToString() const {
  // Doubled braces print as one, so the first field follows a literal brace. The fixed widths keep
  // leading zeros and make the text 38 characters long, which both parsers accept.
  return fmt::format("{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}", D1, D2, D3, D4[0],
                     D4[1], D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
}

std::array<std::uint8_t, 16> TGUID::ToBytes() const noexcept {
  std::array<std::uint8_t, 16> b{};
  // Shifting instead of copying memory gives the same bytes on a machine of either byte order.
  for (std::size_t i = 0; i < 4; ++i)
    b[i] = static_cast<std::uint8_t>(D1 >> (8 * i));
  b[4] = static_cast<std::uint8_t>(D2);
  b[5] = static_cast<std::uint8_t>(D2 >> 8);
  b[6] = static_cast<std::uint8_t>(D3);
  b[7] = static_cast<std::uint8_t>(D3 >> 8);
  for (std::size_t i = 0; i < 8; ++i)
    b[8 + i] = D4[i];
  return b;
}

// Exact inverse of ToBytes. The span's fixed size makes the length part of the type, so no test is
// needed.
TGUID TGUID::FromBytes(std::span<const std::uint8_t, 16> ABytes) noexcept {
  TGUID g;
  g.D1 = static_cast<std::uint32_t>(ABytes[0]) | static_cast<std::uint32_t>(ABytes[1]) << 8 |
         static_cast<std::uint32_t>(ABytes[2]) << 16 | static_cast<std::uint32_t>(ABytes[3]) << 24;
  g.D2 = static_cast<std::uint16_t>(ABytes[4] | ABytes[5] << 8);
  g.D3 = static_cast<std::uint16_t>(ABytes[6] | ABytes[7] << 8);
  for (std::size_t i = 0; i < 8; ++i)
    g.D4[i] = ABytes[8 + i];
  return g;
}

TGUID CreateGUID() {
  return TGUID::NewGuid();
}

std::string GUIDToString(const TGUID& AGuid) {
  return AGuid.ToString();
}

TGUID StringToGUID(std::string_view AText) {
  TGUID g;
  // The length test shuts out the form without braces, which TryParse alone would accept.
  if (AText.size() != 38 || !TGUID::TryParse(AText, g))
    throw EConvertError::CreateFmt("'{}' is not a valid GUID value", AText);
  return g;
}

std::string NewGuidString() {
  return TGUID::NewGuid().ToString();
}

} // namespace quil

std::size_t std::hash<quil::TGUID>::operator()(const quil::TGUID& AGuid) const noexcept {
  // Hashes the same 16 bytes that the fields hold, so equal identifiers hash alike.
  const auto b = AGuid.ToBytes();
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    lo |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    hi |= static_cast<std::uint64_t>(b[8 + i]) << (8 * i);
  }
  // Multiplying one half first keeps the halves from simply cancelling: with a plain exclusive-or,
  // every identifier with equal halves would hash to 0.
  return static_cast<std::size_t>(lo ^ (hi * 0x9E3779B97F4A7C15ull));
}
