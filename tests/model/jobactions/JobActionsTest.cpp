/*
 * Tests job actions from their stored form to their execution. The fixture prepares the encryption
 * library, puts an action into a TJob, writes the job as XML and reads it into a fresh job, so the
 * action has to be recreated from its class name. Other tests work on objects in memory and cover
 * class constants, defaults, change marks, state equality and retry rules. The last test ties an
 * execution class to the action class it runs. Actions change hands as unique_ptr, so whatever a
 * test needs from the original must be taken before the round trip.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/crypto/KeyholdLibrary.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "model/jobactions/AgentPushJobAction.h"
#include "model/jobactions/CCJobAction.h"
#include "model/jobactions/CleanupJobAction.h"
#include "model/jobactions/CompositeJobAction.h"
#include "model/jobactions/JobActionExecution.h"
#include "model/jobactions/ReportJobAction.h"
#include "model/jobactions/ScannerJobAction.h"
#include "model/jobactions/SendJobAction.h"
#include "model/jobactions/ServerJobAction.h"
#include "model/jobactions/SystemJobAction.h"
#include "model/jobactions/WakeOnLanJobAction.h"
#include "model/jobactions/WumJobAction.h"
#include "model/jobs/Job.h"
#include "model/pipeline/AgentTask.h"
#include "model/pipeline/JobProcessorIntf.h"
#include "model/pipeline/JobServiceIntf.h"
#include "model/pipeline/JobStoragePathProvider.h"
#include "model/pipeline/ManualJobs.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

namespace fs = std::filesystem;

// The encryption library is built beside the core library.
fs::path LibraryFolder() {
  // dladdr reports the loaded module that contains a given address, and dli_fname is that module's
  // path. The folder therefore follows the binary really in use, not the working directory. The
  // function is never called here; it only supplies an address inside the module.
  Dl_info LInfo{};
  dladdr(reinterpret_cast<void*>(&TSerializerObjectMapper::ImplementsSerialization), &LInfo);
  return fs::path(LInfo.dli_fname).parent_path();
}

class JobActionRoundTrip : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder is set through a static method and so outlives the fixture object. TearDown
    // passes an empty path to keep it from reaching later tests.
    TKeyholdLibrary::SetLibraryFolder(LibraryFolder());
    // Mode 0600 lets only the file's owner read and write it.
    test::WriteFileWithMode(platform::DataDir() / "keyhold.key",
                            "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
  }
  void TearDown() override { TKeyholdLibrary::SetLibraryFolder({}); }

  // The action inside a job, written and read back: the reader recreates it by its class name.
  static std::unique_ptr<TJob> RoundTrip(std::unique_ptr<TJobAction> AAction, std::string& AXml) {
    TJob LJob;
    LJob.SetID("{JOB}");
    // The job takes the action over, so the caller's pointer is empty after the call, and the
    // original action is freed together with LJob when this function returns.
    LJob.SetJobAction(std::move(AAction));
    TXmlSerializer LWriter;
    // EXPECT and not ASSERT: the fatal GoogleTest macros return without a value, which does not
    // compile in a function that has to return one. After a failure the code therefore runs on,
    // and the caller must check that the job read back has an action.
    EXPECT_TRUE(TSerializerObjectMapper::WriteToSerializer(LJob, LWriter));
    AXml = LWriter.GetXml();
    auto LRead = std::make_unique<TJob>();
    TXmlSerializer LReader;
    LReader.SetXml(AXml);
    EXPECT_TRUE(TSerializerObjectMapper::ReadFromSerializer(*LRead, LReader)) << AXml;
    return LRead;
  }
};

// Holds a factory instead of a finished action. The vector is filled from an initializer list,
// which copies its elements, and a unique_ptr cannot be copied. It also means that an action is
// built only when the loop reaches its case.
struct TActionCase {
  std::function<std::unique_ptr<TJobAction>()> Make;
};

// T has to be named at the call: it cannot be deduced from a lambda, but once it is given, the
// lambda converts to the std::function parameter. The generic lambdas in the table get their
// argument type the same way.
template <class T>
std::unique_ptr<TJobAction> Made(const std::function<void(T&)>& AFill) {
  auto LAction = std::make_unique<T>();
  LAction->SetJobExecId("{EXEC}");
  AFill(*LAction);
  // Comes after AFill so that marks left by the setters are cleared. For a report this reaches
  // into the recipient collections, as ReportMarksItselfWhenRecipientsChange shows.
  LAction->ResetAction();
  return LAction;
}

std::unique_ptr<TAddressee> Mail(const char* AAddress) {
  auto LItem = std::make_unique<TEMailAddressee>();
  LItem->SetName(AAddress);
  return LItem;
}

TEST_F(JobActionRoundTrip, EveryRegisteredActionComesBackStateEqualUnderItsClassName) {
  const std::vector<TActionCase> LCases = {
      {[] {
        // The values differ from the defaults on purpose-relevant settings: the limit is 1048576
        // against 20971520, and HasIoLimit is true against false. A setting that kept its default
        // would look the same whether it was stored or lost on the way.
        return Made<TFileScannerJobAction>([](auto& a) {
          a.GetScannedFileExtensions().Add(".ocx");
          a.GetDirectoryBlackList().Add("C:\\Temp");
          a.SetScanRemovableUSBDrives(true);
          a.SetHasIoLimit(true);
          a.SetIoLimit(1048576);
        });
      }},
      {[] { return Made<TSoftwareScannerJobAction>([](auto& a) { a.SetAllowReadUserRelatedData(true); }); }},
      {[] {
        return Made<TAviraScannerJobAction>(
            [](auto& a) { a.SetEvents(TAviraEventKinds{TAviraEventKind::ekInformation}); });
      }},
      {[] {
        return Made<TSendJobAction>([](auto& a) {
          a.SetTemplateId("{TPL}");
          a.SetIsRetryJob(true);
          a.SetEnqueueDateTime(EncodeDateTime(2024, 3, 1, 10, 0, 0, 0));
          a.SetJobKinds(TQUILItemKinds{TQuilItemKind::aiCCScript, TQuilItemKind::aiWUM});
          a.GetClientIds().Add("{C1}");
          a.GetClientIds().Add("{C2}");
          a.GetAffectedClientJobIds().Add("{J1}");
        });
      }},
      {[] {
        return Made<TCCJobAction>([](auto& a) {
          a.SetConsoleParams("-user admin");
          a.SetContainerId("{CONT}");
          a.SetCCLevel(3);
          a.SetContainerPath("Root\\Scripts");
        });
      }},
      {[] {
        return Made<TForceUpdateJobAction>([](auto& a) {
          a.SetIsUpdateForced(true);
          a.SetUpdatesXmlContent("<Updates/>");
        });
      }},
      {[] { return Made<TAgentUninstallationJobAction>([](auto& a) { a.SetRemoveClientDataAfterUninstall(true); }); }},
      {[] { return Made<TRebootMachineJobAction>([](auto& a) { a.SetForcePowerAction(true); }); }},
      {[] { return Made<TShutdownMachineJobAction>([](auto& a) { a.SetIsPriorizedJob(true); }); }},
      {[] { return Made<TLogoffUserJobAction>([](auto&) {}); }},
      {[] {
        return Made<TWumJobAction>([](auto& a) {
          // Emplace adds the request to the action's own list and returns a reference to it, so
          // the setters below work on the stored element.
          auto& r = a.GetRequests().Emplace();
          r.SetID("{WUM1}");
          r.SetUpdateId("KB500");
          r.SetUpdateRevisionNumber(201);
          r.SetInstallationType(TWindowsUpdateInstallationType::itSilent);
        });
      }},
      {[] { return Made<TCleanupJobAction>([](auto& a) { a.SetCustodyDayRange(30); }); }},
      {[] {
        return Made<TJobLogCleanupJobAction>([](auto& a) {
          a.SetCustodyDayRange(14);
          a.SetCleanOption(TCleanOption::coLogsAndExecutions);
          a.SetTimeoutInSeconds(600);
        });
      }},
      {[] { return Made<TClientCommandLogCleanupJobAction>([](auto&) {}); }},
      {[] { return Made<TOrphanedJobTemplatesCleanupJobAction>([](auto&) {}); }},
      {[] { return Made<TWindowsUpdateLogCleanupJobAction>([](auto&) {}); }},
      {[] { return Made<TMailServerCleanupJobAction>([](auto&) {}); }},
      {[] { return Made<TAviraEventsCleanupJobAction>([](auto&) {}); }},
      {[] {
        return Made<TReportJobAction>([](auto& a) {
          a.SetSubject("Weekly report");
          a.SetSendCondition(TReportSendCondition::scAlways);
          a.SetExportFormat(TReportExportFormat::efPDF);
          // AddAddressee empties the pointer it is given, so it needs a named variable and not a
          // temporary.
          auto LMail = Mail("ops@example.org");
          a.GetSendTo().AddAddressee(LMail);
          // Declared as a pointer to the base class, the type that Mail returns as well, because
          // AddAddressee works on the caller's own pointer; a unique_ptr to the derived class
          // would be a different type.
          auto LGroup = std::unique_ptr<TAddressee>(new TQuilGroupAddressee);
          LGroup->SetID("{GROUP}");
          LGroup->SetName("Admins");
          a.GetBCCRecipient().AddAddressee(LGroup);
        });
      }},
      {[] { return Made<TWakeOnLanJobAction>([](auto&) {}); }},
      {[] {
        return Made<TAgentPushJobAction>([](auto& a) {
          a.GetTargets() = {"PC1", "PC2"};
          a.GetTargetsExecId() = {"{E1}", "{E2}"};
          a.GetTargetsSubExecId() = {"{S1}", "{S2}"};
          a.GetGlobalAccountIds().Add("{ACC}");
          a.SetUsername("installer");
          a.SetPassword("pw");
          a.SetOnlyRunningPCs(true);
          a.SetPushAttemptsCount(3);
        });
      }},
  };
  for (const auto& LCase : LCases) {
    auto LOriginal = LCase.Make();
    const std::string LClassName = LOriginal->ClassName();
    // The class name and the clone must be taken before RoundTrip, which moves the original away
    // and frees it. Reading LOriginal after that call would dereference a null pointer.
    auto LExpected = LOriginal->Clone();
    std::string LXml;
    auto LJob = RoundTrip(std::move(LOriginal), LXml);
    // Fatal, because the next checks dereference the action. It is null if the reader could not
    // recreate the class.
    ASSERT_NE(LJob->GetJobAction(), nullptr) << LClassName;
    EXPECT_EQ(LJob->GetJobAction()->ClassName(), LClassName) << LXml;
    // The clone was made before the action entered a job, and a job passes its ID on to its
    // action. The comparison therefore must not depend on the job ID, or {JOB} on one side alone
    // could break it. The cast fixes the argument's static type as TQuilData for the choice of
    // overload.
    EXPECT_TRUE(LJob->GetJobAction()->IsStateEqualTo(static_cast<const TQuilData&>(*LExpected))) << LClassName << "\n"
                                                                                                 << LXml;
  }
}

TEST_F(JobActionRoundTrip, SecretsTravelEncrypted) {
  auto LAction = std::make_unique<TAgentPushJobAction>();
  LAction->SetPassword("s3cret-Passw0rd");
  std::string LXml;
  auto LJob = RoundTrip(std::move(LAction), LXml);
  // A password missing from the XML altogether would pass this check too. The next line rules that
  // out, because the plain text has to come back from the same XML.
  EXPECT_EQ(LXml.find("s3cret-Passw0rd"), std::string::npos) << LXml;
  EXPECT_EQ(static_cast<TAgentPushJobAction*>(LJob->GetJobAction())->GetPassword(), "s3cret-Passw0rd");
}

TEST(JobActions, ContentIdsStorageFoldersAndJobKinds) {
  struct Case {
    std::function<std::unique_ptr<TJobAction>()> Make;
    const char* ContentId;
    const char* StorageDir;
    TQuilItemKind Kind;
  };
  // The folders follow a pattern. The scanner actions share ClientTasks with kind aiAgentTask, and
  // the update, uninstallation, power and logoff actions share AgentJobs with aiClient. The others
  // use their class name without the leading T, for example CCJobAction for TCCJobAction. An empty
  // content ID means that a new action of that class has none. Both file scanner classes report
  // the same content ID, so that ID alone does not tell them apart.
  const std::vector<Case> LCases = {
      {[] { return std::make_unique<TFileScannerJobAction>(); }, "{F21E8F93-BA40-41E7-A9FB-A0771FA3480B}",
       "ClientTasks", TQuilItemKind::aiAgentTask},
      {[] { return std::make_unique<TOfflineScannerFileScannerJobAction>(); }, "{F21E8F93-BA40-41E7-A9FB-A0771FA3480B}",
       "ClientTasks", TQuilItemKind::aiAgentTask},
      {[] { return std::make_unique<TSoftwareScannerJobAction>(); }, "{072BE601-5372-4618-9A6D-2571D230278E}",
       "ClientTasks", TQuilItemKind::aiAgentTask},
      {[] { return std::make_unique<TAviraScannerJobAction>(); }, "{DC5FBA18-C580-49E8-A0A9-9407EB83B2FE}",
       "ClientTasks", TQuilItemKind::aiAgentTask},
      {[] { return std::make_unique<TForceUpdateJobAction>(); }, "{567EA7F2-88A5-4B79-800C-7D307FDDA1E9}", "AgentJobs",
       TQuilItemKind::aiClient},
      {[] { return std::make_unique<TAgentUninstallationJobAction>(); }, "{E47312F4-ACFE-4D75-9822-4E35CE48D6A2}",
       "AgentJobs", TQuilItemKind::aiClient},
      {[] { return std::make_unique<TMachinePowerJobAction>(); }, "", "AgentJobs", TQuilItemKind::aiClient},
      {[] { return std::make_unique<TRebootMachineJobAction>(); }, "{8625E4DE-1DC9-4CA9-B1CE-4B6A3F419DB6}",
       "AgentJobs", TQuilItemKind::aiClient},
      {[] { return std::make_unique<TShutdownMachineJobAction>(); }, "{ECF04294-6DB5-4E45-8BCC-83CC03297116}",
       "AgentJobs", TQuilItemKind::aiClient},
      {[] { return std::make_unique<TLogoffUserJobAction>(); }, "{048E9D7F-C54C-4506-BA38-B5F41E1608CC}", "AgentJobs",
       TQuilItemKind::aiClient},
      {[] { return std::make_unique<TCCJobAction>(); }, "", "CCJobAction", TQuilItemKind::aiCCScript},
      {[] { return std::make_unique<TSendJobAction>(); }, "", "SendJobAction", TQuilItemKind::aiNone},
      {[] { return std::make_unique<TWumJobAction>(); }, "", "WumJobAction", TQuilItemKind::aiWUM},
      {[] { return std::make_unique<TReportJobAction>(); }, "", "ReportJobAction", TQuilItemKind::aiReportJob},
      {[] { return std::make_unique<TWakeOnLanJobAction>(); }, "", "WakeOnLanJobAction", TQuilItemKind::aiWakeOnLAN},
      {[] { return std::make_unique<TAgentPushJobAction>(); }, "", "AgentPushJobAction", TQuilItemKind::aiDeployment},
      {[] { return std::make_unique<TEnumNetworkJobAction>(); }, "{C06962D6-2F35-4E2E-861A-78AB3CC202D5}",
       "EnumNetworkJobAction", TQuilItemKind::aiNone},
  };
  for (const auto& c : LCases) {
    auto a = c.Make();
    EXPECT_EQ(a->GetContentId(), c.ContentId) << a->ClassName();
    EXPECT_EQ(a->GetStorageDirName(), c.StorageDir) << a->ClassName();
    EXPECT_EQ(a->GetJobKind(), c.Kind) << a->ClassName();
    // A constructor fills in defaults, and these must not count as changes: a new action starts
    // unmarked.
    EXPECT_EQ(a->GetAction(), TElementAction::eaNone) << a->ClassName();
  }
}

TEST(JobActions, ServerJobConstants) {
  EXPECT_FALSE(TLicManComplianceRecalcJobAction().GetCanRunParallel());
  // JobInfo is static, so these constants can be read without creating an action. The value has to
  // agree with what the instance method above returns.
  EXPECT_FALSE(TLicManComplianceRecalcJobAction::JobInfo().CanJobRunParallel);
  EXPECT_EQ(TLicManComplianceRecalcJobAction::JobInfo().JobName, "License Management Compliance Calculation");
  EXPECT_TRUE(TLicManComplianceRecalcJobAction::JobInfo().IsConfigurableByUser);
  EXPECT_EQ(TvSphereScannerJobAction::JobInfo().JobId, "{D83D87EC-F3EA-4F22-92C4-F05851B2B8AE}");
  EXPECT_FALSE(THDReminderJobAction().IsConfigurableByUser());

  TJobLogCleanupJobAction LJobLogs;
  EXPECT_EQ(LJobLogs.GetTimeoutInSeconds(), 300);
  EXPECT_TRUE(LJobLogs.GetCanRunParallel());
  // The class has two fixed GUIDs, one for the content and one for the job. They differ and cannot
  // stand in for each other.
  EXPECT_EQ(LJobLogs.GetContentId(), "{36D579D3-A2F7-480E-BECC-69F3E68B23CD}");
  EXPECT_EQ(LJobLogs.GetJobIdConstant(), "{69BB601A-5541-4373-84E3-63CBD365794F}");
  EXPECT_TRUE(LJobLogs.CanAutoGenerateDescription());
  EXPECT_FALSE(LJobLogs.HasAdvancedOptions());
  EXPECT_TRUE(TClientCommandLogCleanupJobAction().HasAdvancedOptions());
  EXPECT_FALSE(TOrphanedJobTemplatesCleanupJobAction().IsConfigurableByUser());
  TMailServerCleanupJobAction LMail;
  EXPECT_FALSE(LMail.CanAutoGenerateDescription());
  EXPECT_FALSE(LMail.CanConfigureCustodyTime());
  EXPECT_EQ(LMail.GetJobName(), "MailService cleaner");
}

TEST(JobActions, FileScannerListsIgnoreCaseAndMarkChanges) {
  TFileScannerJobAction a;
  // The text ends every entry with CR LF, the last one included, so four extensions give four line
  // ends.
  EXPECT_EQ(a.GetScannedFileExtensions().GetText(), ".dll\r\n.exe\r\n.jar\r\n.sys\r\n");
  EXPECT_EQ(a.GetDirectoryBlackList().GetText(), "%WinDir%\r\n");
  EXPECT_TRUE(a.GetScanFixedDrives());
  EXPECT_FALSE(a.GetScanFixedUSBDrives() || a.GetScanRemovableDrives() || a.GetScanRemovableUSBDrives());
  EXPECT_FALSE(a.GetHasIoLimit());
  EXPECT_EQ(a.GetIoLimit(), 20971520);

  // .EXE matches the existing .exe when case is ignored, so the list stays at 4 entries and
  // nothing is marked. The new entry .cpl further down does mark the action, which means the list
  // reports real changes only.
  a.GetScannedFileExtensions().Add(".EXE");
  EXPECT_EQ(a.GetScannedFileExtensions().Count(), 4);
  EXPECT_EQ(a.GetAction(), TElementAction::eaNone);
  a.GetScannedFileExtensions().Add(".cpl");
  EXPECT_EQ(a.GetAction(), TElementAction::eaEdit);

  a.ResetAction();
  TFileScannerJobAction b;
  int LChanges = 0;
  // Subscribed before Assign, so the total of 2 checked below covers the copy as well: both
  // notifications come from the two SetAction calls and none from Assign.
  auto LSub = b.OnChanged().Subscribe([&](TObject*) { ++LChanges; });
  b.Assign(a);
  EXPECT_EQ(b.GetAction(), TElementAction::eaNone) << "the copy marks nothing";
  EXPECT_TRUE(b.IsStateEqualTo(a));
  // a scanner action notifies on every SetAction, also without a change of state
  b.SetAction(TElementAction::eaNone);
  b.SetAction(TElementAction::eaNone);
  EXPECT_EQ(LChanges, 2);

  TOfflineScannerFileScannerJobAction LOffline;
  // The offline variant starts with an empty directory list, where TFileScannerJobAction starts
  // with %WinDir%; the number of extensions is the same.
  EXPECT_EQ(LOffline.GetDirectoryBlackList().Count(), 0);
  EXPECT_EQ(LOffline.GetScannedFileExtensions().Count(), 4);
  EXPECT_FALSE(LOffline.IsStateEqualTo(TFileScannerJobAction()));
}

TEST(JobActions, StateEqualityOfScannersIgnoresTheJob) {
  TSoftwareScannerJobAction a, b;
  a.SetJobId("{A}");
  b.SetJobId("{B}");
  EXPECT_TRUE(a.IsStateEqualTo(b));
  // This changes the state because IgnoreUpdates is true by default.
  b.SetIgnoreUpdates(false);
  EXPECT_FALSE(a.IsStateEqualTo(b));
  // Different action classes simply compare as unequal here. TCustomScanData handles the same
  // situation by raising EArgumentException.
  EXPECT_FALSE(TAviraScannerJobAction().IsStateEqualTo(TSoftwareScannerJobAction()));
}

TEST(JobActions, PushAttemptsAndCompositeActions) {
  struct Case {
    int Attempts;
    bool Retry;
    bool Last;
  };
  // The count includes the first push. With 1 there has been no retry, from 2 on it is one, and
  // the step from 4 to 5 makes it the last.
  for (const Case& c : {Case{1, false, false}, Case{2, true, false}, Case{4, true, false}, Case{5, true, true}}) {
    TAgentPushJobAction a;
    a.SetPushAttemptsCount(c.Attempts);
    EXPECT_EQ(a.IsRetryJob(), c.Retry) << c.Attempts;
    EXPECT_EQ(a.IsLastRetryJob(), c.Last) << c.Attempts;
  }

  TParentJobAction LParent;
  EXPECT_TRUE(LParent.IsEmpty());
  auto& LChild = LParent.GetChildren().Emplace();
  // LChild refers to the element inside the parent's list, so these values belong to LParent and
  // are what Assign has to carry over.
  LChild.SetID("{STEP}");
  LChild.SetChildExecId("{CHILD-EXEC}");
  LChild.SetErrorCode(17);
  EXPECT_FALSE(LParent.IsEmpty());
  TParentJobAction LCopy;
  LCopy.Assign(LParent);
  ASSERT_EQ(LCopy.GetChildren().Count(), 1u);
  EXPECT_EQ(LCopy.GetChildren()[0]->GetErrorCode(), 17);
  EXPECT_TRUE(LCopy.IsStateEqualTo(LParent));
}

TEST(JobActions, ReportMarksItselfWhenRecipientsChange) {
  TReportJobAction a;
  auto LMail = Mail("a@example.org");
  // The collection belongs to the report, and a change in it has to climb to the owner: without
  // that, an edited recipient list would leave the report at eaNone.
  ASSERT_TRUE(a.GetCCRecipient().AddAddressee(LMail));
  EXPECT_EQ(a.GetAction(), TElementAction::eaEdit);
  TReportJobAction b;
  b.Assign(a);
  EXPECT_EQ(b.GetCCRecipient().GetDisplayText(), "a@example.org");
  // The address matches although its case differs. The recipient is only marked at this point; the
  // ResetAction on the report passes down to the collection, drops the recipient and clears both
  // marks.
  ASSERT_TRUE(a.GetCCRecipient().RemoveAddressee("A@EXAMPLE.ORG"));
  a.ResetAction();
  EXPECT_EQ(a.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(a.GetCCRecipient().GetAction(), TElementAction::eaNone);
  EXPECT_EQ(a.GetCCRecipient().GetAddressees().Count(), 0u);
}

// The template argument alone names the action class, and no ActionClass is written here. The
// result depends on ACanContinue, so a test can steer the outcome through the function it passes
// to Execute.
class TRebootExecution : public TJobActionExecutionOf<TRebootMachineJobAction> {
  QUIL_CLASS(TRebootExecution, TJobActionExecutionOf<TRebootMachineJobAction>);

protected:
  TJobResult ExecuteAction(TJobAction&, const TCanContinueFunc& ACanContinue) override {
    return ACanContinue() ? TJobResult::jrSuccessful : TJobResult::jrSkipped;
  }
};

// Derives from the plain base and names no action class, which makes ActionClass throw.
// ExecuteAction is overridden here but plays no part in the test.
class TUnboundExecution : public TJobActionExecution {
  QUIL_CLASS(TUnboundExecution, TJobActionExecution);

protected:
  TJobResult ExecuteAction(TJobAction&, const TCanContinueFunc&) override { return TJobResult::jrNone; }
};

TEST(JobActionExecution, BoundToItsActionClass) {
  TRebootExecution LExecution;
  // The addresses are compared, not the contents: a class is identified by its one class info
  // object.
  EXPECT_EQ(&LExecution.ActionClass(), &TRebootMachineJobAction::StaticClassInfo());
  EXPECT_EQ(&TRebootExecution::ActionClassFromClass(), &TRebootMachineJobAction::StaticClassInfo());
  TRebootMachineJobAction LAction;
  EXPECT_EQ(LExecution.Execute(LAction, [] { return true; }), TJobResult::jrSuccessful);
  EXPECT_EQ(LExecution.Execute(LAction, [] { return false; }), TJobResult::jrSkipped);

  TUnboundExecution LUnbound;
  try {
    (void)LUnbound.ActionClass();
    FAIL() << "no exception";
  } catch (const ENotImplemented& E) {
    // The message starts with the name of the concrete class, not of the base class, so it tells
    // which execution lacks its binding.
    EXPECT_STREQ(E.what(), "TUnboundExecution.ActionClass");
  }
}

} // namespace

QUIL_DEFINE_CLASSES(TRebootExecution, TUnboundExecution);

} // namespace quil
