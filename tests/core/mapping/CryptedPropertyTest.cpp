/*
 * Checks that a property marked for encryption never leaves the object in plain text through the
 * normal mapper or the serializer's own walk. The fixture turns logging on into a temporary
 * folder, points to the encryption library and writes a key file; tests then take the key or the
 * library away to provoke failures. Searches for the secret cover the stored files, the XML and
 * the log. The mapper reports failure by returning false, the serializer's own walk by throwing.
 * Empty values and the mapper without encryption are the cases that need no key.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include "core/crypto/KeyholdLibrary.h"
#include "core/logging/UlvexLogger.h"
#include "core/logging/UlvexLoggerState.h"
#include "platform/PlatformPaths.h"
#include "platform/logging/LogBackend.h"
#include "platform/windows/Registry.h"
#include "tests/core/mapping/MappingFixtures.h"
#include "tests/support/TestSupport.h"

namespace quil::test {

namespace {

namespace fs = std::filesystem;

const std::string KKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string KSecret = "s3cret-Passw0rd";

// The encryption library is built beside the core library.
fs::path LibraryFolder() {
  // dladdr names the binary that contains the given function. Using a function of the core library
  // therefore finds that library's folder, wherever the build put it.
  Dl_info LInfo{};
  dladdr(reinterpret_cast<void*>(&MappedPropertyKindOf), &LInfo);
  return fs::path(LInfo.dli_fname).parent_path();
}

// Returns the text between the first plain opening tag and the first closing tag. The 2 stands for
// the brackets: in "<A>hi</A>" b is 0 and e is 5, so two characters are taken from position 3. A
// missing element gives the same empty string as an empty one, so callers that need to tell them
// apart must check separately.
std::string ElementText(const std::string& AXml, const std::string& AName) {
  const auto b = AXml.find("<" + AName + ">");
  const auto e = AXml.find("</" + AName + ">");
  if (b == std::string::npos || e == std::string::npos)
    return {};
  return AXml.substr(b + AName.size() + 2, e - b - AName.size() - 2);
}

// Joins the bytes of all regular files below the folder, so that one search finds a secret in
// whichever file it landed.
std::string FilesUnder(const fs::path& AFolder) {
  std::string LAll;
  for (const auto& LEntry : fs::recursive_directory_iterator(AFolder))
    if (LEntry.is_regular_file()) {
      std::ifstream LFile(LEntry.path(), std::ios::binary);
      LAll += std::string(std::istreambuf_iterator<char>(LFile), {});
    }
  return LAll;
}

class CryptedProperty : public ::testing::Test {
protected:
  // Also called in the middle of a test to repair what that test broke, so each step has to bear
  // being repeated.
  void SetUp() override {
    // logging on into a folder of this test, so that the test can look at what was logged
    {
      TRegistry LRegistry(HKEY_LOCAL_MACHINE);
      ASSERT_TRUE(LRegistry.OpenKey("Software\\Ulvex\\Quil", true));
      LRegistry.WriteInteger("DebugEnabled", 1);
      LRegistry.WriteInteger("ActiveLevel", 0);
      LRegistry.WriteString("DirectDebugDirectory", FLogs.Path().string());
    }
    ReapplyUlvexLoggerSettings();
    TKeyholdLibrary::SetLibraryFolder(LibraryFolder());
    WriteFileWithMode(platform::DataDir() / "keyhold.key", KKey, 0600);
    FSample.SetUser("admin");
    FSample.SetPassword(KSecret);
  }
  // The library folder is a static setting that outlives the fixture, so it is given an empty path
  // again for the tests that follow.
  void TearDown() override { TKeyholdLibrary::SetLibraryFolder({}); }

  TempDir FLogs;
  TSecretSample FSample;
};

} // namespace

TEST_F(CryptedProperty, TravelsEncryptedWithTheClassSalt) {
  TempDir LDir;
  const fs::path LFile = LDir.Path() / "secret.xml";
  {
    TXmlSerializer LSerializer;
    ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(FSample, LSerializer));
    LSerializer.SaveToFile(LFile.string());
  }
  const std::string LStored = FilesUnder(LDir.Path());
  EXPECT_EQ(std::string::npos, LStored.find(KSecret));
  const std::string LCipher = ElementText(LStored, "Password");
  // Asserted rather than expected, because decrypting makes sense only for text that carries this
  // prefix.
  ASSERT_TRUE(LCipher.starts_with("KH1:")) << LStored;

  TKeyholdLibrary LKeyhold;
  EXPECT_EQ("abcde" + KSecret, LKeyhold.Decrypt(LCipher).value_or("")) << "the salt goes in front of the value";

  // A fresh object, so the values compared below can only come from the file.
  TSecretSample LRead;
  TXmlSerializer LReader;
  LReader.LoadFromFile(LFile.string());
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(LRead, LReader));
  EXPECT_EQ(KSecret, LRead.GetPassword());
  EXPECT_EQ("admin", LRead.GetUser());
}

TEST_F(CryptedProperty, WithoutUsableEncryptionNeitherWriteNorReadGoesThrough) {
  std::string LEncrypted;
  {
    // Encrypted while everything still works; the loop needs valid stored text to show that
    // reading it fails too.
    TXmlSerializer LSerializer;
    ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(FSample, LSerializer));
    LEncrypted = LSerializer.GetXml();
  }
  TempDir LEmpty;
  // Two separate reasons for failure: the key file is gone, or the library is not in the folder
  // where it is looked for.
  const std::function<void()> LBreaks[] = {
      [] { fs::remove(platform::DataDir() / "keyhold.key"); },
      [&] { TKeyholdLibrary::SetLibraryFolder(LEmpty.Path()); },
  };
  for (const auto& LBreak : LBreaks) {
    LBreak();
    TXmlSerializer LSerializer;
    EXPECT_FALSE(TSerializerObjectMapper::WriteToSerializer(FSample, LSerializer));
    EXPECT_EQ(std::string::npos, LSerializer.GetXml().find(KSecret));

    TSecretSample LRead;
    EXPECT_FALSE(FromXml(LRead, LEncrypted));
    EXPECT_EQ("", LRead.GetPassword()) << "the stored text is never taken as the value";
    // Puts the key and the library folder back, so that the next round has only its own fault.
    SetUp();
  }
  UlvexLogBackend().Flush();
  const std::string LLogged = FilesUnder(FLogs.Path());
  EXPECT_NE(std::string::npos, LLogged.find("Failed to update data source")) << "the failures were logged";
  EXPECT_EQ(std::string::npos, LLogged.find(KSecret));
  // The log names the property but masks its value, which shows that the property was logged and
  // not simply left out.
  EXPECT_NE(std::string::npos, LLogged.find("Password = *****"));
}

// What a failed write had written is taken back, whatever the serializer held before it: no
// caller can save half a record.
TEST_F(CryptedProperty, AFailedWriteLeavesTheSerializerAsItWas) {
  struct TCase {
    const char* Name;
    std::function<void(TXmlSerializer&)> Before;
    std::function<void(TXmlSerializer&)> After;
  };
  const TCase LCases[] = {
      {"a new serializer", [](TXmlSerializer&) {}, [](TXmlSerializer&) {}},
      {"inside an element being written",
       [](TXmlSerializer& S) {
         S.BeginObjectWrite("Envelope");
         S.AddString("Before", "kept");
       },
       [](TXmlSerializer& S) {
         S.AddString("After", "kept too");
         S.EndObjectWrite("Envelope");
       }},
      {"inside a loaded document",
       [](TXmlSerializer& S) {
         S.SetXml("<Envelope><Before a=\"1\">kept</Before></Envelope>");
         // A failed assertion here leaves just the lambda, not the whole test.
         ASSERT_TRUE(S.BeginObjectRead("Envelope"));
       },
       [](TXmlSerializer& S) { S.AddString("After", "kept too"); }},
  };
  // Without the key the write in the loop fails, at the encrypted property.
  fs::remove(platform::DataDir() / "keyhold.key");
  for (const TCase& LCase : LCases) {
    // The reference goes through the same Before and After with no write between them. Because
    // After adds at the current position, equal XML shows that the failed write restored the
    // position as well as the content.
    TXmlSerializer LExpected;
    LCase.Before(LExpected);
    LCase.After(LExpected);

    TXmlSerializer LSerializer;
    LCase.Before(LSerializer);
    EXPECT_FALSE(TSerializerObjectMapper::WriteToSerializer(FSample, LSerializer)) << LCase.Name;
    LCase.After(LSerializer);
    EXPECT_EQ(LExpected.GetXml(), LSerializer.GetXml()) << LCase.Name;
  }
}

// An unset password has no secret to protect: records holding one travel without a key.
TEST_F(CryptedProperty, AnEmptyValueIsStoredEmptyAndNeedsNoKey) {
  FSample.SetPassword("");
  // The order matters: the second round deletes the key and nothing puts it back, which the final
  // check of the test relies on.
  for (const bool LWithKey : {true, false}) {
    if (!LWithKey)
      fs::remove(platform::DataDir() / "keyhold.key");
    const std::string LXml = MapperXml(FSample);
    // Makes sure something was written, since a failed write gives an empty string here and the
    // empty password below would then prove nothing.
    ASSERT_NE(std::string::npos, LXml.find("admin")) << "written with key: " << LWithKey;
    EXPECT_EQ("", ElementText(LXml, "Password")) << LXml;
    TSecretSample LRead;
    ASSERT_TRUE(FromXml(LRead, LXml));
    EXPECT_EQ("", LRead.GetPassword());
    EXPECT_EQ("admin", LRead.GetUser());

    TXmlSerializer LOwnWalk;
    EXPECT_NO_THROW(LOwnWalk.Serialize(FSample, true));
  }
  // a secret still fails without a key
  FSample.SetPassword(KSecret);
  EXPECT_EQ("", MapperXml(FSample));
}

TEST_F(CryptedProperty, TheSerializersOwnWalkEncryptsToo) {
  std::string LXml;
  {
    TXmlSerializer LSerializer;
    LSerializer.Serialize(FSample, true);
    LXml = LSerializer.GetXml();
  }
  EXPECT_EQ(std::string::npos, LXml.find(KSecret));
  ASSERT_TRUE(ElementText(LXml, "Password").starts_with("KH1:")) << LXml;
  TSecretSample LRead;
  {
    TXmlSerializer LReader;
    LReader.SetXml(LXml);
    LReader.Deserialize(LRead, true);
  }
  EXPECT_EQ(KSecret, LRead.GetPassword());

  fs::remove(platform::DataDir() / "keyhold.key");
  TXmlSerializer LWithoutKey;
  // Unlike the mapper, this walk throws when it cannot encrypt. The XML it leaves behind must not
  // contain the secret either.
  EXPECT_ANY_THROW(LWithoutKey.Serialize(FSample, true));
  EXPECT_EQ(std::string::npos, LWithoutKey.GetXml().find(KSecret));
  TSecretSample LUnread;
  TXmlSerializer LReader;
  LReader.SetXml(LXml);
  EXPECT_ANY_THROW(LReader.Deserialize(LUnread, true));
  EXPECT_EQ("", LUnread.GetPassword()) << "the stored text is never taken as the value";
}

// A moSecret value keeps the data out of request logs, whichever walk moves it; an empty one does not.
TEST_F(CryptedProperty, TheSerializersOwnWalkNotesSecretValues) {
  // The password is emptied so that the PIN alone decides whether secret values are reported.
  FSample.SetPassword("");
  for (const std::string LPin : {"", "4711"}) {
    FSample.SetPin(LPin);
    TXmlSerializer LWriter;
    LWriter.Serialize(FSample, true);
    EXPECT_EQ(!LPin.empty(), LWriter.HoldsSecretValues()) << LPin;
    TSecretSample LRead;
    TXmlSerializer LReader;
    LReader.SetXml(LWriter.GetXml());
    LReader.Deserialize(LRead, true);
    EXPECT_EQ(LPin, LRead.GetPin());
    EXPECT_EQ(!LPin.empty(), LReader.HoldsSecretValues()) << LPin;
  }
}

TEST_F(CryptedProperty, TheMapperWithoutEncryptionKeepsValuesAsTheyAre) {
  // With the key gone, a successful round trip shows that this mapper does not try to encrypt.
  // Writing and reading both have to use it.
  fs::remove(platform::DataDir() / "keyhold.key");
  const std::string LXml = MapperXml<TSerializerObjectMapperWithoutEncryption>(FSample);
  EXPECT_EQ(KSecret, ElementText(LXml, "Password"));
  TSecretSample LRead;
  ASSERT_TRUE(FromXml<TSerializerObjectMapperWithoutEncryption>(LRead, LXml));
  EXPECT_EQ(KSecret, LRead.GetPassword());
}

} // namespace quil::test
