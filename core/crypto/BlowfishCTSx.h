#pragma once
// The primitives of the built-in cipher: RIPEMD-256 and Blowfish in the chained mode with a
// stolen tail that keeps the output as long as the input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quil {

using TRipeMD256Digest = std::array<std::uint8_t, 32>;

TRipeMD256Digest RipeMD256(std::span<const std::uint8_t> AData);

// Blowfish with a derived vector: V = E(FF..FF); F := V. Each whole block is
// C = E(P xor F) xor F, F := C. A tail shorter than a block is enciphered byte by byte in
// cipher feedback on the cipher bytes (8-bit shift register over F), so no padding is needed.
// Encode and Decode may be called on consecutive pieces of one message; every piece but the
// last must be a whole number of blocks.
class TBlowfishCTSx {
public:
  static constexpr std::size_t BlockSize = 8;

  // A key of 4 to 56 bytes.
  explicit TBlowfishCTSx(std::span<const std::uint8_t> AKey);
  ~TBlowfishCTSx();
  TBlowfishCTSx(const TBlowfishCTSx&) = delete;
  TBlowfishCTSx& operator=(const TBlowfishCTSx&) = delete;

  // ASource and ADest may be the same buffer.
  void Encode(const std::uint8_t* ASource, std::uint8_t* ADest, std::size_t ASize);
  void Decode(const std::uint8_t* ASource, std::uint8_t* ADest, std::size_t ASize);

  // One block of the plain cipher (ECB), for checks against other implementations.
  void EncryptBlock(const std::uint8_t* ASource, std::uint8_t* ADest) const;
  void DecryptBlock(const std::uint8_t* ASource, std::uint8_t* ADest) const;

private:
  struct TImpl;
  void Tail(const std::uint8_t* ASource, std::uint8_t* ADest, std::size_t ASize, bool AEncode);
  std::unique_ptr<TImpl> FImpl;
  std::array<std::uint8_t, BlockSize> FFeedback{};
  bool FFinished = false;
};

} // namespace quil
