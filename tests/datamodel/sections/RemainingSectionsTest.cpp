// The asset, antivirus, repository-sync, further, scheduled-task and web-interface sections:
// their tables, and the rules of their own that a table cannot show.
#include <gtest/gtest.h>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/config/assetsections/AssetSections.h"
#include "datamodel/config/furthersections/FurtherSections.h"
#include "datamodel/config/servertasks/ScheduledServerTasks.h"
#include "datamodel/config/webinterface/WebInterface.h"
#include "model/jobactions/CleanupJobAction.h"
#include "model/jobactions/ServerJobAction.h"
#include "model/jobs/StartConditions.h"
#include "platform/rtl/Clock.h"
#include "tests/datamodel/sections/SectionTable.h"
#include "tests/support/KeyholdFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

// Crypted properties need the encryption library and its key; info posts stamp the clock.
class RemainingSections : public TKeyholdTest {
protected:
  // Must stay above FClockOverride, which is initialised from it: members are built in the order
  // of their declaration and destroyed in reverse.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
};

// Each row pairs a type name with property names and their values as text. The texts agree with
// the untouched values met further down, such as 2 sync processors, 5 minutes of waiting, 5120 for
// the attachment size and 25000 records a page, so changing one of those defaults means changing
// both places.
TEST_F(RemainingSections, EveryRecordMatchesItsTable) {
  const std::vector<TRecordCase> cases = {
      {"TAssetManagementConfig", {}},
      {"TAviraConfig",
       {{"ModuleInstallation", "29"},
        {"InstallationLanguage", "ailEnglish"},
        {"InstallationPath", "%PROGRAMFILES%\\Avira"},
        {"ShowFirstStepsWizard", "true"},
        {"LicenseEMail", ""}}},
      {"TCommunicationConfig", {{"UseSecureCiphers", "false"}}},
      {"TContainerConfig", {}},
      {"TDistribFileRepositoryConfig",
       {{"NumberOfConnectionErrorsBeforePause", "3"},
        {"NumberOfSyncProcessors", "2"},
        {"TimeMinutesToWaitAfterConnectionFailure", "5"},
        {"ConnectionTimeOut", "30"},
        {"AllowedFileSizeDelta", "0"}}},
      {"TDocumentDocumentType", {{"Caption_en", ""}, {"Caption_de", ""}}},
      {"TContractType", {{"Caption_en", ""}, {"Caption_de", ""}}},
      {"TDocumentManagementConfig", {{"MaxDocumentSize", "0"}}},
      {"TFinancialConfig", {{"CurrencyCode", "EUR"}}},
      {"TQuilFirstSteps", {{"ShowWizard", "false"}}},
      {"TvSphereServer", {{"Description", ""}, {"Server", ""}, {"Username", ""}, {"Password", ""}}},
      {"TInventoryConfig", {{"HyperVIdentification", "hviByName"}}},
      {"TKnowledgeBaseConfig", {}},
      {"TLicenseComparexConfig", {{"Enabled", "false"}, {"Database", ""}, {"Server", ""}, {"Schema", "dbo"}}},
      {"TOffice365PortalConfig", {{"PortalLink", CDefaultOffice365PortalLink}}},
      {"TLicenseManagementConfig", {{"TarnDetectionPatternResultCountLimit", "20000"}}},
      {"TContactConfig", {{"IsClientAssignmentForLogonClientsEnabled", "false"}, {"ImportCriteria", "icEMail"}}},
      {"TContractConfig", {}},
      {"TMasterDataConfig", {}},
      {"TPrintoutAssetManagement", {{"DefaultReportId", ""}}},
      {"TPrintoutConfig", {}},
      {"TQueryManagementConfig", {{"RecordCountOfPage", "25000"}}},
      {"TTableData",
       {{"TableName", ""},
        {"QueryBases", "0"},
        {"DisplayInList", "true"},
        {"ImageIndex", "0"},
        {"IsMultiTable", "false"},
        {"ForeignTable", ""},
        {"ForeignKey", ""},
        {"Description", ""},
        {"LastUpdate", "0.000000"},
        {"IsCustomTable", "false"}},
       {"Description", "LastUpdate", "IsCustomTable"},
       {"ImageIndex", "LastUpdate", "IsCustomTable"}},
      {"TScheduledServerTasksConfig", {}},
      {"THDInfoData",
       {{"HTMLDescription", ""},
        {"CreationDate", "0.000000"},
        {"LastModified", "0.000000"},
        {"CreatorID", ""},
        {"CreatorName", ""},
        {"ModifierID", ""},
        {"ModifierName", ""},
        {"StartDate", "0.000000"},
        {"EndDate", "0.000000"},
        {"IsPostActive", "false"},
        {"HasStartDate", "false"},
        {"HasEndDate", "false"},
        {"PostDate", "0.000000"}}},
      {"TSelfServicePermission", {}},
      {"TWebInterfaceConfig",
       {{"IsWebInterfaceActive", "false"},
        {"DownloadEmbeddedImages", "true"},
        {"MaxAttachmentSize", "5120"},
        {"Authentication", "wiaUserName"},
        {"IsAutoLoginAllowed", "false"},
        {"NewCommentIsVisibleToSelfService", "false"}}},
  };
  for (const auto& c : cases)
    CheckRecordCase(c);
}

