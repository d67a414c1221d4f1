// The agent's local container services against real peers: md5sum, Python's hashlib, the
// registry store, the archive and permission libraries.

#include "service/container/ContainerServices.h"
#include "core/crypto/KeyholdLibrary.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/windows/Registry.h"
#include "service/container/CompressionContainer.h"
#include "service/container/CryptographyContainer.h"
#include "service/container/GrantAllLoader.h"
#include "service/container/MD5Checksum.h"
#include "service/container/QuilDIContainerLogger.h"
#include "service/container/RegistryBackupFileStorage.h"
#include "service/container/ServiceRegistryEntries.h"
#include "service/container/TempFileProvider.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/service/container/StandinSender.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quil;
namespace fs = std::filesystem;

namespace {

// The libraries of the build lie beside the platform library.
fs::path LibraryFolder() {
  // The address of GlobalContainer leads to the module that contains it, and so to the folder of
  // that module.
  return platform::ModulePathOf(reinterpret_cast<const void*>(&GlobalContainer)).parent_path();
}

// What a command prints, line by line.
std::vector<std::string> LinesOf(const std::string& ACommand) {
  // If the command cannot be started the output stays empty and no lines come back; the callers
  // check the number of lines before they use one.
  std::string LOutput;
  if (FILE* LPipe = ::popen(ACommand.c_str(), "r")) {
    // A line longer than 511 characters arrives in several pieces. They are joined first and split
    // at line breaks afterwards, so the buffer size does not show in the result.
    char LBuffer[512];
    while (std::fgets(LBuffer, sizeof LBuffer, LPipe) != nullptr)
      LOutput += LBuffer;
    ::pclose(LPipe);
  }
  std::vector<std::string> LLines;
  // Only text that ends in a line break becomes a line; a rest without one is dropped.
  for (std::size_t LStart = 0, LEnd; (LEnd = LOutput.find('\n', LStart)) != std::string::npos; LStart = LEnd + 1)
    LLines.push_back(LOutput.substr(LStart, LEnd - LStart));
  return LLines;
}

// Two lower-case digits a byte, the same form in which md5sum and hashlib print, so that the texts
// can be compared directly.
std::string Hex(const TCryptoBytes& ABytes) {
  std::string LText;
  for (std::uint8_t LByte : ABytes)
    LText += fmt::format("{:02x}", LByte);
  return LText;
}

// Makes the text one shell word. Within single quotes only the quote itself is special, so it
// closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& AText) {
  std::string LResult = "'";
  for (char C : AText)
    LResult += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return LResult + "'";
}

// Keeps the permission bits and drops the file type. The structure starts out zeroed, so a path
// that cannot be read gives 0 and fails any comparison with a real mode.
unsigned ModeOf(const fs::path& APath) {
  struct stat LStat {};
  ::stat(APath.c_str(), &LStat);
  return LStat.st_mode & 07777;
}

TEST(MD5Checksum, AgreesWithMd5sum) {
  test::TempDir LDir;
  // 3145745 bytes: large enough to need many reads, with 17 bytes over so that the last block is a
  // partial one.
  std::string LLarge(3 * 1024 * 1024 + 17, '\0');
  // The pattern repeats every 251 bytes, which does not line up with blocks of a power of two, so
  // a block that is skipped or read twice changes the checksum.
  for (std::size_t I = 0; I < LLarge.size(); ++I)
    LLarge[I] = static_cast<char>(I * 31 % 251);
  TMD5Checksum LChecksum;
  for (const auto& [LName, LContent] :
       std::vector<std::pair<std::string, std::string>>{{"empty", ""}, {"abc", "abc"}, {"large", LLarge}}) {
    const fs::path LFile = LDir / LName;
    std::ofstream(LFile, std::ios::binary) << LContent;
    const auto LLines = LinesOf("md5sum " + LFile.string());
    ASSERT_EQ(1u, LLines.size());
    // md5sum prints the 32 digits of the sum first and the file name after them.
    EXPECT_EQ(LLines[0].substr(0, 32), LChecksum.CalcFileChecksum(LFile.string())) << LName;
  }
  EXPECT_THROW(LChecksum.CalcFileChecksum((LDir / "missing").string()), EFOpenError);
}

