// The cipher's text form with the pass phrase kept in its protected file.

#include "core/crypto/Crypter.h"
#include "platform/SecretFile.h"
#include "platform/windows/Registry.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quil::dcuCrypter;

const std::string PhraseA = "Ulvex-Quil-test-pass-phrase-0123456789-abcdefghijklmnopqrstuvwxy";
// Also 64 characters, with blanks and punctuation, so only its content sets it apart from PhraseA
// and a changed result must come from the key.
const std::string PhraseB = "Another pass phrase of exactly sixty-four characters, for tests!";

class CrypterText : public testing::Test {
protected:
  // Both lengths are checked first, since a phrase of another length would be refused and the
  // tests would fail for the wrong reason. The line end written after PhraseA is not part of the
  // phrase.
  void SetUp() override {
    ASSERT_EQ(PhraseA.size(), PassPhraseLength);
    ASSERT_EQ(PhraseB.size(), PassPhraseLength);
    quil::test::WriteFileWithMode(PassPhraseFile(), PhraseA + "\n", 0600);
  }
};

TEST_F(CrypterText, KnownTextsGiveKnownHexadecimal) {
  // Written once from the definition (key = RIPEMD-256 of the phrase's bytes); they pin the
  // stored form, which other modules and files must keep reading.
  struct TCase {
    std::string Plain;
    const char* Hex;
  };
  const std::vector<TCase> cases = {
      {"a", "6F"},
      {"Secret", "5DC7F446836D"},
      {"exactly8", "03590F108E33B08F"},
      {"Grüße aus Köln", "D889C4C6E4F95365E3A1E17FFEF9C8E8C5"},
  };
  // Both directions are checked against the fixed text, since a changed cipher could still undo
  // its own output. The digits count bytes, not characters: "Grüße aus Köln" has 14 characters but
  // 17 bytes in UTF-8, hence 34 digits.
  for (const auto& each : cases) {
    EXPECT_EQ(EncryptString(each.Plain), each.Hex);
    EXPECT_EQ(DecryptString(each.Hex), each.Plain);
  }
}

