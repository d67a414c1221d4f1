/*
 * Enciphers texts to hexadecimal and back under a key derived from the pass-phrase file.
 * Encryption runs from the bytes through the cipher to ToHex; decryption goes through FromHex and
 * the cipher, then checks that the result is UTF-8. No key or cipher is kept between calls: each
 * non-empty encryption, and each decryption of well-formed hexadecimal, reads the file and starts
 * a new chain.
 */
#include "core/crypto/dcuCrypter.h"

#include "core/crypto/BlowfishCTSx.h"
#include "platform/PlatformPaths.h"
#include "platform/SecretFile.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <openssl/crypto.h>
#include <span>
#include <string_view>

namespace quil::dcuCrypter {

namespace {

bool IsPrintable1252(std::uint8_t AByte) {
  // Control characters and the five code points that Windows-1252 leaves undefined.
  return AByte >= 0x20 && AByte != 0x7F && AByte != 0x81 && AByte != 0x8D && AByte != 0x8F &&
         AByte != 0x90 && AByte != 0x9D;
}

// The key is the RIPEMD-256 digest of the pass phrase, read anew for every call.
TRipeMD256Digest LoadKey() {
  auto path = PassPhraseFile();
  platform::TSecretBytes phrase = platform::ReadSecretFile(path, PassPhraseLength + 2);
  // Only this local length shrinks when the line break is cut, and just the bytes before it are
  // checked and hashed. A file with 64 characters and CR LF has 66 bytes, the limit given to the
  // read.
  std::size_t length = phrase.size();
  if (length > 0 && phrase.data()[length - 1] == '\n')
    --length;
  if (length > 0 && phrase.data()[length - 1] == '\r')
    --length;
  bool valid = length == PassPhraseLength;
  // The loop stops at the first bad byte and does not run at all when the length is wrong.
  for (std::size_t i = 0; valid && i < length; ++i)
    valid = IsPrintable1252(phrase.data()[i]);
  if (!valid)
    throw platform::ESecretFileError(fmt::format(
        "Secret file \"{}\" does not hold a pass phrase of {} printable characters",
        path.string(), PassPhraseLength));
  return RipeMD256(std::span<const std::uint8_t>(phrase.data(), length));
}

// The Blowfish key schedule keeps what it needs; the digest itself is wiped at once.
struct TKey {
  TRipeMD256Digest Digest = LoadKey();
  // Runs on every way out of NewCipher, also when the cipher's constructor raises.
  ~TKey() { OPENSSL_cleanse(Digest.data(), Digest.size()); }
};

TBlowfishCTSx NewCipher() {
  TKey key;
  return TBlowfishCTSx(key.Digest);
}

std::string ToHex(const std::string& ABytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(ABytes.size() * 2, '\0');
  for (std::size_t i = 0; i < ABytes.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(ABytes[i]);
    // The high half comes first: byte 0xAF gives 10 and 15, thus "AF".
    text[2 * i] = digits[byte >> 4];
    text[2 * i + 1] = digits[byte & 15];
  }
  return text;
}

int HexValue(char AChar) {
  if (AChar >= '0' && AChar <= '9')
    return AChar - '0';
  if (AChar >= 'A' && AChar <= 'F')
    return AChar - 'A' + 10;
  if (AChar >= 'a' && AChar <= 'f')
    return AChar - 'a' + 10;
  // No digit has this value, so FromHex can tell an invalid character from a zero.
  return -1;
}

std::string FromHex(const std::string& AText) {
  // Checked first, because the loop reads two characters for each byte.
  if (AText.size() % 2 != 0)
    throw EConvertError("Invalid hexadecimal text: odd number of digits");
  std::string bytes(AText.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int high = HexValue(AText[2 * i]);
    int low = HexValue(AText[2 * i + 1]);
    if (high < 0 || low < 0)
      throw EConvertError::CreateFmt("Invalid hexadecimal text: '{}' at {}",
                                     AText[2 * i + (high < 0 ? 0 : 1)],
                                     2 * i + (high < 0 ? 0 : 1));
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view AText) {
  std::size_t i = 0;
  while (i < AText.size()) {
    auto byte = static_cast<std::uint8_t>(AText[i]);
    std::size_t count;
    std::uint32_t code;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      // The count is the number of bytes that follow the lead byte, and the mask keeps the lead
      // byte's share of the code point.
      count = 1;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      count = 2;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      count = 3;
      code = byte & 0x07;
    } else {
      // Reached by a continuation byte without a lead (0x80 to 0xBF) and by 0xF8 and above.
      return false;
    }
    // The last byte of the sequence is at i + count, so a sequence cut off by the end of the text
    // fails before it is read.
    if (i + count >= AText.size())
      return false;
    for (std::size_t j = 1; j <= count; ++j) {
      auto next = static_cast<std::uint8_t>(AText[i + j]);
      if ((next & 0xC0) != 0x80)
        return false;
      // Each byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each count; entry 0 is a filler, as count is 1 to 3 here.
    // C0 80 yields 0, below 0x80, and is refused as overlong, while F5 80 80 80 yields 0x140000
    // and fails the upper limit.
    static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[count] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += count + 1;
  }
  return true;
}

std::string Encipher(std::string ABytes) {
  // Returns before NewCipher, so empty text needs no pass-phrase file.
  if (ABytes.empty())
    return {};
  TBlowfishCTSx cipher = NewCipher();
  auto* data = reinterpret_cast<std::uint8_t*>(ABytes.data());
  // Source and destination are the same buffer, which the cipher permits; the length stays, and
  // ToHex then doubles it.
  cipher.Encode(data, data, ABytes.size());
  return ToHex(ABytes);
}

} // namespace

std::filesystem::path PassPhraseFile() {
  // The second argument is the default location, in the data folder.
  return platform::MachineSettingPath(PassPhraseSetting,
                                      platform::DataDir() / "crypter.passphrase");
}

std::string EncryptString(const std::string& AText) { return Encipher(AText); }

std::string EncryptAnsiString(const std::string& AText) { return Encipher(AText); }

std::string DecryptString(const std::string& AText) {
  if (AText.empty())
    return {};
  // Bad hexadecimal raises here, before the key is read.
  std::string bytes = FromHex(AText);
  TBlowfishCTSx cipher = NewCipher();
  auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
  cipher.Decode(data, data, bytes.size());
  // The cipher itself reports no wrong key; a different pass phrase shows only where the bytes it
  // yields are not UTF-8.
  if (!IsUtf8(bytes))
    throw EConvertError(
        "No mapping for the Unicode character exists in the target multi-byte code page");
  return bytes;
}

} // namespace quil::dcuCrypter