TEST(Cryptography, DigestsAndPbkdf2AgreeWithHashlib) {
  TCryptographyContainer LCrypto;
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(LCrypto.GenerateSHA256("abc")));
  const std::vector<std::string> LTexts{"", "abc", "P\xC3\xA4sswort mit Umlaut"};
  // The salt is new in every run, so Python has to compute the expected hashes each time; it
  // receives the salt as hex text.
  const TCryptoBytes LSalt = LCrypto.Generate_PasswortSalt();
  const std::vector<std::pair<std::string, int>> LPasswords{
      {"secret", 1}, {"secret", 30000}, {"P\xC3\xA4sswort", 1000}};

  // One interpreter for all cases: per text its SHA-256 and SHA-512, then per password its hash.
  std::string LCommand =
      "python3 -c 'import hashlib,sys\n"
      "a=sys.argv[1:]; n=int(a[0]); t=a[1:1+n]; r=a[1+n:]; s=bytes.fromhex(r[0])\n"
      "for x in t: print(hashlib.sha256(x.encode()).hexdigest()); print(hashlib.sha512(x.encode()).hexdigest())\n"
      "for i in range(1, len(r), 2): print(hashlib.pbkdf2_hmac(\"sha256\", r[i].encode(), s, int(r[i+1])).hex())'";
  // The script expects its arguments in this order: the number of texts, the texts, the salt, then
  // pairs of password and rounds. The count tells it where the texts end.
  LCommand += " " + std::to_string(LTexts.size());
  for (const std::string& LText : LTexts)
    LCommand += " " + Quoted(LText);
  LCommand += " " + Hex(LSalt);
  for (const auto& [LPassword, LRounds] : LPasswords)
    LCommand += " " + Quoted(LPassword) + " " + std::to_string(LRounds);
  const std::vector<std::string> LExpected = LinesOf(LCommand);
  // Three texts with two digests each and three passwords make nine lines. The ASSERT stops the
  // test if Python is missing or failed, before the loops below index into the list.
  ASSERT_EQ(2 * LTexts.size() + LPasswords.size(), LExpected.size());

  // Walks through the printed lines, so the loops below have to keep the order in which the script
  // prints: SHA-256 before SHA-512 for each text, then the passwords.
  std::size_t I = 0;
  for (const std::string& LText : LTexts) {
    EXPECT_EQ(LExpected[I++], Hex(LCrypto.GenerateSHA256(LText))) << LText;
    EXPECT_EQ(LExpected[I++], Hex(LCrypto.GenerateSHA512(LText))) << LText;
  }
  for (const auto& [LPassword, LRounds] : LPasswords)
    EXPECT_EQ(LExpected[I++], Hex(LCrypto.Generate_PBKDF2_HMAC_SHA256_Password(LPassword, LSalt, LRounds))) << LRounds;
}