TEST_F(CrypterText, TextsRoundTripDeterministicallyAsUpperCaseHex) {
  const std::vector<std::string> texts = {"x",         "Passwort",        "exactly8",
                                          "nine byte", "Grüße, 東京 ❤ €", std::string(1000, 'z')};
  for (const auto& text : texts) {
    std::string hex = EncryptString(text);
    // Nothing is padded or prefixed: the eight bytes of "Passwort" give 16 digits.
    EXPECT_EQ(hex.size(), 2 * text.size());
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(EncryptString(text), hex) << "no random vector";
    EXPECT_EQ(EncryptAnsiString(text), hex) << "the same bytes";
    EXPECT_EQ(DecryptString(hex), text);
    // Output is upper case, but input is accepted in either case.
    std::string lower = hex;
    for (auto& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(DecryptString(lower), text);
  }
  // The empty text stays empty both ways and raises nothing, unlike the malformed texts further
  // below.
  EXPECT_EQ(EncryptString(""), "");
  EXPECT_EQ(EncryptAnsiString(""), "");
  EXPECT_EQ(DecryptString(""), "");
}

TEST_F(CrypterText, TheSamePhraseReadsWhatItWroteAndNoOtherDoes) {
  std::string hex = EncryptString("shared secret");
  // The file is replaced between two calls in one process, and the next call must already use the
  // new phrase, so a key kept from earlier calls would fail here.
  quil::test::WriteFileWithMode(PassPhraseFile(), PhraseB, 0600);
  EXPECT_NE(EncryptString("shared secret"), hex);
  try {
    // Both outcomes are allowed: other text, or an error because the bytes are no text. Only
    // getting the original back is wrong.
    EXPECT_NE(DecryptString(hex), "shared secret");
  } catch (const quil::EConvertError&) {
    // Deciphered with the wrong key, the bytes need not even be UTF-8.
  }
  // A Windows line end is dropped like a plain one, and a file its owner can only read is
  // accepted.
  quil::test::WriteFileWithMode(PassPhraseFile(), PhraseA + "\r\n", 0400);
  EXPECT_EQ(DecryptString(hex), "shared secret");
}

TEST_F(CrypterText, TheMachineSettingNamesThePassPhraseFile) {
  const std::string hex = EncryptString("value");
  quil::test::TempDir dir;
  quil::test::WriteFileWithMode(dir / "phrase", PhraseA, 0600);
  // With the default file gone, deciphering can succeed only through the path in the setting.
  fs::remove(PassPhraseFile());
  {
    quil::TRegistry registry(quil::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("Software\\Ulvex\\Quil", true));
    registry.WriteString(PassPhraseSetting, (dir / "phrase").string());
  }
  EXPECT_EQ(PassPhraseFile(), dir / "phrase");
  EXPECT_EQ(DecryptString(hex), "value");
  // The setting outlives the fixture, so it is deleted here. Otherwise later tests would be sent
  // to a file in this test's folder.
  quil::TRegistry registry(quil::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey("Software\\Ulvex\\Quil", false));
  (void)registry.DeleteValue(PassPhraseSetting);
}

TEST_F(CrypterText, BadTextRaisesConvertError) {
  EXPECT_THROW(DecryptString("ABC"), quil::EConvertError);  // odd
  EXPECT_THROW(DecryptString("0G"), quil::EConvertError);   // not a digit
  EXPECT_THROW(DecryptString("12 4"), quil::EConvertError); // blank
  // 8-bit bytes that are no UTF-8 decipher, but are no text.
  EXPECT_THROW(DecryptString(EncryptAnsiString("\xC4rger \xFC")), quil::EConvertError);
  // These three bytes have the shape of UTF-8 but stand for U+D800, a surrogate, which UTF-8 does
  // not allow. The check must look at the value, not just at the lead and continuation bytes.
  EXPECT_THROW(DecryptString(EncryptAnsiString("\xED\xA0\x80")), quil::EConvertError);
}

TEST_F(CrypterText, MissingOrUnsafePassPhraseFileRaises) {
  // Made while the phrase file is still good, so the failures of DecryptString below come from the
  // file and not from the text.
  const std::string hex = EncryptString("value");
  struct TCase {
    const char* Name;
    std::string Content;
    mode_t Mode;
  };
  // Each row breaks one rule. In the last, dropping one character and adding a tab gives 64 again,
  // so the length is right and only the tab can be the cause.
  const std::vector<TCase> cases = {
      {"readable by group", PhraseA, 0640},
      {"readable by others", PhraseA, 0604},
      {"short", PhraseA.substr(1), 0600},
      {"long", PhraseA + "x", 0600},
      {"control character", PhraseA.substr(1) + "\t", 0600},
  };
  for (const auto& each : cases) {
    quil::test::WriteFileWithMode(PassPhraseFile(), each.Content, each.Mode);
    EXPECT_THROW(EncryptString("value"), quil::platform::ESecretFileError) << each.Name;
    EXPECT_THROW(DecryptString(hex), quil::platform::ESecretFileError) << each.Name;
  }
  // A missing file raises the same error class as a bad one, so callers need a single handler.
  fs::remove(PassPhraseFile());
  EXPECT_THROW(EncryptString("value"), quil::platform::ESecretFileError);
  EXPECT_THROW(DecryptString(hex), quil::platform::ESecretFileError);
}

TEST_F(CrypterText, CallsFromManyThreadsAtOnce) {
  const std::string expected = EncryptString("shared");
  std::vector<std::thread> threads;
  // One slot per thread, so the counters need no lock. The vector is not resized while the threads
  // run, which keeps the captured reference good.
  std::vector<int> failures(8, 0);
  for (std::size_t t = 0; t < failures.size(); ++t)
    threads.emplace_back([t, &failures, &expected] {
      // Each round mixes a text of the thread's own with one shared by all threads. A key or
      // buffer shared without protection would show up as a wrong result in either.
      for (int i = 0; i < 100; ++i) {
        std::string text = "thread " + std::to_string(t) + " " + std::to_string(i);
        if (DecryptString(EncryptString(text)) != text || EncryptString("shared") != expected)
          ++failures[t];
      }
    });
  // The counters are read only after every join, when no thread can still be writing them.
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

} // namespace
