/*
 * Wraps the Crypto++ primitives and adds the chaining between blocks. The constructor sets up both
 * key schedules and derives the first feedback block; Encode and Decode then carry FFeedback from
 * block to block and from call to call, and hand any remainder to Tail. As both directions share
 * that state, an object serves one message in one direction, with its pieces passed in order.
 */
#include "core/crypto/BlowfishCTSx.h"

#include "platform/rtl/SysUtils.h"

#include <crypto++/blowfish.h>
#include <crypto++/ripemd.h>
#include <cstring>

namespace quil {

TRipeMD256Digest RipeMD256(std::span<const std::uint8_t> AData) {
  TRipeMD256Digest digest{};
  CryptoPP::RIPEMD256 hash;
  hash.CalculateDigest(digest.data(), AData.data(), AData.size());
  return digest;
}

struct TBlowfishCTSx::TImpl {
  CryptoPP::Blowfish::Encryption Enc;
  CryptoPP::Blowfish::Decryption Dec;
};

TBlowfishCTSx::TBlowfishCTSx(std::span<const std::uint8_t> AKey) : FImpl(new TImpl) {
  if (AKey.size() < CryptoPP::Blowfish::MIN_KEYLENGTH || AKey.size() > CryptoPP::Blowfish::MAX_KEYLENGTH)
    throw EArgumentOutOfRangeException::CreateFmt("Blowfish key of {} bytes", AKey.size());
  FImpl->Enc.SetKey(AKey.data(), AKey.size());
  FImpl->Dec.SetKey(AKey.data(), AKey.size());
  FFeedback.fill(0xFF);
  // Enciphers the eight FF bytes in place, which makes the start vector depend on the key alone.
  FImpl->Enc.ProcessBlock(FFeedback.data());
}

// Defaulted here, where TImpl is complete, because unique_ptr needs the full type to delete it.
TBlowfishCTSx::~TBlowfishCTSx() = default;

void TBlowfishCTSx::EncryptBlock(const std::uint8_t* ASource, std::uint8_t* ADest) const {
  FImpl->Enc.ProcessBlock(ASource, ADest);
}

void TBlowfishCTSx::DecryptBlock(const std::uint8_t* ASource, std::uint8_t* ADest) const {
  FImpl->Dec.ProcessBlock(ASource, ADest);
}

void TBlowfishCTSx::Encode(const std::uint8_t* ASource, std::uint8_t* ADest, std::size_t ASize) {
  // Once Tail has run, the feedback no longer sits on a block boundary, so more data is refused;
  // an empty piece still passes.
  if (FFinished && ASize > 0)
    throw EInvalidOperation("The cipher already enciphered a last, partial block");
  std::uint8_t block[BlockSize];
  std::size_t i = 0;
  for (; i + BlockSize <= ASize; i += BlockSize) {
    for (std::size_t j = 0; j < BlockSize; ++j)
      block[j] = ASource[i + j] ^ FFeedback[j];
    FImpl->Enc.ProcessAndXorBlock(block, FFeedback.data(), ADest + i);
    std::memcpy(FFeedback.data(), ADest + i, BlockSize);
  }
  // Of a 20-byte message, two blocks are done above and 4 bytes are left here; a message under 8
  // bytes is all tail.
  Tail(ASource + i, ADest + i, ASize - i, true);
}

void TBlowfishCTSx::Decode(const std::uint8_t* ASource, std::uint8_t* ADest, std::size_t ASize) {
  if (FFinished && ASize > 0)
    throw EInvalidOperation("The cipher already deciphered a last, partial block");
  std::uint8_t block[BlockSize];
  std::uint8_t cipher[BlockSize];
  std::size_t i = 0;
  for (; i + BlockSize <= ASize; i += BlockSize) {
    // The cipher block is saved first, because with a shared buffer the write to ADest destroys it
    // and it is still needed as the next feedback.
    std::memcpy(cipher, ASource + i, BlockSize);
    for (std::size_t j = 0; j < BlockSize; ++j)
      block[j] = cipher[j] ^ FFeedback[j];
    // The inverse of the Encode step: from C = E(P xor F) xor F follows P = D(C xor F) xor F.
    FImpl->Dec.ProcessAndXorBlock(block, FFeedback.data(), ADest + i);
    std::memcpy(FFeedback.data(), cipher, BlockSize);
  }
  Tail(ASource + i, ADest + i, ASize - i, false);
}

void TBlowfishCTSx::Tail(const std::uint8_t* ASource, std::uint8_t* ADest, std::size_t ASize, bool AEncode) {
  if (ASize == 0)
    return;
  std::uint8_t stream[BlockSize];
  for (std::size_t i = 0; i < ASize; ++i) {
    // Both directions use the encryption, since the tail only needs the same key stream byte to
    // xor with.
    FImpl->Enc.ProcessBlock(FFeedback.data(), stream);
    std::uint8_t in = ASource[i];
    std::uint8_t out = in ^ stream[0];
    std::memmove(FFeedback.data(), FFeedback.data() + 1, BlockSize - 1);
    // The register takes in the cipher byte, which is the output when enciphering and the input
    // when deciphering; otherwise the two sides would drift apart after one byte.
    FFeedback[BlockSize - 1] = AEncode ? out : in;
    ADest[i] = out;
  }
  FFinished = true;
}

} // namespace quil