// A length of zero is valid and gives no bytes, whereas a negative length or zero rounds raise an
// exception. An empty password is still hashed and only leaves a note in the log.
TEST(Cryptography, RandomBytesAndLimits) {
  TCryptographyContainer LCrypto;
  const TCryptoBytes LFirst = LCrypto.Generate_PasswortSalt();
  EXPECT_EQ(32u, LFirst.size());
  EXPECT_NE(LFirst, LCrypto.Generate_PasswortSalt());
  EXPECT_TRUE(LCrypto.Generate_CSPRN(0).empty());
  EXPECT_THROW(LCrypto.Generate_CSPRN(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(LCrypto.Generate_PBKDF2_HMAC_SHA256_Password("x", LFirst, 0), EArgumentOutOfRangeException);
  EXPECT_EQ(30000, LCrypto.GetDefaultPasswordIterationCount());
  EXPECT_EQ(32, LCrypto.GetDefaultPasswordHashLength());
  EXPECT_EQ(4, LCrypto.GetPasswordVersionPBKDF2());
  EXPECT_EQ(3, LCrypto.GetPasswordVersionHashedPBKDF2());

  test::TLogCapture LCapture;
  EXPECT_EQ(32u, LCrypto.Generate_PBKDF2_HMAC_SHA256_Password("", LFirst, 1).size());
  EXPECT_NE(std::string::npos, LCapture.Text().find("Generating password hash based on a empty string"));
}

TEST(Cryptography, TextsRoundTripAndNeverPassInClearWithoutTheLibrary) {
  // The folder is set on the class and not on one container, so it holds for both containers
  // below.
  TKeyholdLibrary::SetLibraryFolder(LibraryFolder());
  {
    // This container lives and ends before the key file is written, so that the second one starts
    // with the key in place. Without a key, encrypting throws and does not hand back the plain
    // text.
    TCryptographyContainer LCrypto;
    EXPECT_THROW(LCrypto.EncryptString("hunter2"), ECryptographyError) << "no key yet";
  }
  test::WriteFileWithMode(platform::DataDir() / "keyhold.key",
                          "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
  TCryptographyContainer LCrypto;
  const std::string LCipher = LCrypto.EncryptString("hunter2");
  EXPECT_EQ(std::string::npos, LCipher.find("hunter2"));
  EXPECT_EQ("hunter2", LCrypto.DecryptString(LCipher));
  // Text that was never encrypted raises an error too and is not returned as it came.
  EXPECT_THROW(LCrypto.DecryptString("not a cipher text"), ECryptographyError);
  // Resets the folder so that later tests in this process do not inherit it.
  TKeyholdLibrary::SetLibraryFolder({});
}

TEST(BackupStore, RoundTripWithoutLoggingTheContent) {
  test::TLogCapture LCapture;
  TRegistryBackupFileStorage LStore;
  // Starts out filled to show that a failed restore empties the caller's text and does not leave
  // the old content in it.
  std::string LText = "left alone?";
  EXPECT_FALSE(LStore.RestoreFile("Client.ini", LText));
  EXPECT_EQ("", LText);
  const std::string LXml = "<Settings><Password>hunter2</Password></Settings>";
  LStore.BackupFile("Client.ini", LXml);
  // The second entry shows that files are kept apart by name: it does not replace the first.
  LStore.BackupFile("Other.xml", "<Other/>");
  // A new store finds the entry, so the content lies in the registry and not in the object that
  // wrote it.
  EXPECT_TRUE(TRegistryBackupFileStorage().RestoreFile("client.INI", LText)) << "value names ignore case";
  EXPECT_EQ(LXml, LText);
  EXPECT_EQ(0600u, ModeOf(platform::RegistryPath()));
  EXPECT_EQ(std::string::npos, LCapture.Text().find("hunter2"));
}

TEST(GrantAllLoader, GrantsThroughTheLibraryAndOnlyWarnsWithoutIt) {
  test::TempDir LDir;
  const fs::path LFile = LDir / "data.txt";
  test::WriteFileWithMode(LFile, "x", 0600);
  {
    test::TLogCapture LCapture;
    // The temporary folder serves as the library folder here and holds no library, so the call
    // logs a warning, does not throw and leaves the mode at 0600.
    SetAllRightsForEverybody(LFile.string(), false, LDir.Path());
    EXPECT_EQ(0600u, ModeOf(LFile));
    const std::string LLog = LCapture.Text();
    EXPECT_NE(std::string::npos, LLog.find("DLL \"GrantAll.dll\" not found")) << LLog;
    SetAllRightsForEverybody((LDir / "missing").string(), true, LDir.Path());
    EXPECT_NE(std::string::npos, LCapture.Text().find("Directory or file does not exist"));
  }
  SetAllRightsForEverybody(LFile.string(), true, LibraryFolder());
  // The mask leaves just the read and write bits of owner, group and others. All six must be set;
  // whether execute bits were granted as well is left open.
  EXPECT_EQ(0666u, ModeOf(LFile) & 0666);
}

TEST(CompressionContainer, ArchivesFoldersAndStreamsAndReportsFailures) {
  test::TempDir LDir;
  fs::create_directories(LDir / "source/sub");
  std::ofstream(LDir / "source/sub/a.txt") << "alpha";
  TCompressionContainer LCompression;
  // Paths in the archive are relative to the given folder, so the file comes out as out/sub/a.txt,
  // without a source folder above it.
  LCompression.CompressDir((LDir / "a.zip").string(), (LDir / "source").string());
  int LCalls = 0;
  // A successful extraction returns 0, and the callback has to run at least once. A missing
  // archive throws instead.
  EXPECT_EQ(0, LCompression.ExtractFile(
                   (LDir / "a.zip").string(), (LDir / "out").string(),
                   [&](const std::string&, const std::string&, std::uint8_t, std::uint8_t, bool&) { ++LCalls; }));
  EXPECT_GT(LCalls, 0);
  std::ifstream LIn(LDir / "out/sub/a.txt");
  EXPECT_EQ("alpha", std::string(std::istreambuf_iterator<char>(LIn), {}));
  EXPECT_THROW(LCompression.ExtractFile((LDir / "missing.zip").string(), (LDir / "out2").string()), ECompressionError);
  // Setting AAbort in the callback cancels the run. It is reported as a negative result and not as
  // an exception, so a caller has to check the return value.
  EXPECT_LT(LCompression.StoreDir((LDir / "b.zip").string(), (LDir / "source").string(),
                                  [](const std::string&, const std::string&, std::uint8_t, std::uint8_t, bool& AAbort) {
                                    AAbort = true;
                                  }),
            0);
  EXPECT_FALSE(fs::exists(LDir / "b.zip")) << "a cancelled archive leaves nothing";

  TMemoryStream LStream;
  const std::string LText(10000, 'q');
  LStream.WriteBuffer(std::string_view(LText));
  // Both calls replace the content of the stream they are given. Ten thousand equal characters
  // shrink to less than a tenth and come back unchanged.
  LCompression.ZipStream(LStream);
  EXPECT_LT(LStream.GetSize(), 1000);
  LCompression.UnZipStream(LStream);
  EXPECT_EQ(LText, LStream.Bytes());
}

TEST(ContainerLogger, TheContainersEntriesReachTheAgentLog) {
  test::TLogCapture LCapture;
  // An empty container, so the resolution is sure to fail. The logger has to be installed before
  // it, or the entry would not reach the captured log.
  TContainer LContainer;
  InstallDIContainerLogger(LContainer);
  EXPECT_THROW(LContainer.Resolve<ICompression>(), EResolveException);
  EXPECT_NE(std::string::npos, LCapture.Text().find("No component is registered for quil::ICompression"));
}

TEST(ServiceRegistryEntries, WrittenOnlyWhereTheKeysExist) {
  // The first call meets a registry without the service key and must not create it. Once the test
  // has made both keys, the same call fills in their values.
  WriteServiceRegistryEntries();
  TRegistry LRegistry(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(LRegistry.KeyExists("SYSTEM\\CurrentControlSet\\Services\\QuilClient"));
  ASSERT_TRUE(LRegistry.CreateKey("SYSTEM\\CurrentControlSet\\Services\\QuilClient"));
  ASSERT_TRUE(LRegistry.CreateKey("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quil Agent_is1"));
  WriteServiceRegistryEntries();
  ASSERT_TRUE(LRegistry.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Services\\QuilClient"));
  EXPECT_EQ(AgentServiceDescription, LRegistry.ReadString("Description"));
  // The first key is closed before the second is opened, as both paths are given without a leading
  // backslash.
  LRegistry.CloseKey();
  ASSERT_TRUE(LRegistry.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quil Agent_is1"));
  EXPECT_EQ("5.4", LRegistry.ReadString("DisplayVersion"));
  EXPECT_EQ("Quil Agent", LRegistry.ReadString("DisplayName"));
}

TEST(ContainerServices, RegisteredAsTheServiceRegistersThem) {
  TContainer LContainer;
  // The sender and the status reporter go in first, before the agent's own services are added to
  // the container. Build runs once after each group, and the resolutions follow the second run.
  LContainer.RegisterInstance<IServerRequestSender>(std::make_shared<test::TStandinSender>(1));
  RegisterClientStatusReporter(LContainer, [] { return std::string("client"); });
  LContainer.Build();
  RegisterAgentContainerServices(LContainer);
  LContainer.Build();
  // Resolving twice and comparing the pointers shows that one instance is shared. The backup store
  // is the exception and is made anew for each caller, which does no harm because its content lies
  // in the registry.
  EXPECT_EQ(LContainer.Resolve<IClientStatusReporter>(), LContainer.Resolve<IClientStatusReporter>());
  EXPECT_EQ(LContainer.Resolve<ICompression>(), LContainer.Resolve<ICompression>());
  EXPECT_EQ(LContainer.Resolve<ICryptography>(), LContainer.Resolve<ICryptography>());
  EXPECT_EQ(LContainer.Resolve<IClientMemberOfContainersSpecification>(),
            LContainer.Resolve<IClientMemberOfContainersSpecification>());
  EXPECT_EQ(LContainer.Resolve<IMD5Checksum>(), LContainer.Resolve<IMD5Checksum>());
  EXPECT_NE(LContainer.Resolve<IBackupFileStorage>(), LContainer.Resolve<IBackupFileStorage>())
      << "a new store for each resolution";
  auto LTemp = LContainer.Resolve<ITempFileProvider>();
  EXPECT_EQ(LTemp, LContainer.Resolve<ITempFileProvider>());
  // The provider hands out only a name: the file does not exist yet, but its folder does, so the
  // caller can create the file straight away.
  const std::string LName = LTemp->GetTempFilename();
  EXPECT_FALSE(fs::exists(LName));
  EXPECT_TRUE(fs::is_directory(fs::path(LName).parent_path()));
}

} // namespace
