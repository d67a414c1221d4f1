/*
 * Tests small console records: folder classes and the kinds they answer, a client's master data
 * with its references, display-only items, and a job action that carries a job collection. Two
 * ways of holding other records are contrasted: TClientMasterData only observes them and stores
 * their IDs, while TJobCollectionJobAction owns a full copy. Several tests also compare Clone with
 * the XML document, because some values are copied in memory but left out of the document. XmlOf
 * provides that document as text to search in.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data/RttiUtils.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/assettypes/AssetTypes.h"
#include "datamodel/assets/consolerecords/ClientMasterData.h"
#include "datamodel/assets/consolerecords/ConsoleRecords.h"
#include "datamodel/assets/folders/FolderKinds.h"
#include "model/jobs/Job.h"
#include "platform/rtl/DateUtils.h"

namespace quil {
namespace {

using enum TQuilItemKind;
using enum TElementAction;

// Uses EXPECT and not ASSERT, since a fatal assertion needs a function returning void. A failed
// write is reported, and the text obtained so far is still returned.
std::string XmlOf(TObject& AObject) {
  TXmlSerializer LSerializer;
  EXPECT_TRUE(TSerializerObjectMapper::WriteToSerializer(AObject, LSerializer));
  return LSerializer.GetXml();
}

TEST(FolderKinds, EachAnswersItsItemKindAndFolderType) {
  // The two kinds are separate answers. For most rows they agree, but TJobCollectionFolder answers
  // aiNone as its item kind and aiJobTemplate as its folder type, so neither can be derived from
  // the other.
  struct TCase {
    const char* Name;
    TQuilItemKind ItemKind;
    TQuilItemKind FolderType;
  };
  const std::vector<TCase> LCases{
      {"TContractFolder", aiContract, aiContract},
      {"TLicenseProductFolder", aiLicenseProduct, aiLicenseProduct},
      {"TLicenseCoefficientFolder", aiLicenseCoefficient, aiLicenseCoefficient},
      {"TQueryFolderData", aiNone, aiQuery},
      {"THDQueryFolderData", aiNone, aiHDQuery},
      {"TReportFolderData", aiNone, aiReport},
      {"TReportJobFolderData", aiReportJob, aiReportJob},
      {"TConfigurationProfileFolder", aiAviraConfigurationProfile, aiAviraConfigurationProfile},
      {"TKnowledgebaseFolder", aiKBArticle, aiKBArticle},
      {"TJobCollectionFolder", aiNone, aiJobTemplate},
      {"TRolloutTemplateFolder", aiRolloutTemplate, aiRolloutTemplate},
      {"TDriverPackageFolder", aiDriverPackage, aiDriverPackage},
      {"TOperatingSystemFolder", aiOperatingSystem, aiOperatingSystem},
      {"TBootImageFolder", aiBootImage, aiBootImage},
      {"TAnswerFileFolder", aiAnswerFile, aiAnswerFile},
  };
  TItemFactories LFactories;
  for (const TCase& c : LCases) {
    SCOPED_TRACE(c.Name);
    // created from its stored name, as a folder
    auto LObject = CreateItemByClassName(c.Name, LFactories, TFolderData::StaticClassInfo());
    // The cast is unchecked, so each name in the table must belong to a TFolderData descendant.
    auto& LFolder = static_cast<TFolderData&>(*LObject);
    EXPECT_EQ(c.ItemKind, LFolder.GetQuilItemKind());
    EXPECT_EQ(c.FolderType, LFolder.GetFolderType());
    // the stored folder type is a value of its own and does not change the class's answer
    LFolder.SetFolderType(aiClient);
    // No row expects aiClient, so a getter that returned the stored value would fail for each
    // class.
    EXPECT_EQ(c.FolderType, LFolder.GetFolderType());
  }
}

TEST(AssetInventoryNumberProfile, NumbersAssets) {
  // Only the derived profile names an item kind; the general one answers aiNone.
  EXPECT_EQ(aiAsset, TAssetInventoryNumberProfile().GetQuilItemKind());
  EXPECT_EQ(aiNone, TNumberProfile().GetQuilItemKind());
}

// Records the property names that the master data reports, in order. The subscription is declared
// last and so is destroyed first, while the list its handler writes to and the data it listens to
// still exist.
class ClientMasterData : public ::testing::Test {
protected:
  void SetUp() override {
    FSubscription =
        FData.OnPropertyChanged().Subscribe([this](TObject*, const std::string& AName) { FReported.push_back(AName); });
  }
  TClientMasterData FData;
  std::vector<std::string> FReported;
  TSubscription FSubscription;
};

TEST_F(ClientMasterData, SettingAReferenceTakesItsIdMarksAndReports) {
  TContact LContact;
  LContact.SetID("c-1");
  TContract LContract;
  LContract.SetID("k-1");
  TCostCenter LCostCenter;
  LCostCenter.SetID("cc-1");
  TDepartment LDepartment;
  LDepartment.SetID("d-1");
  TLocation LLocation;
  LLocation.SetID("l-1");
  TCompany LManufacturer, LPartner, LVendor;
  LManufacturer.SetID("m-1");
  LPartner.SetID("p-1");
  LVendor.SetID("v-1");

  FData.SetContact(&LContact);
  FData.SetContract(&LContract);
  FData.SetCostCenter(&LCostCenter);
  FData.SetDepartment(&LDepartment);
  FData.SetLocation(&LLocation);
  FData.SetManufacturer(&LManufacturer);
  FData.SetServicePartner(&LPartner);
  FData.SetVendor(&LVendor);
  EXPECT_EQ(eaEdit, FData.GetAction());
  // One report per setter, in call order and under the name of the reference. The ID changes along
  // with it but is not reported separately, which would add entries such as ContactId.
  EXPECT_EQ((std::vector<std::string>{"Contact", "Contract", "CostCenter", "Department", "Location", "Manufacturer",
                                      "ServicePartner", "Vendor"}),
            FReported);
  EXPECT_EQ((std::vector<std::string>{"c-1", "k-1", "cc-1", "d-1", "l-1", "m-1", "p-1", "v-1"}),
            (std::vector<std::string>{FData.GetContactId(), FData.GetContractId(), FData.GetCostCenterId(),
                                      FData.GetDepartmentId(), FData.GetLocationId(), FData.GetManufacturerId(),
                                      FData.GetServicePartnerId(), FData.GetVendorId()}));
  EXPECT_EQ(&LPartner, FData.GetServicePartner());

  // the same record again is no change
  FReported.clear();
  // Report list and action are both cleared, so any effect of the repeated call would be visible.
  FData.ResetAction();
  FData.SetVendor(&LVendor);
  EXPECT_TRUE(FReported.empty());
  EXPECT_EQ(eaNone, FData.GetAction());

  // none clears the ID and is reported
  FData.SetContact(nullptr);
  // The ID becomes empty together with the reference, so the two cannot name different records.
  EXPECT_EQ("", FData.GetContactId());
  EXPECT_EQ(nullptr, FData.GetContact());
  EXPECT_EQ(std::vector<std::string>{"Contact"}, FReported);
  EXPECT_EQ(eaEdit, FData.GetAction());

  // inside an update the reference is taken but not reported
  FReported.clear();
  // Setting the reference inside the update still stores the ID, but the report is dropped, not
  // postponed: the list is still empty after EndUpdate.
  FData.BeginUpdate();
  FData.SetContact(&LContact);
  FData.EndUpdate();
  EXPECT_EQ("c-1", FData.GetContactId());
  EXPECT_TRUE(FReported.empty());
}

TEST_F(ClientMasterData, AReferenceReadsAsNoneOnceItsRecordIsGone) {
  // Held by a unique_ptr so that the test can destroy the location while the records that refer to
  // it live on.
  auto LLocation = std::make_unique<TLocation>();
  LLocation->SetID("l-1");
  FData.SetLocation(LLocation.get());
  auto LCopy = FData.Clone();
  auto& LCopied = static_cast<TClientMasterData&>(*LCopy);
  EXPECT_EQ(LLocation.get(), LCopied.GetLocation()) << "Assign copies the references";
  LLocation.reset();
  // References do not own their record and notice when it goes, so both the original and the copy
  // read null instead of a dangling pointer. The ID is the record's own text and survives.
  EXPECT_EQ(nullptr, FData.GetLocation());
  EXPECT_EQ(nullptr, LCopied.GetLocation());
  EXPECT_EQ("l-1", LCopied.GetLocationId());
}

TEST_F(ClientMasterData, StateComparesTheFlagAndTheIdsExactly) {
  FData.SetID("client-1");
  FData.SetContactId("abc");
  FData.SetAssignedByAsset(true);
  TClientMasterData LOther;
  LOther.Assign(FData);
  EXPECT_TRUE(LOther.IsStateEqualTo(FData));
  LOther.SetContactId("ABC");
  EXPECT_FALSE(LOther.IsStateEqualTo(FData)) << "IDs compare exactly";
  // The ID is restored first, so that the flag is the only difference left for the next
  // comparison.
  LOther.SetContactId("abc");
  LOther.SetAssignedByAsset(false);
  EXPECT_FALSE(LOther.IsStateEqualTo(FData));

  // the document keys the client and leaves the references out
  const std::string LXml = XmlOf(FData);
  // The record's own ID is written under the name ClientId.
  EXPECT_NE(std::string::npos, LXml.find("<ClientId>client-1</ClientId>")) << LXml;
  EXPECT_NE(std::string::npos, LXml.find("<ContactId>abc</ContactId>")) << LXml;
  // The closing bracket in the search text matters: without it, the ContactId element would match
  // too.
  EXPECT_EQ(std::string::npos, LXml.find("<Contact>")) << LXml;
  EXPECT_EQ("ServicePartner", TClientMasterDataPropertyHelper::ToString(TClientMasterDataProperty::ServicePartner));
}

TEST(ActionDirectoryItem, StartsWithoutIconIndexAndCopiesItsDisplayValues) {
  TActionDirectoryItem LItem;
  // A new item has icon index -100, so an index that was never set can be told from one that was,
  // such as 4 below.
  EXPECT_EQ(-100, LItem.GetIconIndex());
  LItem.SetID("a-1");
  LItem.SetName("Delete clients");
  LItem.SetIconName("Ico_Delete");
  LItem.SetIconIndex(4);
  LItem.SetPriority(2);
  auto LCopy = LItem.Clone();
  auto& LCopied = static_cast<TActionDirectoryItem&>(*LCopy);
  EXPECT_EQ("Ico_Delete", LCopied.GetIconName());
  // The clone carries the icon index although the document leaves it out, so Assign has to copy it
  // explicitly and cannot rely on the mapped properties alone.
  EXPECT_EQ(4, LCopied.GetIconIndex());
  EXPECT_EQ(2, LCopied.GetPriority());
  EXPECT_EQ("Delete clients", LCopied.GetName());
  const std::string LXml = XmlOf(LItem);
  EXPECT_NE(std::string::npos, LXml.find("<Name>Delete clients</Name>")) << LXml;
  EXPECT_EQ(std::string::npos, LXml.find("IconIndex")) << "the console's own value stays out: " << LXml;
}

TEST(ChildLogItem, DatesKeepTheirDayAndMarkNothing) {
  TChildLogItem LItem;
  EXPECT_EQ(NoDateTime, LItem.GetStartDate());
  EXPECT_EQ(NoDateTime, LItem.GetEndDate());
  // In a TDateTime the whole part is the day and the fraction is the time, so 0.25 is 06:00 and
  // 0.75 is 18:00.
  const TDateTime LMorning = EncodeDate(2024, 3, 5) + 0.25;
  LItem.SetStartDate(LMorning);
  // The setter compares days only: 18:00 on the stored day is ignored and 06:00 stays. The next
  // call names another day and is stored complete with its time of 12:00.
  LItem.SetStartDate(EncodeDate(2024, 3, 5) + 0.75);
  EXPECT_EQ(LMorning, LItem.GetStartDate()) << "a time on the stored day is no change";
  LItem.SetStartDate(EncodeDate(2024, 3, 6) + 0.5);
  EXPECT_EQ(EncodeDate(2024, 3, 6) + 0.5, LItem.GetStartDate());
  for (TDateTime LEmpty : {0.0, -3.5}) {
    // A real date is set first, so that each empty value has something to clear. Zero and negative
    // values both end as NoDateTime.
    LItem.SetEndDate(LMorning);
    LItem.SetEndDate(LEmpty);
    EXPECT_EQ(NoDateTime, LItem.GetEndDate()) << LEmpty;
  }
  // None of the date changes above marked the item as edited.
  EXPECT_EQ(eaNone, LItem.GetAction());

  LItem.SetID("x-1");
  LItem.SetMessageCode(1004);
  LItem.SetResult(TJobResult::jrFailed);
  LItem.SetMessageText("Scan started");
  auto LCopy = LItem.Clone();
  auto& LCopied = static_cast<TChildLogItem&>(*LCopy);
  EXPECT_EQ("Scan started", LCopied.GetMessageText()) << "Assign copies every published value";
  EXPECT_EQ(TJobResult::jrFailed, LCopied.GetResult());
  EXPECT_EQ(EncodeDate(2024, 3, 6) + 0.5, LCopied.GetStartDate());
  const std::string LXml = XmlOf(LItem);
  // The message text reaches the clone but not the document.
  EXPECT_EQ(std::string::npos, LXml.find("Scan started")) << LXml;
}

TEST(JobCollectionJobAction, HoldsItsOwnCopyOfTheCollection) {
  TJobCollectionJobAction LAction;
  EXPECT_EQ(aiJobTemplate, LAction.GetJobKind());
  EXPECT_EQ(nullptr, LAction.GetJobCollection());
  {
    // The collection lives only in this block, so the checks after it pass only if the action made
    // its own copy.
    TJobCollection LCollection;
    LCollection.SetID("jc-1");
    LCollection.SetName("Nightly");
    LAction.AssignJobCollection(LCollection);
  }
  ASSERT_NE(nullptr, LAction.GetJobCollection());
  EXPECT_EQ("Nightly", LAction.GetJobCollection()->GetName());
  // its own copy assigned again: the new copy is taken before the old one goes
  LAction.AssignJobCollection(*LAction.GetJobCollection());
  // Freeing the old copy before cloning the argument would read freed memory here, as both are the
  // same object.
  EXPECT_EQ("jc-1", LAction.GetJobCollection()->GetID());

  // a job keeps the action and the collection through a copy
  TJob LJob;
  LJob.SetID("{J1}");
  // The job takes ownership of an empty action, which is then filled in place from LAction.
  LJob.SetJobAction(std::make_unique<TJobCollectionJobAction>());
  LJob.GetJobAction()->Assign(LAction);
  auto LCopy = LJob.Clone();
  auto* LCopied = dynamic_cast<TJobCollectionJobAction*>(static_cast<TJob&>(*LCopy).GetJobAction());
  ASSERT_NE(nullptr, LCopied);
  ASSERT_NE(nullptr, LCopied->GetJobCollection());
  // Copying the job copies the collection too, so the three holders do not share one object.
  EXPECT_NE(LAction.GetJobCollection(), LCopied->GetJobCollection());
  EXPECT_TRUE(LCopied->IsStateEqualTo(LAction));
  // Comparing actions goes into the collection: renaming the copy's collection is enough to make
  // them differ.
  LCopied->GetJobCollection()->SetName("Weekly");
  EXPECT_FALSE(LCopied->IsStateEqualTo(LAction));

  // a job document names the action's class, and reading creates it
  TXmlSerializer LWriter;
  LWriter.Serialize(LJob, true);
  // The new job has no action yet, so the class of the one found after reading can come only from
  // the document.
  TJob LRead;
  TXmlSerializer LReader;
  LReader.SetXml(LWriter.GetXml());
  LReader.Deserialize(LRead, true);
  EXPECT_NE(nullptr, dynamic_cast<TJobCollectionJobAction*>(LRead.GetJobAction())) << LWriter.GetXml();
}

TEST(ADDomain, TravelsThroughItsOwnSerialization) {
  TADDomain LDomain;
  LDomain.SetName("corp.example");
  TXmlSerializer LWriter;
  LWriter.Serialize(LDomain, true);
  TADDomain LRead;
  TXmlSerializer LReader;
  LReader.SetXml(LWriter.GetXml());
  LReader.Deserialize(LRead, true);
  EXPECT_EQ("corp.example", LRead.GetName()) << LWriter.GetXml();
  // The action mark is part of what this serialization carries, along with the name.
  EXPECT_EQ(LDomain.GetAction(), LRead.GetAction());
  // The texts are indexed by the enum's ordinal, so the order of the array has to follow the order
  // of the enum.
  EXPECT_EQ("Domain Controller Server on Global Catalog Port",
            CADDataSource_Strings[static_cast<std::size_t>(TADDataSource::adDomainControllerOnGCPort)]);
}

} // namespace
} // namespace quil
