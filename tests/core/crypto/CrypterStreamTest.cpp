// The cipher's stream form: in place, size and position kept, the same bytes as the text form.

#include "core/crypto/Crypter.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quil::dcuCrypter;

// 64 characters, the length PassPhraseLength demands. SetUp writes it without a line end, so the
// file holds exactly these bytes.
const std::string Phrase = "Ulvex-Quil-test-pass-phrase-0123456789-abcdefghijklmnopqrstuvwxy";

// The same size and seed give the same bytes on every run, so a failing case can be repeated. Each
// byte is the low eight bits of one draw, so zero bytes and bytes above 0x7F occur too.
std::string RandomText(std::size_t ASize, unsigned ASeed) {
  std::mt19937 random(ASeed);
  std::string bytes(ASize, '\0');
  for (auto& byte : bytes)
    byte = static_cast<char>(random());
  return bytes;
}

// Expects an even number of hexadecimal digits and turns each pair into one byte: "5DC7" becomes
// 0x5D, 0xC7. It lets the text form be compared with raw stream bytes.
std::string HexToText(const std::string& AHex) {
  std::string bytes;
  for (std::size_t i = 0; i < AHex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(AHex.substr(i, 2), nullptr, 16));
  return bytes;
}

class CrypterStream : public testing::Test {
protected:
  // Mode 0600 matters because a phrase file that group or others may read is refused. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    int fd = ::open(PassPhraseFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, Phrase.data(), Phrase.size()), static_cast<ssize_t>(Phrase.size()));
    ::close(fd);
    // The scratch files go to a folder of this test, which must be left empty.
    setenv("TMPDIR", FTemp.Path().c_str(), 1);
  }
  // TMPDIR belongs to the whole process and would otherwise still name this test's folder when
  // later tests run.
  void TearDown() override { unsetenv("TMPDIR"); }

  bool TempIsEmpty() const { return fs::is_empty(FTemp.Path()); }

  quil::test::TempDir FTemp;
};

TEST_F(CrypterStream, SmallStreamsMatchTheTextFormAndKeepTheirPosition) {
  // The sizes lie around multiples of eight, with the empty stream and one byte more than 64 KiB
  // besides.
  for (std::size_t size : {0u, 1u, 7u, 8u, 9u, 16u, 1000u, 65537u}) {
    std::string plain = RandomText(size, static_cast<unsigned>(size));
    quil::TMemoryStream stream;
    stream.WriteBuffer(plain);
    // A third of the way in, for example 21845 of 65537, so that a cipher starting at the position
    // instead of at byte 0 would be caught below.
    const std::int64_t position = static_cast<std::int64_t>(size / 3);
    stream.SetPosition(position);

    EncryptStream(stream);
    EXPECT_EQ(stream.GetPosition(), position);
    ASSERT_EQ(stream.GetSize(), static_cast<std::int64_t>(size));
    EXPECT_EQ(std::string(stream.Bytes()), HexToText(EncryptAnsiString(plain))) << size;

    DecryptStream(stream);
    EXPECT_EQ(stream.GetPosition(), position);
    EXPECT_EQ(std::string(stream.Bytes()), plain) << size;
  }
}

TEST_F(CrypterStream, ScratchFileFromTenMebibytesOnAndNeverLeftBehind) {
  // Without a usable temporary folder only the large stream fails, and unharmed.
  const std::string prefix = RandomText(4096, 1);
  // One byte below the threshold and exactly on it, so the comparison in the cipher must include
  // the threshold itself.
  for (std::size_t size : {ScratchThreshold - 1, ScratchThreshold}) {
    std::string plain = prefix + RandomText(size - prefix.size(), 2);
    quil::TMemoryStream stream;
    stream.WriteBuffer(plain);
    stream.SetPosition(123);

    setenv("TMPDIR", (FTemp.Path() / "missing").c_str(), 1);
    if (size >= ScratchThreshold) {
      // The scratch file has to be created before the stream is touched, or the checks on bytes
      // and position after the failure would not hold.
      EXPECT_THROW(EncryptStream(stream), quil::EFCreateError);
      EXPECT_EQ(stream.Bytes(), plain) << "left as it was";
      EXPECT_EQ(stream.GetPosition(), 123);
    }
    setenv("TMPDIR", FTemp.Path().c_str(), 1);

    EncryptStream(stream);
    EXPECT_EQ(stream.GetPosition(), 123);
    // Only the first 4096 bytes are compared with the text form. This relies on output bytes not
    // depending on later input.
    EXPECT_EQ(stream.Bytes().substr(0, prefix.size()), HexToText(EncryptAnsiString(prefix)));
    EXPECT_TRUE(TempIsEmpty());
    DecryptStream(stream);
    EXPECT_EQ(stream.GetPosition(), 123);
    EXPECT_TRUE(stream.Bytes() == plain) << size;
    EXPECT_TRUE(TempIsEmpty());
  }
}

TEST_F(CrypterStream, FileStreamsAreTransformedInPlace) {
  const std::string plain = RandomText(ScratchThreshold + 5, 3);
  // Normalising "folder/../data.bin" puts the file beside the temporary folder, not in it, so the
  // test must remove it by hand at the end.
  const std::string name = (FTemp.Path() / ".." / "data.bin").lexically_normal().string();
  {
    // The inner block closes the file before its content is loaded by name.
    quil::TFileStream file(name, quil::fmCreate);
    file.WriteBuffer(plain);
    EncryptStream(file);
    // Writing left the position at the end, and encryption must put it back there. The reopened
    // file below starts at 0 and must stay at 0.
    EXPECT_EQ(file.GetPosition(), static_cast<std::int64_t>(plain.size()));
  }
  quil::TMemoryStream stored;
  stored.LoadFromFile(name);
  EXPECT_EQ(stored.GetSize(), static_cast<std::int64_t>(plain.size()));
  EXPECT_FALSE(stored.Bytes() == plain);
  {
    quil::TFileStream file(name, quil::fmOpenReadWrite);
    DecryptStream(file);
    EXPECT_EQ(file.GetPosition(), 0);
  }
  stored.LoadFromFile(name);
  EXPECT_TRUE(stored.Bytes() == plain);
  fs::remove(name);
}

TEST_F(CrypterStream, WithoutThePassPhraseTheStreamStaysAsItWas) {
  // With no phrase there is no key, so the error has to come before the first byte is overwritten.
  fs::remove(PassPhraseFile());
  quil::TMemoryStream stream;
  stream.WriteBuffer("clear text");
  EXPECT_ANY_THROW(EncryptStream(stream));
  EXPECT_EQ(stream.Bytes(), "clear text");
}

} // namespace
