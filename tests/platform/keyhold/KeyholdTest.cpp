// Keyhold as its callers meet it: loaded by absolute path, found by export name.

#include "platform/keyhold/Keyhold.h"
#include "platform/PlatformPaths.h"
#include "platform/windows/Registry.h"
#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The stage folder is where QuilPlatform, which this test links, was loaded from.
fs::path StageDir() {
  // dladdr finds the file that holds a given address, so any function of QuilPlatform would do;
  // libKeyhold.so is expected beside it.
  Dl_info info{};
  EXPECT_NE(dladdr(reinterpret_cast<void*>(&quil::platform::DataDir), &info), 0);
  return fs::path(info.dli_fname).parent_path();
}

// Loads the library at run time and calls it through the pointers that dlsym finds, as a program
// that does not link it would. RTLD_NOW makes an unresolved symbol fail at loading instead of at
// the first call. The function pointers are valid as long as this object lives, because the
// destructor unloads the library.
class TKeyhold {
public:
  TKeyhold() {
    FPath = StageDir() / "libKeyhold.so";
    FHandle = dlopen(FPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (FHandle == nullptr)
      throw std::runtime_error(dlerror());
    FEncrypt = reinterpret_cast<TKeyholdCryptFunction>(dlsym(FHandle, "EncryptString"));
    FDecrypt = reinterpret_cast<TKeyholdCryptFunction>(dlsym(FHandle, "DecryptString"));
    FFree = reinterpret_cast<TKeyholdFreeFunction>(dlsym(FHandle, "KeyholdFreeString"));
    if (!FEncrypt || !FDecrypt || !FFree)
      throw std::runtime_error("Keyhold export missing");
  }
  ~TKeyhold() { dlclose(FHandle); }
  const fs::path& Path() const { return FPath; }

  // Text is empty on failure, so a test must check Code before it reads Text, unless it is sure of
  // success.
  struct TResult {
    int Code;
    std::optional<std::string> Text;
  };
  TResult Encrypt(const std::string& AText) const { return Call(FEncrypt, AText); }
  TResult Decrypt(const std::string& AText) const { return Call(FDecrypt, AText); }
  TKeyholdCryptFunction RawEncrypt() const { return FEncrypt; }
  void Free(char* AText) const { FFree(AText); }

private:
  TResult Call(TKeyholdCryptFunction AFunction, const std::string& AText) const {
    // Both outputs start with values that no call would return, so the checks below prove that a
    // failing call itself sets them to null and zero.
    char* out = reinterpret_cast<char*>(1);
    size_t length = 12345;
    int code = AFunction(AText.data(), AText.size(), &out, &length);
    if (code != KEYHOLD_OK) {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(length, 0u);
      return {code, std::nullopt};
    }
    // The terminator stands behind the counted length and is not part of it.
    EXPECT_EQ(out[length], '\0');
    // Built from the length and not from the terminator, so a text with a NUL inside comes back
    // whole.
    std::string text(out, length);
    // The library allocated the text, so its own free function has to release it.
    FFree(out);
    return {code, text};
  }

  fs::path FPath;
  void* FHandle = nullptr;
  TKeyholdCryptFunction FEncrypt = nullptr;
  TKeyholdCryptFunction FDecrypt = nullptr;
  TKeyholdFreeFunction FFree = nullptr;
};

// Sixty-four hex digits in mixed case with a line break at the end; KeyB has the digits alone.
// Both forms are accepted as keys.
const std::string KeyA = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF\n";
const std::string KeyB = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

fs::path DefaultKeyFile() {
  return quil::platform::DataDir() / "keyhold.key";
}

// Checks the form alone: length a multiple of four and characters from the alphabet. It does not
// decode, and it would accept "=" in any place.
bool IsBase64(const std::string& AText) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  return !AText.empty() && AText.size() % 4 == 0 && AText.find_first_not_of(alphabet) == std::string::npos;
}

bool AnyFileContains(const fs::path& ARoot, const std::string& ANeedle) {
  for (const auto& entry : fs::recursive_directory_iterator(ARoot)) {
    // Skips folders, sockets and pipes; opening a pipe for reading could block the test.
    if (!entry.is_regular_file())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find(ANeedle) != std::string::npos)
      return true;
  }
  return false;
}

