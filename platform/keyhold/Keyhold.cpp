// Keyhold: AES-256-GCM over OpenSSL behind a C interface (see Keyhold.h).

#include "platform/keyhold/Keyhold.h"
#include "platform/rtl/SysUtils.h"

#include "platform/PlatformPaths.h"
#include "platform/SecretFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string>
#include <string_view>

#define KEYHOLD_EXPORT __attribute__((visibility("default")))

namespace {

using quil::platform::TSecretBytes;

// Leads every non-empty encrypted text and is also authenticated with it, so a changed prefix
// makes existing texts fail to decrypt.
constexpr std::string_view Prefix = "KH1:";
constexpr std::size_t KeySize = 32;
constexpr std::size_t NonceSize = 12;
// The sealed bytes are nonce, ciphertext, tag: a 5-byte text gives 12 + 5 + 16 = 33 bytes, 44
// Base64 characters, 48 with the prefix.
constexpr std::size_t TagSize = 16;
// The largest text we take: far above any password, far below what could overflow a size.
constexpr std::size_t MaxInput = std::size_t{64} << 20;

// Carries a result code up to Guarded, which returns it, so no exception crosses the C interface.
struct TKeyholdError {
  int Code;
};

[[noreturn]] void Fail(int ACode) {
  throw TKeyholdError{ACode};
}

// The key file's 64 hex digits, optionally followed by one line break.
TSecretBytes LoadKey() {
  auto path = quil::platform::MachineSettingPath("KeyholdKeyFile", quil::platform::DataDir() / "keyhold.key");
  TSecretBytes text;
  try {
    // The limit of 66 bytes leaves room for 64 digits and a CR LF.
    text = quil::platform::ReadSecretFile(path, 2 * KeySize + 2);
  } catch (const quil::Exception&) {
    Fail(KEYHOLD_E_NO_KEY);
  }
  std::size_t length = text.size();
  // LF goes before CR so that a CR LF pair is removed whole; a second line break leaves the length
  // wrong and the key is refused.
  if (length > 0 && text.data()[length - 1] == '\n')
    --length;
  if (length > 0 && text.data()[length - 1] == '\r')
    --length;
  if (length != 2 * KeySize)
    Fail(KEYHOLD_E_NO_KEY);
  TSecretBytes key(KeySize);
  for (std::size_t i = 0; i < KeySize; ++i) {
    int high = quil::HexDigitValue(text.data()[2 * i]);
    int low = quil::HexDigitValue(text.data()[2 * i + 1]);
    if (high < 0 || low < 0)
      Fail(KEYHOLD_E_NO_KEY);
    key.data()[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return key;
}

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const unsigned char* AData, std::size_t ASize) {
  std::string result;
  result.reserve((ASize + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= ASize; i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46 and so "TWFu".
    std::uint32_t n = (AData[i] << 16) | (AData[i + 1] << 8) | AData[i + 2];
    result += Base64Alphabet[(n >> 18) & 63];
    result += Base64Alphabet[(n >> 12) & 63];
    result += Base64Alphabet[(n >> 6) & 63];
    result += Base64Alphabet[n & 63];
  }
  // One or two bytes remain, their missing low bits zero: "M" becomes "TQ==" and "Ma" becomes
  // "TWE=".
  if (i < ASize) {
    std::uint32_t n = AData[i] << 16;
    if (i + 1 < ASize)
      n |= AData[i + 1] << 8;
    result += Base64Alphabet[(n >> 18) & 63];
    result += Base64Alphabet[(n >> 12) & 63];
    result += (i + 1 < ASize) ? Base64Alphabet[(n >> 6) & 63] : '=';
    result += '=';
  }
  return result;
}

int Base64Value(char AChar) {
  if (AChar >= 'A' && AChar <= 'Z')
    return AChar - 'A';
  if (AChar >= 'a' && AChar <= 'z')
    return AChar - 'a' + 26;
  if (AChar >= '0' && AChar <= '9')
    return AChar - '0' + 52;
  if (AChar == '+')
    return 62;
  if (AChar == '/')
    return 63;
  // '=' lands here too, which is how the decoder rejects padding in a wrong place.
  return -1;
}

// Strict: whole quads, padding only at the end, no stray bits.
bool Base64Decode(std::string_view AText, std::string& AResult) {
  // At least four characters from here on, so reading the last two below stays in range.
  if (AText.empty() || AText.size() % 4 != 0)
    return false;
  std::size_t padding = 0;
  if (AText.back() == '=')
    padding = (AText[AText.size() - 2] == '=') ? 2 : 1;
  AResult.clear();
  AResult.reserve(AText.size() / 4 * 3);
  for (std::size_t i = 0; i < AText.size(); i += 4) {
    bool last = i + 4 == AText.size();
    std::uint32_t n = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      int value;
      if (last && j >= 4 - padding) {
        value = 0;
      } else {
        value = Base64Value(AText[i + j]);
        if (value < 0)
          return false;
      }
      n = (n << 6) | static_cast<std::uint32_t>(value);
    }
    AResult += static_cast<char>((n >> 16) & 0xFF);
    // Bits that padding drops must be zero: "TQ==" decodes to "M", but "TR==" leaves 0x1000 in the
    // low 16 bits and is refused. Each byte string thus has a single accepted spelling.
    if (!last || padding < 2)
      AResult += static_cast<char>((n >> 8) & 0xFF);
    else if ((n & 0xFFFF) != 0)
      return false;
    if (!last || padding < 1)
      AResult += static_cast<char>(n & 0xFF);
    else if ((n & 0xFF) != 0)
      return false;
  }
  return true;
}

struct TCipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ACtx) const { EVP_CIPHER_CTX_free(ACtx); }
};
using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxDeleter>;