TEST_F(RemainingSections, ComparisonRules) {
  // Each row holds a lambda, so a pair is built and compared only when the loop reaches it, and a
  // failure carries the row's name. Where the second editor is empty, the edited object is
  // compared with an untouched one: "eur" meets the default "EUR" and counts as equal, while "DBO"
  // meets the default "dbo" and does not.
  const struct {
    const char* Name;
    std::function<bool()> StateEqual;
    bool Expected;
  } cases[] = {
      {"antivirus paths differing in case",
       [] {
         // Both sides are set here, because the default path is a different folder and would
         // differ by more than case.
         return PairStateEqual<TAviraConfig>([](auto& c) { c.SetInstallationPath("C:\\AV"); },
                                             [](auto& c) { c.SetInstallationPath("c:\\av"); });
       },
       true},
      {"currency codes differing in case",
       [] { return PairStateEqual<TFinancialConfig>([](auto& c) { c.SetCurrencyCode("eur"); }, [](auto&) {}); }, true},
      {"portal links differing in case",
       [] {
         return PairStateEqual<TOffice365PortalConfig>([](auto& c) { c.SetPortalLink("https://Login.example"); },
                                                       [](auto& c) { c.SetPortalLink("https://login.example"); });
       },
       true},
      {"reseller schemas differing in case",
       [] { return PairStateEqual<TLicenseComparexConfig>([](auto& c) { c.SetSchema("DBO"); }, [](auto&) {}); }, false},
      {"table names differing in case",
       [] {
         return PairStateEqual<TTableData>([](auto& t) { t.SetTableName("SYS_Clients"); },
                                           [](auto& t) { t.SetTableName("sys_clients"); });
       },
       true},
      {"tables differing in the multi-table flag",
       [] { return PairStateEqual<TTableData>([](auto& t) { t.SetIsMultiTable(true); }, [](auto&) {}); }, false},
      {"vSphere hosts in other edit states",
       [] {
         // ForceAction changes the edit state and no property, so the expected inequality shows
         // that the edit state takes part in the comparison for this type.
         return PairStateEqual<TvSphereServer>([](auto& s) { s.ForceAction(TElementAction::eaEdit); }, [](auto&) {});
       },
       false},
      {"contact values differing in case",
       [] {
         return PairStateEqual<TContactConfig>(
             [](auto& c) { c.SetContactSpecificValue(TQuilLanguage::alGerman, "custom id"); }, [](auto&) {});
       },
       false},
      {"info posts differing in the modifier",
       [] { return PairStateEqual<THDInfoData>([](auto& p) { p.SetModifierID("{1}"); }, [](auto&) {}); }, false},
      {"container sections", [] { return PairStateEqual<TContainerConfig>([](auto&) {}, [](auto&) {}); }, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.StateEqual(), c.Expected) << c.Name;

  TQuilFirstSteps firstSteps;
  TKnowledgeBaseConfig knowledgeBase;
  // Sections of different types are unequal even when both are freshly built, and the result may
  // not depend on which side is asked.
  EXPECT_FALSE(firstSteps.IsStateEqualTo(knowledgeBase));
  EXPECT_FALSE(knowledgeBase.IsStateEqualTo(firstSteps));
  TFinancialConfig financial;
  // IsStateEqualTo takes "eur" and "EUR" for the same currency, but the setter still records an
  // edit. Equal state therefore does not mean that there is no pending edit.
  financial.SetCurrencyCode("eur");
  EXPECT_EQ(financial.GetAction(), TElementAction::eaEdit) << "the setter tells the cases apart";
}

TEST_F(RemainingSections, WritesThatLeaveTheEditStateAlone) {
  TDistribFileRepositoryConfig sync;
  // The value 9 differs from the default 5, so the setter has something to store; with 5 the
  // unchanged edit state would prove nothing.
  sync.SetTimeMinutesToWaitAfterConnectionFailure(9);
  EXPECT_EQ(sync.GetTimeMinutesToWaitAfterConnectionFailure(), 9);
  EXPECT_EQ(sync.GetAction(), TElementAction::eaNone);
  TCommunicationConfig communication;
  communication.SetUseSecureCiphers(true);
  EXPECT_EQ(communication.GetAction(), TElementAction::eaNone);
  // The counter-check: going from 2 to 4 processors does mark the same section, so the eaNone
  // above belongs to the single property and not to the whole section.
  sync.SetNumberOfSyncProcessors(4);
  EXPECT_EQ(sync.GetAction(), TElementAction::eaEdit);
}

TEST_F(RemainingSections, HostileStoredCountsKeepTheHeldValue) {
  TDistribFileRepositoryConfig sync;
  // The negative counts stand before the valid time-out on purpose of the check: -2 and -1 are
  // passed over, the held 2 and 5 remain, and reading goes on to take the 12. The load as a whole
  // still reports success.
  ASSERT_TRUE(FromXml(sync, "<TDistribFileRepositoryConfig><NumberOfSyncProcessors>-2</NumberOfSyncProcessors>"
                            "<TimeMinutesToWaitAfterConnectionFailure>-1</TimeMinutesToWaitAfterConnectionFailure>"
                            "<ConnectionTimeOut>12</ConnectionTimeOut></TDistribFileRepositoryConfig>"));
  EXPECT_EQ(sync.GetNumberOfSyncProcessors(), 2);
  EXPECT_EQ(sync.GetTimeMinutesToWaitAfterConnectionFailure(), 5);
  EXPECT_EQ(sync.GetConnectionTimeOut(), 12) << "the rest is read";

  TWebInterfaceConfig web;
  ASSERT_TRUE(FromXml(web, "<TWebInterfaceConfig><MaxAttachmentSize>-5</MaxAttachmentSize></TWebInterfaceConfig>"));
  EXPECT_EQ(web.GetMaxAttachmentSize(), 5120);
  TQueryManagementConfig queries;
  ASSERT_TRUE(
      FromXml(queries, "<TQueryManagementConfig><RecordCountOfPage>-1</RecordCountOfPage></TQueryManagementConfig>"));
  EXPECT_EQ(queries.GetRecordCountOfPage(), 25000);
}

TEST_F(RemainingSections, AssetManagementHoldsItsFiveQueries) {
  TAssetManagementConfig assets;
  // The order matters, since the list is compared with it index by index: asset type is 0,
  // location 1 and asset collection 4. Later steps rely on these positions.
  const char* ids[] = {CAssetTypeQueryId, CLocationQueryId, CDepartmentQueryId, CCostCenterQueryId,
                       CAssetCollectionQueryId};
  ASSERT_EQ(assets.GetAssetQueries().Count(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(assets.GetAssetQueries()[i]->GetID(), ids[i]);
    EXPECT_EQ(assets.GetAssetQueries()[i]->GetACL().GetUsers().Count(), 1u) << "default entries";
  }
  // The named getters and the list lead to the same objects, so an edit made through one is seen
  // through the other.
  EXPECT_EQ(assets.GetAssetTypeQuery(), assets.GetAssetQueries()[0]);
  EXPECT_EQ(assets.GetAssetCollectionQuery(), assets.GetAssetQueries()[4]);

  // the named queries travel in the document and are read into the section's own objects
  TAssetManagementConfig source;
  source.GetLocationQuery()->SetName("Rooms");
  TAssetManagementConfig read;
  // Taken before the load to prove that reading fills the existing query. Code that holds such a
  // pointer can keep it across a load, which would fail if the query were replaced by a new
  // object.
  auto* readLocation = read.GetLocationQuery();
  ASSERT_TRUE(FromXml(read, ToXml(source)));
  EXPECT_EQ(read.GetLocationQuery(), readLocation);
  EXPECT_EQ(readLocation->GetName(), "Rooms");
  EXPECT_EQ(read.GetAssetQueries().Count(), 5u);
  // the registry's copy check fills the five queries with one ID; with their own IDs a
  // copy holds all of them
  source.GetAssetStates().Emplace().SetID("{S1}");
  const auto copy = source.Clone();
  EXPECT_TRUE(copy->IsStateEqualTo(source));

  // a copy for the database keeps the list and drops the references
  source.PrepareForDatabaseStorage();
  // After the preparation the named getters return null while the list still has five entries, so
  // code that handles a storage copy has to reach the queries through the list.
  EXPECT_EQ(source.GetAssetTypeQuery(), nullptr);
  EXPECT_EQ(source.GetCostCenterQuery(), nullptr);
  EXPECT_EQ(source.GetAssetQueries().Count(), 5u);

  // the five queries live as long as the section: a source without one of them leaves the
  // target its query under the fixed ID, never a dangling or empty reference
  TAssetManagementConfig fewer;
  // Index 1 is the location query. The source now has four queries, yet the target must end with
  // five, its own location query filling the gap.
  fewer.GetAssetQueries().Delete(1);
  TAssetManagementConfig target;
  target.Assign(fewer);
  EXPECT_EQ(target.GetAssetQueries().Count(), 5u);
  ASSERT_NE(target.GetLocationQuery(), nullptr);
  EXPECT_EQ(target.GetLocationQuery()->GetID(), CLocationQueryId);

  // a stored section naming another ID for a query: a copy keeps the query and its reference,
  // so the next save writes it
  TAssetManagementConfig named;
  named.GetAssetTypeQuery()->SetName("Types");
  std::string xml = ToXml(named);
  // The ID is looked up first and asserted, because replace with npos as its position would throw.
  // Only the first occurrence is exchanged, which gives a document whose asset type query carries
  // a foreign ID.
  const auto at = xml.find(CAssetTypeQueryId);
  ASSERT_NE(at, std::string::npos);
  xml.replace(at, std::string(CAssetTypeQueryId).size(), "{00000000-0000-0000-0000-0000000000AA}");
  TAssetManagementConfig stored;
  ASSERT_TRUE(FromXml(stored, xml));
  ASSERT_NE(stored.GetAssetTypeQuery(), nullptr);
  TAssetManagementConfig copied;
  // The target's query object stays the same but takes over the name and the foreign ID. Matching
  // by ID alone would find no partner for it, and would leave either a sixth query or the target's
  // old values.
  auto* own = copied.GetAssetTypeQuery();
  copied.Assign(stored);
  EXPECT_EQ(copied.GetAssetTypeQuery(), own);
  EXPECT_EQ(copied.GetAssetQueries().Count(), 5u);
  EXPECT_EQ(copied.GetAssetTypeQuery()->GetName(), "Types");
  EXPECT_TRUE(copied.IsStateEqualTo(stored));
  EXPECT_NE(ToXml(copied).find("{00000000-0000-0000-0000-0000000000AA}"), std::string::npos);
}

TEST_F(RemainingSections, ResetRemovesDeletedQueryFields) {
  TAssetManagementConfig assets;
  // The reference is kept across ResetAction, so the reset has to work on this very list. It
  // reaches down from the section through the query to its fields: the deleted field goes and the
  // edited one stays with its action cleared.
  auto& fields = assets.GetAssetTypeQuery()->GetFieldList();
  fields.Emplace().ForceAction(TElementAction::eaDelete);
  fields.Emplace().ForceAction(TElementAction::eaEdit);
  assets.ResetAction();
  ASSERT_EQ(fields.Count(), 1u);
  EXPECT_EQ(fields[0]->GetAction(), TElementAction::eaNone);
  EXPECT_EQ(assets.GetAction(), TElementAction::eaNone);
}

TEST_F(RemainingSections, ReportIdsStaySortedAndMarkOnlyTheirOwnEdits) {
  TPrintoutAssetManagement printouts;
  // Sorting ignores case. By character codes "{B}" (66) would come before "{a}" (97), but "{a}" is
  // expected in front. "{A}" then equals "{a}" and is dropped, leaving two entries with the first
  // spelling kept.
  printouts.GetReportIds().Add("{B}");
  EXPECT_EQ(printouts.GetAction(), TElementAction::eaEdit);
  printouts.GetReportIds().Add("{a}");
  printouts.GetReportIds().Add("{A}");
  ASSERT_EQ(printouts.GetReportIds().Count(), 2) << "an ID already there in other case is ignored";
  EXPECT_EQ(printouts.GetReportIds()[0], "{a}");

  // The adds above left the section at eaEdit. Resetting it first gives a clean source, so an edit
  // state on the copy could only come from the copying itself.
  printouts.ResetAction();
  TPrintoutAssetManagement copy;
  copy.Assign(printouts);
  EXPECT_EQ(copy.GetAction(), TElementAction::eaNone);
  EXPECT_TRUE(copy.IsStateEqualTo(printouts));
  // The list reports its changes to the section that owns it. An add to the copy's list must
  // therefore mark the copy, even after Assign has filled that list.
  copy.GetReportIds().Add("{C}");
  EXPECT_EQ(copy.GetAction(), TElementAction::eaEdit) << "the handler is back after the copy";
}

TEST_F(RemainingSections, MasterDataPassesOnOnlyTheModifiedPart) {
  TMasterDataConfig ours, theirs;
  // Only the contact part is changed, and the two assertions below pin that down, because the
  // forwarding is decided by the edit state of each part of the argument.
  theirs.GetContactConfig().SetImportCriteria(TContactImportCriteria::icADObjectId);
  ASSERT_EQ(theirs.GetContactConfig().GetAction(), TElementAction::eaEdit);
  ASSERT_EQ(theirs.GetContractConfig().GetAction(), TElementAction::eaNone);
  int contact = 0, contract = 0;
  // The handler receives a null sender here, so a subscriber must not cast or follow it without
  // checking.
  auto s1 = ours.GetContactConfig().OnChanged().Subscribe([&](TObject* ASender) {
    EXPECT_EQ(ASender, nullptr);
    ++contact;
  });
  auto s2 = ours.GetContractConfig().OnChanged().Subscribe([&](TObject*) { ++contract; });
  // The edit states of theirs select the parts, but the events fire on ours: contact is at eaEdit
  // and is raised once, contract is at eaNone and stays silent.
  ours.TriggerChangedEvent(theirs);
  EXPECT_EQ(contact, 1);
  EXPECT_EQ(contract, 0);
}

TEST_F(RemainingSections, AvSphereHostPasswordIsStoredEncrypted) {
  TvSphereServer host;
  host.SetPassword("s3cret-host");
  const std::string xml = ToXml(host);
  // The missing plain text alone would also hold if the password were simply not written. Reading
  // the document back into a second host and getting the same password closes that gap.
  EXPECT_EQ(xml.find("s3cret-host"), std::string::npos) << xml;
  TvSphereServer read;
  ASSERT_TRUE(FromXml(read, xml));
  EXPECT_EQ(read.GetPassword(), "s3cret-host");
}

const TJobRegistrationInfo& Registration(const TScheduledServerTasksConfig& ATasks, std::string_view AJobId) {
  auto LInfo = ATasks.FindRegistration(std::string(AJobId));
  EXPECT_TRUE(LInfo);
  return *LInfo;
}

TEST_F(RemainingSections, ScheduledTasksCreateJobsFromTheirRegistry) {
  TScheduledServerTasksConfig tasks;
  // Registrations and jobs are separate: a new section knows 24 kinds of job but holds none until
  // CreateAndAddJob is called. The first registered ID also comes first in the list.
  EXPECT_EQ(tasks.GetRegisteredJobIds().size(), 24u);
  EXPECT_EQ(tasks.GetServerJobs().Count(), 0u);
  EXPECT_EQ(tasks.GetRegisteredJobIds().front(), TEnumNetworkJobAction::JobInfo().JobId);

  // Expects a single condition and casts it by reference, so a condition of another kind throws
  // and fails the test. The return type is written out because a deduced one would drop the
  // reference and return a copy.
  const auto interval = [](TJob& AJob) -> TStartConditionOnStartInterval& {
    EXPECT_EQ(AJob.GetCondition().GetConditions().Count(), 1u);
    return dynamic_cast<TStartConditionOnStartInterval&>(*AJob.GetCondition().GetConditions()[0]);
  };
  // The name and the one-minute interval come with the registration, not from the caller. Building
  // the job sets many properties, yet neither the job nor the section ends up marked as edited.
  auto& reminder = tasks.CreateAndAddJob(std::string(THDReminderJobAction::JobInfo().JobId));
  EXPECT_EQ(reminder.GetName(), THDReminderJobAction::JobInfo().JobName);
  EXPECT_EQ(interval(reminder).GetInterval(), 1);
  EXPECT_EQ(interval(reminder).GetIntervalUnit(), TStartIntervalStep::ivMinute);
  EXPECT_TRUE(reminder.GetCondition().GetEnabled());
  EXPECT_EQ(reminder.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(tasks.GetAction(), TElementAction::eaNone);

  // A registration can also create its job switched off: the 14-day interval is set up, but the
  // condition is not enabled.
  auto& download = tasks.CreateAndAddJob(std::string(TAviraFileDownloadJobAction::JobInfo().JobId));
  EXPECT_FALSE(download.GetCondition().GetEnabled());
  EXPECT_EQ(interval(download).GetInterval(), 14);
  EXPECT_EQ(interval(download).GetIntervalUnit(), TStartIntervalStep::ivDay);

  // A clean-up job appears in two places, among the server jobs and in the clean-up list, which
  // points to the same object. The 30 days must agree between the job's action and its
  // registration.
  auto& cleanup = tasks.CreateAndAddJob(std::string(TJobLogCleanupJobAction::JobInfo().JobId));
  EXPECT_TRUE(cleanup.GetCondition().GetEnabled());
  EXPECT_EQ(interval(cleanup).GetInterval(), 5);
  EXPECT_EQ(interval(cleanup).GetIntervalUnit(), TStartIntervalStep::ivHour);
  EXPECT_EQ(dynamic_cast<TCleanupJobAction&>(*cleanup.GetJobAction()).GetCustodyDayRange(), 30);
  ASSERT_EQ(tasks.GetCleanupJobs().size(), 1u);
  EXPECT_EQ(tasks.GetCleanupJobs()[0], &cleanup);
  EXPECT_EQ(Registration(tasks, TJobLogCleanupJobAction::JobInfo().JobId).CustodyDayRange, 30);

  // This kind starts with the server and not by interval, so the condition is cast directly; the
  // interval helper would throw on it.
  auto& startUp = tasks.CreateAndAddJob(std::string(TQuilUpdateDatabaseStorageJobAction::JobInfo().JobId));
  ASSERT_EQ(startUp.GetCondition().GetConditions().Count(), 1u);
  EXPECT_TRUE(dynamic_cast<TStartConditionOnStartUp*>(startUp.GetCondition().GetConditions()[0]));
  EXPECT_EQ(tasks.GetServerJobs().Count(), 4u);

  // The failure line is reached only if nothing is thrown. The full message is compared, so
  // rewording it means changing this test, and the count of 4 afterwards shows that the refused
  // call left no job behind.
  try {
    tasks.CreateAndAddJob("{00000000-0000-0000-0000-000000000000}");
    ADD_FAILURE() << "an unknown job ID is refused";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TScheduledServerTasksConfig: CreateAndAddJob: No registration found for job id: "
                           "[{00000000-0000-0000-0000-000000000000}]");
  }
  EXPECT_EQ(tasks.GetServerJobs().Count(), 4u);

  // later edits of a created job mark the section
  reminder.SetDescription("every minute");
  EXPECT_EQ(tasks.GetAction(), TElementAction::eaEdit);

  // deleting ignores case, and a deleted clean-up job leaves the clean-up list
  std::string cleanupId = cleanup.GetID();
  // The lower-casing works on a copy of the ID, taken before the job is deleted. The cast to
  // unsigned char is needed because tolower is undefined for negative character values.
  for (auto& ch : cleanupId)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  tasks.DeleteJob(cleanupId);
  EXPECT_EQ(tasks.GetServerJobs().Count(), 3u);
  EXPECT_TRUE(tasks.GetCleanupJobs().empty());
  // An unknown ID is ignored here without an exception, unlike in CreateAndAddJob, and the count
  // stays at 3.
  tasks.DeleteJob("{no such job}");
  EXPECT_EQ(tasks.GetServerJobs().Count(), 3u);
}

TEST_F(RemainingSections, ScheduledTaskJobsFollowTheirSource) {
  TScheduledServerTasksConfig tasks;
  tasks.CreateAndAddJob(std::string(TEnumNetworkJobAction::JobInfo().JobId));
  tasks.CreateAndAddJob(std::string(TMailServerCleanupJobAction::JobInfo().JobId));
  TScheduledServerTasksConfig assigned;
  assigned.Assign(tasks);
  ASSERT_EQ(assigned.GetServerJobs().Count(), 2u);
  // The copied action must have the concrete type of its source; a copy through the base type
  // alone would lose what kind of job it is.
  EXPECT_TRUE(dynamic_cast<TMailServerCleanupJobAction*>(assigned.GetServerJobs()[1]->GetJobAction()));
  EXPECT_TRUE(assigned.IsStateEqualTo(tasks));
  // The registered job ID is enough to delete the job, so a created job carries the ID of its
  // registration.
  tasks.DeleteJob(std::string(TEnumNetworkJobAction::JobInfo().JobId));
  EXPECT_FALSE(assigned.IsStateEqualTo(tasks));
  // Assigning again takes the target from two jobs to one: jobs that the source no longer has are
  // removed, not merged.
  assigned.Assign(tasks);
  EXPECT_EQ(assigned.GetServerJobs().Count(), 1u);
}

// Jobs of different kinds come back each with its own action and conditions.
TEST_F(RemainingSections, ScheduledTasksComeBackFromTheirDocument) {
  // The three kinds differ in what can get lost: a disabled interval, a clean-up action with its
  // own day range, and a start-up condition. Each is looked up by its position, so the order has
  // to survive as well.
  TScheduledServerTasksConfig tasks;
  tasks.CreateAndAddJob(std::string(TAviraFileDownloadJobAction::JobInfo().JobId));
  tasks.CreateAndAddJob(std::string(TJobLogCleanupJobAction::JobInfo().JobId));
  tasks.CreateAndAddJob(std::string(TQuilUpdateDatabaseStorageJobAction::JobInfo().JobId));
  const std::string xml = ToXml(tasks);
  TScheduledServerTasksConfig read;
  ASSERT_TRUE(FromXml(read, xml)) << xml;
  ASSERT_EQ(read.GetServerJobs().Count(), 3u);
  EXPECT_TRUE(dynamic_cast<TAviraFileDownloadJobAction*>(read.GetServerJobs()[0]->GetJobAction()));
  EXPECT_FALSE(read.GetServerJobs()[0]->GetCondition().GetEnabled());
  auto* cleanup = dynamic_cast<TCleanupJobAction*>(read.GetServerJobs()[1]->GetJobAction());
  ASSERT_TRUE(cleanup);
  EXPECT_EQ(cleanup->GetCustodyDayRange(), 30);
  ASSERT_EQ(read.GetServerJobs()[2]->GetCondition().GetConditions().Count(), 1u);
  EXPECT_TRUE(dynamic_cast<TStartConditionOnStartUp*>(read.GetServerJobs()[2]->GetCondition().GetConditions()[0]));
  EXPECT_TRUE(read.IsStateEqualTo(tasks));
  // Writing the loaded section again must give the identical text, which also covers stored values
  // that IsStateEqualTo may not look at.
  EXPECT_EQ(ToXml(read), xml);
}

// A tree of permissions: top-level a and b, a1 and a2 below a, a11 below a1.
struct TPermissionTree {
  // The pointers below lead into this section's lists, so they are good only while this object
  // lives, and a copied tree would still point into the first one.
  TWebInterfaceConfig Web;
  TSelfServicePermission *A, *B, *A1, *A2, *A11;
  TPermissionTree() {
    auto add = [](TSelfServicePermissionList& AList, const char* AId) {
      auto& p = AList.Emplace();
      p.SetID(AId);
      return &p;
    };
    A = add(Web.GetSelfServicePermissions(), "a");
    B = add(Web.GetSelfServicePermissions(), "b");
    A1 = add(A->GetSubPermissions(), "a1");
    A2 = add(A->GetSubPermissions(), "a2");
    A11 = add(A1->GetSubPermissions(), "a11");
  }
};

TEST_F(RemainingSections, PermissionsFollowTheirParents) {
  TPermissionTree tree;
  EXPECT_EQ(tree.A11->GetParentPermission(), tree.A1);
  EXPECT_EQ(tree.A11->GetParentId(), "a1");

  // Setting the IDs may have marked the permission, so the action is cleared first. The refused
  // activation must then leave it at eaNone.
  tree.A1->ResetAction();
  tree.A1->SetActive(true);
  EXPECT_FALSE(tree.A1->GetIsActive()) << "not below an inactive parent";
  EXPECT_EQ(tree.A1->GetAction(), TElementAction::eaNone);

  // Parents come before their children, because activation is refused below an inactive parent.
  // With a11 ahead of a1, a11 would stay inactive and the later checks would fail.
  for (auto* p : {tree.A, tree.A1, tree.A11, tree.A2})
    p->SetActive(true);
  tree.B->SetActive(true);
  // The result goes level by level: a and b first, then a1 and a2. The permission a11 is active
  // too but lies on the third level and is left out, which is also why the full list below has 4
  // entries and not 5.
  EXPECT_EQ(tree.Web.GetActiveSelfServicePermissions(),
            (std::vector<TSelfServicePermission*>{tree.A, tree.B, tree.A1, tree.A2}))
      << "two levels only";
  EXPECT_EQ(tree.Web.GetAllSelfServicePermissions().size(), 4u);

  std::vector<std::string> disabled;
  std::vector<TSubscription> subscriptions;
  for (auto* p : {tree.A, tree.A1, tree.A11, tree.A2})
    subscriptions.push_back(p->GetOnDisablePermission().Subscribe(
        [&](TObject* ASender) { disabled.push_back(static_cast<TSelfServicePermission*>(ASender)->GetID()); }));
  // Switching off a parent switches off what lies below it, and each permission reports only after
  // its own children: a goes to a1, a1 to a11, then a2 follows and a comes last. The sibling b is
  // not touched.
  tree.A->SetActive(false);
  EXPECT_EQ(disabled, (std::vector<std::string>{"a11", "a1", "a2", "a"})) << "innermost first";
  for (auto* p : {tree.A, tree.A1, tree.A11, tree.A2})
    EXPECT_FALSE(p->GetIsActive());
  EXPECT_TRUE(tree.B->GetIsActive());
}

TEST_F(RemainingSections, APermissionTreeComesBackFromItsDocument) {
  TPermissionTree tree;
  // Again the parent goes first. The permission a11 stays inactive on purpose of the last check,
  // which needs something left to change on the third level.
  tree.A->SetActive(true);
  tree.A1->SetActive(true);
  TWebInterfaceConfig read;
  ASSERT_TRUE(FromXml(read, ToXml(tree.Web)));
  ASSERT_EQ(read.GetSelfServicePermissions().Count(), 2u);
  auto* a = read.GetSelfServicePermissions()[0];
  ASSERT_EQ(a->GetSubPermissions().Count(), 2u);
  // The parent link must lead to the loaded a1, not to the one in the source tree, so it is set up
  // again while reading.
  EXPECT_EQ(a->GetSubPermissions()[0]->GetSubPermissions()[0]->GetParentPermission(), a->GetSubPermissions()[0]);
  EXPECT_EQ(a->GetSubPermissions()[1]->GetParentId(), "a");
  EXPECT_TRUE(read.IsStateEqualTo(tree.Web));
  // Works only because a1 is active; otherwise the call would change nothing and the two trees
  // would still be equal.
  tree.A11->SetActive(true);
  EXPECT_FALSE(read.IsStateEqualTo(tree.Web)) << "the comparison reaches the third level";
}

TEST_F(RemainingSections, WebInterfaceDefaultsAndItsStorageCopy) {
  TWebInterfaceConfig web;
  ASSERT_EQ(web.GetSelfServiceFields().Count(), 1);
  EXPECT_EQ(web.GetSelfServiceFields()[0], CDefaultSelfServiceField);
  ASSERT_TRUE(web.GetSelfServiceQuery());
  EXPECT_EQ(web.GetSelfServiceQuery()->GetID(), CSelfServiceQueryId);
  EXPECT_EQ(web.GetSelfServiceQuery()->GetQueryBase(), TQueryBase::qbHelpDesk);
  web.GetSelfServiceMandatoryFields().Add("{F}");
  EXPECT_EQ(web.GetAction(), TElementAction::eaNone) << "the field lists do not mark the section";

  TWebInterfaceConfig storage;
  storage.Assign(web);
  storage.PrepareForDatabaseStorage();
  EXPECT_EQ(storage.GetSelfServiceQuery(), nullptr);
  // With the query reference gone, the update bracket, the reset and the comparison all have to
  // cope with a null query. The comparison then finds a missing query against a present one and
  // reports a difference.
  storage.BeginUpdate();
  storage.EndUpdate();
  storage.ResetAction();
  EXPECT_FALSE(storage.IsStateEqualTo(web));
}

TEST_F(RemainingSections, InfoPostDates) {
  // The clock stands still at this time, so Now() gives the same value to the stamping code and to
  // the expectations.
  FClock->Set(EncodeDateTime(2026, 3, 1, 9, 0, 0, 0));
  THDInfoData post;
  post.SetStartDate(EncodeDate(2026, 4, 1));
  EXPECT_EQ(post.GetPostDate(), Now()) << "without a start date the post date is the stamped modification";
  EXPECT_EQ(post.GetLastModified(), Now());
  // The start date was stored before but had no effect while the flag was off. Turning the flag on
  // moves the post date from the last modification to 1 April 2026.
  post.SetHasStartDate(true);
  EXPECT_EQ(post.GetPostDate(), EncodeDate(2026, 4, 1));
  // The 2020 date is overwritten at once by the stamp of the edit that sets it, which leaves 1
  // March 2026, 9:00.
  post.SetLastModified(EncodeDate(2020, 1, 1));
  EXPECT_EQ(post.GetLastModified(), Now()) << "an edit outside an update ends with the current time";

  // read inside an update: the stored dates stay
  THDInfoData stored;
  // Inside the bracket the setters do not stamp, so a chosen modification date can be kept. Both
  // dates have to be set before EndUpdate.
  stored.BeginUpdate();
  stored.SetLastModified(EncodeDate(2020, 1, 1));
  stored.SetStartDate(EncodeDate(2020, 2, 1));
  stored.EndUpdate();
  TXmlSerializer writer;
  stored.Serialize(writer);
  THDInfoData read;
  TXmlSerializer reader;
  reader.SetXml(writer.GetXml());
  read.Deserialize(reader);
  EXPECT_EQ(read.GetLastModified(), EncodeDate(2020, 1, 1));
  // The start date of 1 February 2020 was stored without its flag, so the post date falls back to
  // the modification date of 1 January. The clock still shows 2026, so a stamp during loading
  // would be noticed.
  EXPECT_EQ(read.GetPostDate(), EncodeDate(2020, 1, 1));
  EXPECT_TRUE(read.IsStateEqualTo(stored));
}

} // namespace
} // namespace quil::test
