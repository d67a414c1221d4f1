// RIPEMD-256 and Blowfish against published vectors and OpenSSL's own Blowfish.

#include "core/crypto/BlowfishCTSx.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Hex(const std::uint8_t* AData, std::size_t ASize) {
  std::string text;
  // Two digits and the terminating zero that snprintf writes.
  char buffer[3];
  for (std::size_t i = 0; i < ASize; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02x", AData[i]);
    text += buffer;
  }
  return text;
}

Bytes FromHex(const std::string& AText) {
  Bytes bytes;
  // Digits are taken in pairs, and a single digit left at the end is ignored. Text that does not
  // start with a hex digit makes std::stoi throw.
  for (std::size_t i = 0; i + 1 < AText.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(AText.substr(i, 2), nullptr, 16)));
  return bytes;
}

Bytes RandomBytes(std::size_t ASize, unsigned ASeed) {
  // The C++ standard fixes the output of mt19937, so a seed gives the same bytes on every platform
  // and a failure can be repeated.
  std::mt19937 random(ASeed);
  Bytes bytes(ASize);
  for (auto& byte : bytes)
    byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::string Repeat(const std::string& AText, int ACount) {
  std::string result;
  for (int i = 0; i < ACount; ++i)
    result += AText;
  return result;
}

TEST(RipeMD256, PublishedVectors) {
  struct TVector {
    std::string Input;
    const char* Digest;
  };
  // The lengths exercise the padding. RIPEMD works on 64-byte blocks and needs nine bytes for the
  // end marker and the length, so the 56-byte and 62-byte inputs spill into a second block, while
  // the 80-byte one is longer than a block by itself.
  const std::vector<TVector> vectors = {
      {"", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {"a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {"abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {"message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {"abcdefghijklmnopqrstuvwxyz", "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
      {Repeat("1234567890", 8), "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
      {std::string(1000000, 'a'), "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
  };
  for (const auto& vector : vectors) {
    auto digest =
        quil::RipeMD256(std::span(reinterpret_cast<const std::uint8_t*>(vector.Input.data()), vector.Input.size()));
    EXPECT_EQ(Hex(digest.data(), digest.size()), vector.Digest) << "input of " << vector.Input.size() << " bytes";
  }
}

// OpenSSL keeps Blowfish in its legacy provider.
class TOpenSslBlowfish {
public:
  TOpenSslBlowfish() {
    FLegacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading a provider explicitly turns off OpenSSL's automatic fallback to the default one, so
    // that one has to be loaded as well.
    FDefault = OSSL_PROVIDER_load(nullptr, "default");
    // The fetch yields null when the legacy provider is missing. Tests must therefore check
    // Available() before they encrypt.
    FCipher = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
  }
  ~TOpenSslBlowfish() {
    EVP_CIPHER_free(FCipher);
    OSSL_PROVIDER_unload(FDefault);
    OSSL_PROVIDER_unload(FLegacy);
  }
  bool Available() const { return FCipher != nullptr; }

  Bytes EncryptEcb(const Bytes& AKey, const Bytes& APlain) const {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // The order counts: the first call selects the cipher, then the key length is set, and only
    // then is the key handed over. Given together with the cipher, the key would be read with
    // Blowfish's default length of 16 bytes.
    EXPECT_EQ(EVP_EncryptInit_ex2(ctx.get(), FCipher, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(AKey.size())), 1);
    EXPECT_EQ(EVP_EncryptInit_ex2(ctx.get(), nullptr, AKey.data(), nullptr, nullptr), 1);
    // Without padding the output is exactly as long as the input, so APlain must be a multiple of
    // 8 bytes. Update then delivers every block and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(APlain.size());
    int length = 0;
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out.data(), &length, APlain.data(), static_cast<int>(APlain.size())), 1);
    return out;
  }

private:
  OSSL_PROVIDER* FLegacy = nullptr;
  OSSL_PROVIDER* FDefault = nullptr;
  EVP_CIPHER* FCipher = nullptr;
};

// Each block is encrypted on its own, without feedback, which makes the result comparable with
// ECB. APlain must be a multiple of 8 bytes, or the last call would read past its end.
Bytes EncryptBlocks(const quil::TBlowfishCTSx& ACipher, const Bytes& APlain) {
  Bytes out(APlain.size());
  for (std::size_t i = 0; i < APlain.size(); i += 8)
    ACipher.EncryptBlock(APlain.data() + i, out.data() + i);
  return out;
}

TEST(Blowfish, AgreesWithTheOpenSslTool) {
  // The tool takes 16-byte keys for Blowfish and ignores the rest of a longer -K.
  quil::test::TempDir dir;
  const Bytes key = FromHex("0123456789abcdeffedcba9876543210");
  const Bytes plain = RandomBytes(64, 1);
  {
    std::ofstream out(dir / "plain.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(plain.data()), plain.size());
  }
  // With -nopad the tool writes 64 bytes for the 64 bytes of input; padding would add a block that
  // EncryptBlocks does not produce.
  std::string command = "openssl enc -bf-ecb -provider legacy -provider default -nopad -K " +
                        Hex(key.data(), key.size()) + " -in '" + (dir / "plain.bin").string() + "' -out '" +
                        (dir / "cipher.bin").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir / "cipher.bin", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  Bytes expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  quil::TBlowfishCTSx cipher(key);
  Bytes ours = EncryptBlocks(cipher, plain);
  EXPECT_EQ(ours, expected);
  Bytes back(ours.size());
  for (std::size_t i = 0; i < ours.size(); i += 8)
    cipher.DecryptBlock(ours.data() + i, back.data() + i);
  EXPECT_EQ(back, plain);
}

TEST(Blowfish, AgreesWithOpenSslForEveryKeyLength) {
  TOpenSslBlowfish openssl;
  ASSERT_TRUE(openssl.Available()) << "OpenSSL's legacy provider is missing";
  const Bytes plain = RandomBytes(40, 2);
  // Key lengths from 4 to 56 bytes are valid, and both limits are in the list. The checks at the
  // end of the test take the nearest lengths outside, 3 and 57.
  for (std::size_t length : {4u, 8u, 16u, 24u, 32u, 56u}) {
    Bytes key = RandomBytes(length, static_cast<unsigned>(length));
    quil::TBlowfishCTSx cipher(key);
    EXPECT_EQ(EncryptBlocks(cipher, plain), openssl.EncryptEcb(key, plain)) << length;
  }
  // Eric Young's first vector: zero key, zero block.
  quil::TBlowfishCTSx zero(Bytes(8, 0));
  Bytes block(8, 0);
  EXPECT_EQ(Hex(EncryptBlocks(zero, block).data(), 8), "4ef997456198dd78");
  EXPECT_THROW(quil::TBlowfishCTSx(Bytes(3, 1)), quil::EArgumentOutOfRangeException);
  EXPECT_THROW(quil::TBlowfishCTSx(Bytes(57, 1)), quil::EArgumentOutOfRangeException);
}

// The mode written out a second time over OpenSSL's Blowfish, straight from its definition.
Bytes ReferenceEncode(const TOpenSslBlowfish& AOpenSsl, const Bytes& AKey, const Bytes& APlain) {
  // The starting feedback depends on the key: it is the encryption of eight 0xFF bytes.
  Bytes feedback = AOpenSsl.EncryptEcb(AKey, Bytes(8, 0xFF));
  Bytes out;
  std::size_t i = 0;
  // Whole blocks are XORed with the feedback both before and after encryption, and the resulting
  // cipher block becomes the next feedback.
  for (; i + 8 <= APlain.size(); i += 8) {
    Bytes block(8);
    for (int j = 0; j < 8; ++j)
      block[j] = APlain[i + j] ^ feedback[j];
    block = AOpenSsl.EncryptEcb(AKey, block);
    for (int j = 0; j < 8; ++j)
      block[j] ^= feedback[j];
    out.insert(out.end(), block.begin(), block.end());
    feedback = block;
  }
  // The remaining bytes are handled one at a time: each is XORed with the first byte of the
  // encrypted feedback, and the cipher byte is then shifted into the feedback at its end. An input
  // of 20 bytes takes two whole blocks and four such steps, so the output is as long as the input.
  for (; i < APlain.size(); ++i) {
    std::uint8_t c = APlain[i] ^ AOpenSsl.EncryptEcb(AKey, feedback)[0];
    out.push_back(c);
    feedback.erase(feedback.begin());
    feedback.push_back(c);
  }
  return out;
}

TEST(BlowfishCTSx, MatchesItsDefinitionForEveryLengthAndPieceSize) {
  TOpenSslBlowfish openssl;
  ASSERT_TRUE(openssl.Available());
  const Bytes key = RandomBytes(32, 7);
  // Sizes 0 to 41 cover the empty input, inputs shorter than one block and every possible
  // remainder after whole blocks.
  for (std::size_t size = 0; size <= 41; ++size) {
    Bytes plain = RandomBytes(size, static_cast<unsigned>(100 + size));
    Bytes expected = ReferenceEncode(openssl, key, plain);
    // Pieces are multiples of 8, so only the last one can end in a partial block: 41 bytes in
    // pieces of 16 are passed as 16, 16 and 9. The result must not depend on the piece size, which
    // shows that the feedback carries over between calls.
    for (std::size_t piece : {8u, 16u, 64u}) {
      quil::TBlowfishCTSx encoder(key);
      Bytes cipher(plain.size());
      for (std::size_t at = 0; at < size; at += piece) {
        std::size_t n = std::min(piece, size - at);
        encoder.Encode(plain.data() + at, cipher.data() + at, n);
      }
      ASSERT_EQ(cipher, expected) << "size " << size << " piece " << piece;

      quil::TBlowfishCTSx decoder(key);
      // Decoding runs in place, so the decoder has to keep each cipher block for the feedback
      // before it overwrites it.
      Bytes back = cipher;
      for (std::size_t at = 0; at < size; at += piece) {
        std::size_t n = std::min(piece, size - at);
        decoder.Decode(back.data() + at, back.data() + at, n);
      }
      ASSERT_EQ(back, plain) << "size " << size << " piece " << piece;
    }
  }
}

TEST(BlowfishCTSx, NothingFollowsAPartialBlock) {
  quil::TBlowfishCTSx cipher(Bytes(32, 9));
  Bytes data(16, 1);
  // Five bytes end in a partial block, which closes the stream: further data is refused.
  cipher.Encode(data.data(), data.data(), 5);
  EXPECT_THROW(cipher.Encode(data.data(), data.data(), 8), quil::EInvalidOperation);
  // An empty call is still allowed after that; an exception here would fail the test.
  cipher.Encode(data.data(), data.data(), 0);
}

} // namespace
