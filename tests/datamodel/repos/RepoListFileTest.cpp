// The repository list file written and read through the mapper, passwords encrypted by the
// real encryption library with a key of this test.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>

#include "core/common/HashGuid.h"
#include "core/crypto/KeyholdLibrary.h"
#include "core/serialization/Serializers.h"
#include "datamodel/repos/DistribFileRepoIds.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "platform/PlatformPaths.h"
#include "tests/support/TestSupport.h"

namespace quil::test {
namespace {

namespace fs = std::filesystem;

// The encryption library is built beside the core library.
fs::path LibraryFolder() {
  // Asks the dynamic loader which module contains GetHashGUID, a function of the core library. The
  // folder of that module is then the one to search, wherever the build was placed.
  Dl_info LInfo{};
  dladdr(reinterpret_cast<void*>(&GetHashGUID), &LInfo);
  return fs::path(LInfo.dli_fname).parent_path();
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// text.
std::string ReadAll(const fs::path& AFile) {
  std::ifstream LStream(AFile, std::ios::binary);
  return {std::istreambuf_iterator<char>(LStream), {}};
}

// Gives each test the encryption library, a key file and a temporary folder of its own. Fill
// builds the list that the tests save and compare against.
class RepoListFile : public ::testing::Test {
protected:
  void SetUp() override {
    TKeyholdLibrary::SetLibraryFolder(LibraryFolder());
    // Written anew before each test, which matters because one test deletes the key. Mode 0600
    // leaves it readable and writable by its owner alone.
    WriteFileWithMode(platform::DataDir() / "keyhold.key",
                      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
  }
  // The folder is set on the class, not on an object, so it would otherwise carry over into later
  // tests of the same process.
  void TearDown() override { TKeyholdLibrary::SetLibraryFolder({}); }

  // One repository per connection type, with own credentials on both sides.
  void Fill(TDistribFileRepoList& AList) {
    using enum TConnectionType;
    // Runs from 1 to 5 and goes into most values, so that data ending up in the wrong repository
    // shows. The fourth one, ctQUILServer, gets port 2104, bandwidth limit 1024 and automatic
    // synchronization, as 4 is even.
    int n = 0;
    for (const auto LType : {ctUndefined, ctUNC, ctFTP, ctQUILServer, ctFTPS}) {
      ++n;
      auto& LRepo = AList.Emplace();
      LRepo.SetID(LType == ctQUILServer ? std::string(TDistribFileRepoIds::GetQuilServerRepoId())
                                        : GetHashGUID("repo" + std::to_string(n)));
      LRepo.SetName("Repository " + std::to_string(n));
      LRepo.GetDescription().Add("Line one of " + std::to_string(n));
      // Contains characters that XML has to escape, so the round trip also covers escaping.
      LRepo.GetDescription().Add("<second> & \"third\"");
      LRepo.SetIsAutoSyncEnabled(n % 2 == 0);
      LRepo.SetPriority(n);
      LRepo.SetSynchronizedContent({TDfrContentType::ctUpdates, TDfrContentType::ctAvira});
      // Both sides get the same settings except for the password, which depends on the side.
      // Swapped configurations are therefore noticed by their passwords.
      for (auto* LConfig : {LRepo.GetServerConfiguration(), LRepo.GetClientConfiguration()}) {
        LConfig->SetConnectionType(LType);
        LConfig->SetUseGlobalAccount(false);
        LConfig->SetUserName("sync" + std::to_string(n));
        LConfig->SetPassword(Secret(n, LConfig == LRepo.GetClientConfiguration()));
        LConfig->SetUncPath("\\\\srv" + std::to_string(n) + "\\share");
        LConfig->SetFtpServer("ftp" + std::to_string(n) + ".example.test");
        LConfig->SetFtpPort(2100 + n);
        LConfig->SetFtpIsPassive(true);
        LConfig->SetIsWithBandWidthLimit(true);
        LConfig->SetBandWidthLimit(256 * n);
        LConfig->SetSSLVersion(TSSLVersion::sslTLS11);
        LConfig->SetTLSMode(TTlsMode::tmExplicit);
        LConfig->SetAcceptSelfSignedCertificates(true);
      }
      LRepo.GetStatus()->SetLastError("Timeout " + std::to_string(n));
      // Exceeds 32 bits already for the first repository. The LL suffix makes the multiplication
      // 64 bits wide.
      LRepo.GetStatus()->SetSpaceFree(5'000'000'000LL * n);
      LRepo.GetStatus()->SetCompletedContent({TDfrContentType::ctClientCommands});
      auto& LFrame = LRepo.GetSyncTimeFrames().Emplace();
      LFrame.SetStartTime(EncodeTime(1, 30, 0, 0));
      LFrame.SetEndWeekday(TWeekDay::wdSunday);
      LFrame.SetRestricted(true);
      // A second time frame left at its defaults, to show that an untouched entry is stored and
      // read too.
      LRepo.GetSyncTimeFrames().Emplace();
      auto& LItem = LRepo.GetItems().Emplace();
      LItem.SetID(GetHashGUID("item" + std::to_string(n)));
      LItem.SetFileRepoId(LRepo.GetID());
      LItem.SetBytesTotal(9'000'000'000LL);
      LItem.SetBytesSent(4);
      // Has to follow SetBytesSent, because a new sent count moves a waiting item on to
      // synchronizing. Set earlier, the waiting state would be lost before the file is written.
      LItem.SetTransferState(TItemTransferState::itWaitingForSync);
      LItem.SetContentType(TDfrContentType::ctOSDeployment);
    }
  }

  // Differs by repository and side, for example Pw-server-1- for the first server side, followed
  // by a non-ASCII letter in UTF-8. The common start Pw- lets a single search find any of them in
  // clear.
  static std::string Secret(int n, bool AClient) {
    return "Pw-" + std::string(AClient ? "client-" : "server-") + std::to_string(n) + "-\xC3\xA4";
  }

  TempDir FDir;
};

TEST_F(RepoListFile, RoundTripKeepsEveryRepositoryAndNoPasswordInClear) {
  TDistribFileRepoList LList;
  Fill(LList);
  const fs::path LFile = FDir.Path() / std::string(CDistribFileRepoListFileName);
  SaveDistribFileRepoList(LList, LFile.string());

  const std::string LText = ReadAll(LFile);
  EXPECT_NE(LText.find("<TDistribFileRepoList"), std::string::npos) << LText;
  for (int n = 1; n <= 5; ++n)
    for (bool LClient : {false, true})
      EXPECT_EQ(LText.find(Secret(n, LClient)), std::string::npos) << LText;
  EXPECT_EQ(LText.find("Pw-"), std::string::npos);
  // 10 is the length of the opening tag, so the position is that of the first character after it.
  // The first password in the file is that of the first repository's server side.
  const auto LBegin = LText.find("<Password>") + 10;
  const std::string LCipher = LText.substr(LBegin, LText.find("</Password>") - LBegin);
  TKeyholdLibrary LKeyhold;
  // A failed decryption becomes an empty text and so fails the comparison instead of raising.
  EXPECT_EQ(LKeyhold.Decrypt(LCipher).value_or(""), CAccountEncryptionSalt + Secret(1, false))
      << "the class's salt goes in front";

  TDistribFileRepoList LRead;
  LoadDistribFileRepoList(LFile.string(), LRead);
  // An ASSERT, since the loop indexes both lists by the same position.
  ASSERT_EQ(LRead.Count(), LList.Count());
  for (std::size_t i = 0; i < LList.Count(); ++i) {
    const TDistribFileRepo& a = *LList[i];
    const TDistribFileRepo& b = *LRead[i];
    SCOPED_TRACE(a.GetName());
    EXPECT_TRUE(b.IsStateEqualTo(a));
    EXPECT_EQ(b.GetID(), a.GetID());
    EXPECT_EQ(b.GetIsQuilServer(), a.GetIsQuilServer());
    EXPECT_EQ(b.GetPriority(), a.GetPriority());
    // Loading must not leave the records marked as changed.
    EXPECT_EQ(b.GetAction(), TElementAction::eaNone);
    EXPECT_EQ(b.GetServerConfigId(), a.GetServerConfigId());
    EXPECT_EQ(b.GetClientConfigId(), a.GetClientConfigId());
    EXPECT_EQ(b.GetServerConfiguration()->GetPassword(), a.GetServerConfiguration()->GetPassword());
    EXPECT_EQ(b.GetClientConfiguration()->GetPassword(), a.GetClientConfiguration()->GetPassword());
    EXPECT_EQ(b.GetClientConfiguration()->GetUserName(), a.GetClientConfiguration()->GetUserName());

    const TDistribFileRepoStatus& s = *b.GetStatus();
    // The status carries the id of its repository, not one of its own.
    EXPECT_EQ(s.GetID(), a.GetID());
    EXPECT_EQ(s.GetLastError(), a.GetStatus()->GetLastError());
    EXPECT_TRUE(s.GetIsWithError());
    EXPECT_EQ(s.GetSpaceFree(), a.GetStatus()->GetSpaceFree());
    EXPECT_EQ(s.GetCompletedContent(), a.GetStatus()->GetCompletedContent());

    ASSERT_EQ(b.GetSyncTimeFrames().Count(), 2u);
    EXPECT_TRUE(b.GetSyncTimeFrames()[0]->GetRestricted());
    EXPECT_EQ(b.GetSyncTimeFrames()[0]->GetTaskId(), a.GetSyncTimeFrames()[0]->GetTaskId());
    // Even the frame left at its defaults comes back tied to its repository.
    EXPECT_EQ(b.GetSyncTimeFrames()[1]->GetFileRepoId(), a.GetID());

    ASSERT_EQ(b.GetItems().Count(), 1u);
    const TDistribFileRepoItem& LItem = *b.GetItems()[0];
    EXPECT_EQ(LItem.GetID(), a.GetItems()[0]->GetID());
    EXPECT_EQ(LItem.GetBytesTotal(), 9'000'000'000LL);
    EXPECT_EQ(LItem.GetBytesSent(), 4);
    EXPECT_EQ(LItem.GetTransferState(), TItemTransferState::itWaitingForSync) << "the stored state comes back";
    EXPECT_EQ(LItem.GetContentType(), TDfrContentType::ctOSDeployment);
  }
}

TEST_F(RepoListFile, ARepositoryThatCannotBeReadIsSkippedAndTheOnesAfterItComeBackWhole) {
  TDistribFileRepoList LList;
  Fill(LList);
  const fs::path LFile = FDir.Path() / std::string(CDistribFileRepoListFileName);
  SaveDistribFileRepoList(LList, LFile.string());
  // the third repository's first password is no text of this key
  std::string LText = ReadAll(LFile);
  std::size_t LAt = 0;
  // Stops behind the fifth opening tag, each search starting where the last one ended. Every
  // repository has two passwords, so one to four belong to the first two repositories and the
  // fifth is the server password of the third.
  for (int i = 0; i < 5; ++i)
    LAt = LText.find("<Password>", LAt) + 10;
  LText.replace(LAt, LText.find("</Password>", LAt) - LAt, "KH1:broken");
  WriteFileWithMode(LFile, LText, 0600);

  TDistribFileRepoList LRead;
  LoadDistribFileRepoList(LFile.string(), LRead);
  ASSERT_EQ(LRead.Count(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Maps the positions read to the original ones around the skipped entry: 0 and 1 stay, 2 and 3
    // become 3 and 4.
    const TDistribFileRepo& a = *LList[i < 2 ? i : i + 1];
    const TDistribFileRepo& b = *LRead[i];
    SCOPED_TRACE(a.GetName());
    EXPECT_TRUE(b.IsStateEqualTo(a));
    EXPECT_EQ(b.GetServerConfiguration()->GetPassword(), a.GetServerConfiguration()->GetPassword());
    EXPECT_EQ(b.GetClientConfiguration()->GetPassword(), a.GetClientConfiguration()->GetPassword());
    // Items come after the configurations in the comparison too: a reader that resumed at the
    // wrong place after the failure would lose or mix them.
    ASSERT_EQ(b.GetItems().Count(), 1u);
    EXPECT_EQ(b.GetItems()[0]->GetID(), a.GetItems()[0]->GetID());
  }
}

TEST_F(RepoListFile, WithoutUsableEncryptionNoFileIsWritten) {
  TDistribFileRepoList LList;
  Fill(LList);
  const fs::path LFile = FDir.Path() / "RepoMesh.xml";
  // Removed only after SetUp has written it, so that saving finds no key. The save must then raise
  // before a file appears, rather than store passwords in clear.
  fs::remove(platform::DataDir() / "keyhold.key");
  EXPECT_ANY_THROW(SaveDistribFileRepoList(LList, LFile.string()));
  EXPECT_FALSE(fs::exists(LFile));
}

// The root element decides. The repository inside is ignored although its own element name is
// right, and no exception is raised.
TEST_F(RepoListFile, ADocumentOfAnotherKindGivesNoRepositories) {
  TXmlSerializer LSerializer;
  LSerializer.SetXml("<?xml version=\"1.0\"?><Other><TDistribFileRepo><Name>x</Name></TDistribFileRepo></Other>");
  TDistribFileRepoList LRead;
  ReadDistribFileRepoList(LSerializer, LRead);
  EXPECT_EQ(LRead.Count(), 0u);
}

} // namespace
} // namespace quil::test