TCipherCtx NewContext() {
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx)
    Fail(KEYHOLD_E_INTERNAL);
  return ctx;
}

// The OpenSSL calls used here report success as 1; 0 and negative results both count as failure.
void Check(int AResult, int ACode = KEYHOLD_E_INTERNAL) {
  if (AResult != 1)
    Fail(ACode);
}

std::string Encrypt(std::string_view AInput) {
  // The key is loaded before the empty check, so a missing or malformed key file is reported even
  // for empty input. Empty text encrypts to empty text, without a prefix, and Decrypt mirrors
  // this.
  TSecretBytes key = LoadKey();
  if (AInput.empty())
    return {};
  // GCM needs a fresh nonce for each message under one key; a repeat would expose relations
  // between texts and undermine the tag. It also makes equal inputs encrypt differently.
  unsigned char nonce[NonceSize];
  Check(RAND_bytes(nonce, sizeof nonce));

  std::string sealed(NonceSize + AInput.size() + TagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  std::memcpy(out, nonce, NonceSize);
  TCipherCtx ctx = NewContext();
  Check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce));
  int length = 0;
  // A null output buffer passes the prefix as additional authenticated data: covered by the tag,
  // not encrypted. Decrypt must feed the same bytes at the same point.
  Check(EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(Prefix.data()),
                          static_cast<int>(Prefix.size())));
  // The cast to int cannot overflow because Guarded refuses input above MaxInput, 64 MiB.
  Check(EVP_EncryptUpdate(ctx.get(), out + NonceSize, &length, reinterpret_cast<const unsigned char*>(AInput.data()),
                          static_cast<int>(AInput.size())));
  int tail = 0;
  // Final adds no ciphertext in GCM but completes the tag, so it must run before the tag is
  // fetched.
  Check(EVP_EncryptFinal_ex(ctx.get(), out + NonceSize + length, &tail));
  Check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, out + NonceSize + AInput.size()));
  return std::string(Prefix) + Base64Encode(out, sealed.size());
}