class KeyholdTest : public testing::Test {
protected:
  // Writes a valid key before each test, because several tests remove or replace the file. The
  // library is already loaded by then, since FKeyhold is constructed with the fixture.
  void SetUp() override { quil::test::WriteFileWithMode(DefaultKeyFile(), KeyA, 0600); }
  TKeyhold FKeyhold;
};

TEST_F(KeyholdTest, RoundTripsTextsAndNeverRepeatsACipherText) {
  // The length 10 is given for the text with the NUL because a plain literal would end after
  // "nul"; the last text is long enough to show that size is not limited to a small buffer.
  const std::vector<std::string> texts = {"p", "Secret password 1", "Grüße, 東京, ❤", std::string("nul\0inside", 10),
                                          std::string(100000, 'x')};
  for (const auto& text : texts) {
    auto first = FKeyhold.Encrypt(text);
    auto second = FKeyhold.Encrypt(text);
    ASSERT_EQ(first.Code, KEYHOLD_OK);
    ASSERT_EQ(second.Code, KEYHOLD_OK);
    EXPECT_NE(*first.Text, *second.Text) << "a nonce was reused";
    ASSERT_EQ(first.Text->rfind("KH1:", 0), 0u);
    // The first four characters are the prefix "KH1:", which contains a colon and so is not base64
    // itself.
    EXPECT_TRUE(IsBase64(first.Text->substr(4)));
    if (text.size() > 8) { // a short text may turn up in base64 by chance
      EXPECT_EQ(first.Text->find(text), std::string::npos);
    }
    auto plain = FKeyhold.Decrypt(*first.Text);
    ASSERT_EQ(plain.Code, KEYHOLD_OK);
    EXPECT_EQ(*plain.Text, text);
    EXPECT_EQ(*FKeyhold.Decrypt(*second.Text).Text, text);
  }
  // Empty text stays empty in both directions and gets no prefix.
  EXPECT_EQ(*FKeyhold.Encrypt("").Text, "");
  EXPECT_EQ(*FKeyhold.Decrypt("").Text, "");
}

TEST_F(KeyholdTest, AlteredOrForeignTextFailsWithoutAResult) {
  const std::string sealed = *FKeyhold.Encrypt("top secret").Text;
  std::vector<std::string> bad = {sealed.substr(0, sealed.size() - 1), // cut by one character
                                  sealed.substr(0, sealed.size() - 4), // cut by one whole quad
                                  sealed.substr(0, 4 + 36),            // no more than nonce and tag
                                  sealed.substr(4),                    // no prefix
                                  "KH2:" + sealed.substr(4),           // another version
                                  sealed + "AAAA",                     // longer
                                  "KH1:!!!!" + sealed.substr(8),       // not base64
                                  "plain text as stored by hand"};
  // Starts behind the prefix and changes one character at a time, so a change at each place of the
  // encoded part has to be noticed.
  for (std::size_t i = 4; i < sealed.size(); ++i) {
    std::string flipped = sealed;
    // Swap for another base64 digit so that only the content, not the form, changes.
    flipped[i] = flipped[i] == 'A' ? 'B' : 'A';
    bad.push_back(flipped);
  }
  for (const auto& text : bad) {
    auto result = FKeyhold.Decrypt(text);
    EXPECT_EQ(result.Code, KEYHOLD_E_BAD_TEXT) << text;
  }

  // A valid but different key gives the same code as an altered text. Once the first key is back
  // the text opens again, which also shows that a changed key file takes effect without reloading
  // the library.
  quil::test::WriteFileWithMode(DefaultKeyFile(), KeyB, 0600);
  EXPECT_EQ(FKeyhold.Decrypt(sealed).Code, KEYHOLD_E_BAD_TEXT);
  quil::test::WriteFileWithMode(DefaultKeyFile(), KeyA, 0600);
  EXPECT_EQ(*FKeyhold.Decrypt(sealed).Text, "top secret");
}

