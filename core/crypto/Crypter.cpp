/*
 * Enciphers and deciphers texts and whole streams under a key derived from the pass-phrase file.
 * Each operation on non-empty text and each stream operation builds a new cipher through
 * NewCipher, so chaining starts afresh and a changed file takes effect on the next call. Texts are
 * transformed in memory and carried as hexadecimal. Streams go piece by piece into a scratch
 * stream, which is copied back over the original once all of it has been transformed.
 */
#include "core/crypto/Crypter.h"

#include "core/crypto/BlowfishCTSx.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/SecretFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/rtl/WindowsErrors.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <span>
#include <vector>

namespace quil::dcuCrypter {

namespace {

bool IsPrintable1252(std::uint8_t AByte) {
  // Control characters and the five code points that Windows-1252 leaves undefined.
  return AByte >= 0x20 && AByte != 0x7F && AByte != 0x81 && AByte != 0x8D && AByte != 0x8F && AByte != 0x90 &&
         AByte != 0x9D;
}

// The key is the RIPEMD-256 digest of the pass phrase, read anew for every call.
TRipeMD256Digest LoadKey() {
  auto path = PassPhraseFile();
  // Two bytes more than the phrase leave room for a CR LF at the end.
  platform::TSecretBytes phrase = platform::ReadSecretFile(path, PassPhraseLength + 2);
  std::size_t length = phrase.size();
  // LF is cut before CR, so "\n", "\r\n" and a lone "\r" are all accepted, and the key is the same
  // with or without them. Just one line break goes: a second one makes the length wrong and the
  // phrase invalid.
  if (length > 0 && phrase.data()[length - 1] == '\n')
    --length;
  if (length > 0 && phrase.data()[length - 1] == '\r')
    --length;
  bool valid = length == PassPhraseLength;
  for (std::size_t i = 0; valid && i < length; ++i)
    valid = IsPrintable1252(phrase.data()[i]);
  if (!valid)
    throw platform::ESecretFileError(fmt::format(
        "Secret file \"{}\" does not hold a pass phrase of {} printable characters", path.string(), PassPhraseLength));
  return RipeMD256(std::span<const std::uint8_t>(phrase.data(), length));
}

// The Blowfish key schedule keeps what it needs; the digest itself is wiped at once.
struct TKey {
  TRipeMD256Digest Digest = LoadKey();
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on an object about to die.
  ~TKey() { OPENSSL_cleanse(Digest.data(), Digest.size()); }
};

TBlowfishCTSx NewCipher() {
  TKey key;
  // The cipher cannot be copied or moved; it is built directly in the caller's object, and the key
  // is wiped after that. The 32-byte digest fits the 4 to 56 bytes that the cipher accepts.
  return TBlowfishCTSx(key.Digest);
}

std::string ToHex(const std::string& ABytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(ABytes.size() * 2, '\0');
  for (std::size_t i = 0; i < ABytes.size(); ++i) {
    // Without the cast a signed char of 0x80 or more would be negative and give a negative index
    // into digits.
    auto byte = static_cast<std::uint8_t>(ABytes[i]);
    text[2 * i] = digits[byte >> 4];
    text[2 * i + 1] = digits[byte & 15];
  }
  return text;
}

std::string FromHex(const std::string& AText) {
  if (AText.size() % 2 != 0)
    throw EConvertError("Invalid hexadecimal text: odd number of digits");
  std::string bytes(AText.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int high = quil::HexDigitValue(AText[2 * i]);
    int low = quil::HexDigitValue(AText[2 * i + 1]);
    // The message names the first bad digit of the pair by its zero-based position in the text:
    // "4G" fails at 1.
    if (high < 0 || low < 0)
      throw EConvertError::CreateFmt("Invalid hexadecimal text: '{}' at {}", AText[2 * i + (high < 0 ? 0 : 1)],
                                     2 * i + (high < 0 ? 0 : 1));
    // "4a" gives 4 * 16 + 10 = 74.
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// Takes the text by value so that it can be enciphered in place without touching the caller's
// string. Empty text returns before the key is loaded and thus needs no pass-phrase file.
std::string Encipher(std::string ABytes) {
  if (ABytes.empty())
    return {};
  TBlowfishCTSx cipher = NewCipher();
  auto* data = reinterpret_cast<std::uint8_t*>(ABytes.data());
  cipher.Encode(data, data, ABytes.size());
  return ToHex(ABytes);
}

// The scratch of a large stream: a file in the temporary folder that no other process can
// open, as it has no name (or loses it at once where the file system cannot do that).
class TScratchFileStream : public THandleStream {
public:
  TScratchFileStream() : THandleStream(Create()) {}
  // Create gives up its ownership of the descriptor through Release, so it is closed here.
  ~TScratchFileStream() override { platform::TFileDescriptor(FHandle).Close(); }

private:
  // Static because it runs to supply the base class argument, before the object exists.
  static int Create() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
      throw EFCreateError::CreateFmt("Cannot create a scratch file: no temporary folder. {}", error.message());
    platform::TFileDescriptor file = platform::CreateAnonymousFile(folder);
    if (!file)
      throw EFCreateError::CreateFmt("Cannot create a scratch file in \"{}\". {}", folder.string(),
                                     SysErrorMessage(WindowsErrorFromErrno(errno)));
    return file.Release();
  }
};

void TransformStream(TStream& AStream, bool AEncode) {
  // Loading the key comes first, so a missing or invalid pass phrase raises before the stream is
  // touched.
  TBlowfishCTSx cipher = NewCipher();
  const std::int64_t size = AStream.GetSize();
  std::unique_ptr<TStream> scratch;
  // The threshold is 10,485,760 bytes; a stream of exactly that size already uses the file.
  if (size < static_cast<std::int64_t>(ScratchThreshold))
    scratch = std::make_unique<TMemoryStream>();
  else
    scratch = std::make_unique<TScratchFileStream>();

  const std::int64_t position = AStream.GetPosition();
  // A whole number of blocks, so that only the last piece can end in a partial block.
  std::vector<std::uint8_t> buffer(1 << 20);
  AStream.SetPosition(0);
  for (std::int64_t done = 0; done < size;) {
    auto piece =
        static_cast<std::int64_t>(std::min<std::uint64_t>(buffer.size(), static_cast<std::uint64_t>(size - done)));
    AStream.ReadBuffer(buffer.data(), piece);
    if (AEncode)
      cipher.Encode(buffer.data(), buffer.data(), static_cast<std::size_t>(piece));
    else
      cipher.Decode(buffer.data(), buffer.data(), static_cast<std::size_t>(piece));
    scratch->WriteBuffer(buffer.data(), piece);
    done += piece;
  }
  // From here on the original is overwritten. The result has the same length, so the stream
  // neither grows nor needs cutting.
  AStream.SetPosition(0);
  scratch->SetPosition(0);
  if (size > 0)
    AStream.CopyFrom(*scratch, size);
  AStream.SetPosition(position);
}

} // namespace

std::filesystem::path PassPhraseFile() {
  return platform::MachineSettingPath(PassPhraseSetting, platform::DataDir() / "crypter.passphrase");
}

std::string EncryptString(const std::string& AText) {
  return Encipher(AText);
}

std::string EncryptAnsiString(const std::string& AText) {
  // The same path as EncryptString: equal bytes give equal results, whatever their encoding.
  return Encipher(AText);
}

std::string DecryptString(const std::string& AText) {
  if (AText.empty())
    return {};
  // Malformed hexadecimal raises here, before the pass-phrase file is read.
  std::string bytes = FromHex(AText);
  TBlowfishCTSx cipher = NewCipher();
  auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
  cipher.Decode(data, data, bytes.size());
  // Decode does not judge its result, so text enciphered under another pass phrase comes to light
  // here if its bytes are not UTF-8. Text from EncryptAnsiString raises too when its bytes are not
  // UTF-8, such as a lone 0xE9.
  if (!IsValidUtf8(bytes))
    throw EConvertError("No mapping for the Unicode character exists in the target multi-byte code page");
  return bytes;
}

void EncryptStream(TStream& AStream) {
  TransformStream(AStream, true);
}

void DecryptStream(TStream& AStream) {
  TransformStream(AStream, false);
}

} // namespace quil::dcuCrypter