// The plain text is built in wiped storage, so a failure leaves none of it behind.
TSecretBytes Decrypt(std::string_view AInput) {
  TSecretBytes key = LoadKey();
  if (AInput.empty())
    return {};
  if (AInput.substr(0, Prefix.size()) != Prefix)
    Fail(KEYHOLD_E_BAD_TEXT);
  std::string sealed;
  // The minimum of 28 bytes keeps the size subtraction below from wrapping around.
  if (!Base64Decode(AInput.substr(Prefix.size()), sealed) || sealed.size() < NonceSize + TagSize)
    Fail(KEYHOLD_E_BAD_TEXT);
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  std::size_t size = sealed.size() - NonceSize - TagSize;

  TSecretBytes plain(size);
  TCipherCtx ctx = NewContext();
  Check(EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), in));
  int length = 0;
  Check(EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(Prefix.data()),
                          static_cast<int>(Prefix.size())));
  // These bytes are not authenticated until the final call succeeds, so nothing may use them
  // earlier.
  Check(EVP_DecryptUpdate(ctx.get(), plain.data(), &length, in + NonceSize, static_cast<int>(size)));
  // The tag is only read here, so the const_cast never leads to a write.
  Check(
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, const_cast<unsigned char*>(in + NonceSize + size)));
  int tail = 0;
  // Final compares the tag; a wrong key or an altered nonce, ciphertext or tag ends here as
  // KEYHOLD_E_BAD_TEXT rather than the default internal error.
  Check(EVP_DecryptFinal_ex(ctx.get(), plain.data() + length, &tail), KEYHOLD_E_BAD_TEXT);
  return plain;
}

// A result buffer: its length in front, so that KeyholdFreeString can wipe all of it.
char* NewResult(const void* AData, std::size_t ASize) {
  // Holds the length, the text and a closing zero. The caller gets a pointer past the length, so
  // only KeyholdFreeString can release it, not free().
  void* block = std::malloc(sizeof(std::size_t) + ASize + 1);
  if (block == nullptr)
    Fail(KEYHOLD_E_INTERNAL);
  std::memcpy(block, &ASize, sizeof ASize);
  char* text = static_cast<char*>(block) + sizeof(std::size_t);
  if (ASize > 0)
    std::memcpy(text, AData, ASize);
  text[ASize] = '\0';
  return text;
}

// Shared frame of both exported conversions: outputs are cleared before anything can fail, so an
// error leaves a null pointer and length zero. A null input is accepted with length zero and read
// as empty text.
template <typename TBody>
int Guarded(const char* AInput, std::size_t AInputLength, char** AOutput, std::size_t* AOutputLength, TBody ABody) {
  if (AOutput == nullptr)
    return KEYHOLD_E_ARGUMENT;
  *AOutput = nullptr;
  if (AOutputLength != nullptr)
    *AOutputLength = 0;
  if ((AInput == nullptr && AInputLength > 0) || AInputLength > MaxInput)
    return KEYHOLD_E_ARGUMENT;
  try {
    std::size_t size = 0;
    *AOutput = ABody(std::string_view(AInput == nullptr ? "" : AInput, AInputLength), size);
    if (AOutputLength != nullptr)
      *AOutputLength = size;
    return KEYHOLD_OK;
  } catch (const TKeyholdError& error) {
    return error.Code;
  } catch (...) {
    // Takes whatever is not a TKeyholdError, such as std::bad_alloc from a growing string.
    return KEYHOLD_E_INTERNAL;
  }
}

} // namespace

extern "C" {

KEYHOLD_EXPORT int EncryptString(const char* AInput, size_t AInputLength, char** AOutput, size_t* AOutputLength) {
  return Guarded(AInput, AInputLength, AOutput, AOutputLength, [](std::string_view AText, std::size_t& ASize) {
    std::string sealed = Encrypt(AText);
    ASize = sealed.size();
    return NewResult(sealed.data(), sealed.size());
  });
}

// Empty input still yields an allocated, zero-length result that the caller must free. Decrypted
// text may contain zero bytes, so the reported length counts, not strlen.
KEYHOLD_EXPORT int DecryptString(const char* AInput, size_t AInputLength, char** AOutput, size_t* AOutputLength) {
  return Guarded(AInput, AInputLength, AOutput, AOutputLength, [](std::string_view AText, std::size_t& ASize) {
    TSecretBytes plain = Decrypt(AText);
    ASize = plain.size();
    return NewResult(plain.data(), plain.size());
  });
}

KEYHOLD_EXPORT void KeyholdFreeString(char* AText) {
  // Null is what a failed call leaves in the output, so callers may free it unconditionally.
  if (AText == nullptr)
    return;
  char* block = AText - sizeof(std::size_t);
  std::size_t size = 0;
  // The length must be read before the wipe erases it. OPENSSL_cleanse is used because a plain
  // memset just before free may be optimised away.
  std::memcpy(&size, block, sizeof size);
  OPENSSL_cleanse(block, sizeof(std::size_t) + size + 1);
  std::free(block);
}

} // extern "C"
