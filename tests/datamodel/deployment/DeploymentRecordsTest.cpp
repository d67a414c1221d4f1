// What every deployment record shares: copies compare equal in state, secrets never leave in
// clear, and the rollout job action comes back from a job document by its class name.
#include <gtest/gtest.h>

#include <functional>

#include "core/crypto/KeyholdLibrary.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/deployment/networkboot/NetworkBootRecords.h"
#include "datamodel/deployment/rollout/RolloutRecords.h"
#include "model/jobs/Job.h"
#include "platform/PlatformPaths.h"
#include "tests/support/KeyholdFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil {
namespace {

using test::DocumentXml;

// Has no characters that XML would escape, so a plain search finds it wherever it is written in
// clear.
const char* const Secret = "S3cret-Pa55";

// One record of each class that holds a secret, with the secret set.
std::vector<std::unique_ptr<TQuilData>> RecordsWithSecrets() {
  std::vector<std::unique_ptr<TQuilData>> LRecords;
  auto LBinding = std::make_unique<TNetworkBinding>();
  LBinding->SetTFTPRootPassword(Secret);
  LRecords.push_back(std::move(LBinding));
  auto LContent = std::make_unique<TAnswerFileContent>();
  // Here the secret is only a part of the text, so the content as a whole has to be encrypted.
  LContent->SetFileContent(std::string("<Password>") + Secret + "</Password>");
  LRecords.push_back(std::move(LContent));
  auto LKey = std::make_unique<TProductKey>();
  LKey->SetKey(Secret);
  LRecords.push_back(std::move(LKey));
  auto LTemplate = std::make_unique<TRolloutTemplate>();
  LTemplate->SetLockInputPassword(Secret);
  LRecords.push_back(std::move(LTemplate));
  auto LAction = std::make_unique<TRolloutJobAction>();
  LAction->SetAdminPassword(Secret);
  LRecords.push_back(std::move(LAction));
  return LRecords;
}

class DeploymentRecords : public test::TKeyholdTest {};

TEST_F(DeploymentRecords, SecretsAreWrittenEncryptedOnly) {
  for (auto& LRecord : RecordsWithSecrets()) {
    const std::string LXml = DocumentXml(*LRecord);
    // An empty document would pass the search for the secret without proving anything.
    EXPECT_FALSE(LXml.empty()) << LRecord->ClassName();
    EXPECT_EQ(LXml.find(Secret), std::string::npos) << LXml;
    // The description made for the log is a second way out and must not show the secret either.
    EXPECT_EQ(TObjectMapper::DescribeForLog(*LRecord).find(Secret), std::string::npos) << LRecord->ClassName();
  }
}

TEST_F(DeploymentRecords, WithoutEncryptionASecretIsNotWritten) {
  test::TempDir LEmpty;
  // The folder is new and holds no library, so nothing can be encrypted from here on.
  TKeyholdLibrary::SetLibraryFolder(LEmpty.Path());
  for (auto& LRecord : RecordsWithSecrets()) {
    std::string LXml;
    try {
      // If this throws, LXml is not assigned and stays empty. Refusing by an exception and
      // returning an empty text are both accepted.
      LXml = DocumentXml(*LRecord);
    } catch (const std::exception&) {
    }
    EXPECT_EQ(LXml.find(Secret), std::string::npos) << LXml;
    // Leaving out just the secret is not enough. A record stored without it would look complete
    // and lose the value when read back, so nothing may be written.
    EXPECT_TRUE(LXml.empty()) << LRecord->ClassName() << " was written without its secret: " << LXml;
  }
}

TEST_F(DeploymentRecords, RolloutActionComesBackFromAJobByItsClassName) {
  TJob LJob;
  LJob.SetID("{job}");
  auto LAction = std::make_unique<TRolloutJobAction>();
  LAction->SetOperation(TRolloutOperation::roConfigureWindows);
  LAction->SetOsdLicenseId("{lic}");
  LAction->SetAdminPassword(Secret);
  // The job takes over the action and LAction is null afterwards.
  LJob.SetJobAction(std::move(LAction));
  const std::string LXml = DocumentXml(LJob);
  EXPECT_EQ(LXml.find(Secret), std::string::npos);

  TJob LRead;
  TXmlSerializer LSerializer;
  LSerializer.SetXml(LXml);
  LSerializer.Deserialize(LRead, true);
  // The job only hands out its action in general form. The cast gives null if the class name in
  // the document did not lead back to the rollout action.
  auto LReadAction = dynamic_cast<TRolloutJobAction*>(LRead.GetJobAction());
  ASSERT_NE(LReadAction, nullptr) << LXml;
  EXPECT_EQ(LReadAction->GetOperation(), TRolloutOperation::roConfigureWindows);
  // Getting the clear text back shows that the secret was stored encrypted and not merely dropped.
  EXPECT_EQ(LReadAction->GetAdminPassword(), Secret);
  // The test never sets the kind, so it has to come from the action itself.
  EXPECT_EQ(LReadAction->GetJobKind(), TQuilItemKind::aiRolloutTemplate);
}

TEST_F(DeploymentRecords, ClonesAreStateEqual) {
  TRolloutTemplate LTemplate;
  LTemplate.SetID("{t}");
  LTemplate.SetName("office");
  LTemplate.SetLockInputPassword(Secret);
  LTemplate.GetDriverPackageIds().Add("{pkg}");
  LTemplate.GetJobCollectionLinks().Add(std::make_unique<TJobCollectionLink>()).SetCollectionId("{c}");
  TOperatingSystem LOs;
  LOs.SetID("{os}");
  LOs.GetWimFileEntries().Add(std::make_unique<TWimFileEntry>()).SetEdition("Pro");
  LTemplate.SetOperatingSystem(LOs);
  TAnswerFile LAnswerFile;
  LAnswerFile.SetID("{af}");
  LAnswerFile.GetConfiguration().SetHasMsrPartition(true);
  LAnswerFile.GetFileContent().SetFileContent(Secret);
  LTemplate.SetAnswerFile(LAnswerFile);
  TClientDetailsData LDetails;
  LDetails.GetOsIdentifiers().Add(std::make_unique<TOsIdentifier>()).SetID("{id}");
  LDetails.GetMacAdress().Add("00:11:22:33:44:55");
  LDetails.GetRolloutStatus().SetStep(TRolloutStep::rsRolloutStarted);

  // The operating system and the answer file are cloned on their own here, besides being part of
  // the template.
  TQuilData* const LRecords[] = {&LTemplate, &LDetails, &LOs, &LAnswerFile};
  for (TQuilData* LRecord : LRecords) {
    auto LClone = LRecord->Clone();
    // Ends the test before a null clone is used in the comparison.
    ASSERT_NE(LClone, nullptr) << LRecord->ClassName();
    EXPECT_TRUE(LClone->IsStateEqualTo(*LRecord)) << LRecord->ClassName();
  }
  auto LCopy = LTemplate.Clone();
  auto& LTemplateCopy = static_cast<TRolloutTemplate&>(*LCopy);
  // Looks into the nested records directly, so the test does not rest on IsStateEqualTo alone,
  // which might pass over a part that was not copied.
  EXPECT_EQ(LTemplateCopy.GetOperatingSystem().GetWimFileEntries().Count(), 1u);
  EXPECT_TRUE(LTemplateCopy.GetAnswerFile().GetConfiguration().GetHasMsrPartition());
  EXPECT_EQ(LTemplateCopy.GetAnswerFile().GetFileContent().GetFileContent(), Secret);
}

} // namespace
} // namespace quil