TEST_F(KeyholdTest, MissingOrUnsafeKeyFileFailsBothCalls) {
  const std::string sealed = *FKeyhold.Encrypt("top secret").Text;
  quil::test::TempDir dir;
  struct TCase {
    const char* Name;
    std::function<void()> Prepare;
  };
  // Each row spoils one property and leaves the others in order where it can: the modes 0640, 0604
  // and 0620 come with the right key, 62 digits are two short, and sixty-four times "g" has the
  // right length but is not hex.
  const std::vector<TCase> cases = {
      {"missing", [] { fs::remove(DefaultKeyFile()); }},
      {"readable by group", [] { quil::test::WriteFileWithMode(DefaultKeyFile(), KeyA, 0640); }},
      {"readable by others", [] { quil::test::WriteFileWithMode(DefaultKeyFile(), KeyA, 0604); }},
      {"writable by group", [] { quil::test::WriteFileWithMode(DefaultKeyFile(), KeyA, 0620); }},
      {"symbolic link",
       [&dir] {
         // The file behind the link has the right key and mode, so the link itself is the reason
         // for the refusal.
         quil::test::WriteFileWithMode(dir / "real.key", KeyA, 0600);
         fs::remove(DefaultKeyFile());
         fs::create_symlink(dir / "real.key", DefaultKeyFile());
       }},
      {"folder",
       [] {
         fs::remove(DefaultKeyFile());
         fs::create_directory(DefaultKeyFile());
         // Owner rights alone, so the folder is not refused merely for its group or other bits.
         fs::permissions(DefaultKeyFile(), fs::perms::owner_all);
       }},
      {"empty", [] { quil::test::WriteFileWithMode(DefaultKeyFile(), "", 0600); }},
      {"too short", [] { quil::test::WriteFileWithMode(DefaultKeyFile(), KeyA.substr(0, 62), 0600); }},
      {"not hex", [] { quil::test::WriteFileWithMode(DefaultKeyFile(), std::string(64, 'g'), 0600); }},
      {"too long", [] { quil::test::WriteFileWithMode(DefaultKeyFile(), KeyA + KeyA, 0600); }},
  };
  for (const auto& each : cases) {
    // The case before may have left a folder or a link here. remove_all takes away both and does
    // not follow the link, so the next key is not written through it.
    fs::remove_all(DefaultKeyFile());
    each.Prepare();
    EXPECT_EQ(FKeyhold.Encrypt("top secret").Code, KEYHOLD_E_NO_KEY) << each.Name;
    // Empty text needs no encryption, yet it must report the missing key too, so that a caller
    // learns of it early.
    EXPECT_EQ(FKeyhold.Encrypt("").Code, KEYHOLD_E_NO_KEY) << each.Name;
    EXPECT_EQ(FKeyhold.Decrypt(sealed).Code, KEYHOLD_E_NO_KEY) << each.Name;
  }

  fs::remove_all(DefaultKeyFile());
  // The owner does not need write permission: 0400 is accepted as well as 0600.
  quil::test::WriteFileWithMode(DefaultKeyFile(), KeyA, 0400);
  EXPECT_EQ(*FKeyhold.Decrypt(sealed).Text, "top secret");
}

TEST_F(KeyholdTest, TheMachineSettingNamesTheKeyFile) {
  const std::string sealed = *FKeyhold.Encrypt("top secret").Text;
  quil::test::TempDir dir;
  // Holds the same key as the default file, so text sealed before the move must still open after
  // it.
  quil::test::WriteFileWithMode(dir / "moved.key", KeyA, 0600);
  fs::remove(DefaultKeyFile());
  {
    quil::TRegistry registry(quil::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("Software\\Ulvex\\Quil", true));
    registry.WriteString("KeyholdKeyFile", (dir / "moved.key").string());
  }
  EXPECT_EQ(*FKeyhold.Decrypt(sealed).Text, "top secret");
  fs::remove(dir / "moved.key");
  // The setting still names the removed file, while a good key lies at the default place.
  quil::test::WriteFileWithMode(DefaultKeyFile(), KeyA, 0600);
  EXPECT_EQ(FKeyhold.Decrypt(sealed).Code, KEYHOLD_E_NO_KEY) << "the default is not a fallback";
  // The setting is removed again because it would otherwise outlive this test and lead the later
  // ones to a file that is gone.
  quil::TRegistry registry(quil::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey("Software\\Ulvex\\Quil", false));
  (void)registry.DeleteValue("KeyholdKeyFile");
}

TEST_F(KeyholdTest, KeyFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give the file away";
  const std::string sealed = *FKeyhold.Encrypt("top secret").Text;
  // Mode and content stay as they were, so the foreign owner is the reason for the refusal.
  ASSERT_EQ(::chown(DefaultKeyFile().c_str(), 65534, 65534), 0);
  EXPECT_EQ(FKeyhold.Decrypt(sealed).Code, KEYHOLD_E_NO_KEY);
  EXPECT_EQ(FKeyhold.Encrypt("x").Code, KEYHOLD_E_NO_KEY);
}

TEST_F(KeyholdTest, NoClearSecretInAnyFile) {
  const std::string secret = "Correct-Horse-Battery-Staple-4711";
  auto sealed = FKeyhold.Encrypt(secret);
  ASSERT_EQ(sealed.Code, KEYHOLD_OK);
  // Stores the sealed text as a caller would, so the search below covers a file that really holds
  // the secret in its sealed form.
  quil::test::WriteFileWithMode(quil::platform::DataDir() / "stored.txt", *sealed.Text, 0644);
  EXPECT_EQ(*FKeyhold.Decrypt(*sealed.Text).Text, secret);
  // Searches the whole test root, which takes in the data folder with the key file and the
  // registry.
  EXPECT_FALSE(AnyFileContains(quil::test::TestRoot(), secret));
}

TEST_F(KeyholdTest, BadArgumentsAreRefused) {
  char* out = nullptr;
  EXPECT_EQ(FKeyhold.RawEncrypt()("x", 1, nullptr, nullptr), KEYHOLD_E_ARGUMENT);
  // A null text with length 1 is an error, whereas null with length 0 below is a valid empty text.
  EXPECT_EQ(FKeyhold.RawEncrypt()(nullptr, 1, &out, nullptr), KEYHOLD_E_ARGUMENT);
  EXPECT_EQ(out, nullptr);
  // No length wanted, and an empty text given as NULL.
  EXPECT_EQ(FKeyhold.RawEncrypt()(nullptr, 0, &out, nullptr), KEYHOLD_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "");
  FKeyhold.Free(out);
  // Freeing null must do nothing, as with free().
  FKeyhold.Free(nullptr);
}

TEST_F(KeyholdTest, CallsFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // An array of bool gives each thread a separate byte to write. A vector<bool> packs its elements
  // into shared words, so the same writes would be a data race.
  std::array<bool, 8> ok{};
  for (std::size_t t = 0; t < ok.size(); ++t)
    threads.emplace_back([this, t, &ok] {
      bool all = true;
      for (int i = 0; i < 50; ++i) {
        // Thread number and round make each text unique, so a result mixed up between two calls
        // cannot pass unnoticed.
        std::string text = "thread " + std::to_string(t) + " text " + std::to_string(i);
        auto sealed = FKeyhold.Encrypt(text);
        all = all && sealed.Code == KEYHOLD_OK && FKeyhold.Decrypt(*sealed.Text).Text == text;
      }
      ok[t] = all;
    });
  for (auto& thread : threads)
    thread.join();
  for (bool each : ok)
    EXPECT_TRUE(each);
}

TEST_F(KeyholdTest, ExportsOnlyItsThreeFunctions) {
  // Lists the dynamic symbols that the library defines. In the posix format the name comes first
  // on the line, so the text up to the first blank is the name.
  std::string command = "nm -D --defined-only --format=posix '" + FKeyhold.Path().string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
    std::string text(line.data());
    names.insert(text.substr(0, text.find(' ')));
  }
  // pclose returns the exit status of the command, so an nm that is missing or fails is reported
  // here and not as a wrong set of names.
  ASSERT_EQ(::pclose(pipe), 0);
  // The toolchain may add these two entry points by itself; erase does nothing if they are absent.
  names.erase("_init");
  names.erase("_fini");
  EXPECT_EQ(names, (std::set<std::string>{"DecryptString", "EncryptString", "KeyholdFreeString"}));
}

} // namespace
