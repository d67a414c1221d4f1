// A job holding every kind of start condition travels through an XML document and back, and
// its condition storages through documents of their own, as the job pipeline keeps them.
#include <gtest/gtest.h>

#include <memory>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "model/jobs/Job.h"
#include "model/jobs/JobCollection.h"
#include "model/jobs/StartConditions.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil {
namespace {

using test::FromXml;
using test::ToXml;

// A concrete action with one property of its own, so that the job under test can hold an action
// whose class has to be named in the document and found again by that name on reading.
class TScanJobAction : public TJobAction {
  QUIL_RECORD(TScanJobAction, TJobAction, ObjectMapping{});
  QUIL_PROPERTY(std::string, ScannerName, {}, Mapping{});

public:
  // The inherited part is copied from whatever source comes in; the scanner name follows only when
  // the source is a TScanJobAction too, so another kind of action leaves it unchanged.
  void Assign(const TObject& ASource) override {
    inherited::Assign(ASource);
    if (auto p = dynamic_cast<const TScanJobAction*>(&ASource))
      AssignDeclaredFields(*p);
  }
  bool IsStateEqualTo(const TQuilData& AObj) const override {
    // The cast is unchecked and needs AObj to be a TScanJobAction; && reaches it only after the
    // inherited comparison has succeeded.
    return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TScanJobAction&>(AObj));
  }
};
QUIL_DEFINE_AND_REGISTER_CLASSES(TScanJobAction);

// The result is a fraction of a day without a date: 22:00 gives 22/24 = 0.9166..., the number
// DocumentLayout looks for in StartTime.
TDateTime HourMinute(int h, int m) {
  return EncodeTime(h, m, 0, 0);
}

template <class C>
C& Add(TJob& AJob, const char* AId) {
  auto c = std::make_unique<C>();
  c->SetID(AId);
  // The job's list takes ownership, and the reference returned stays usable for further setters as
  // long as the list keeps the condition. The downcast holds because the object was created as C
  // two lines above.
  return static_cast<C&>(AJob.GetCondition().GetConditions().Add(std::move(c)));
}

// The tests address these conditions by position, so the order of the Add calls matters: the IDs
// count from one and the indexes from zero, which puts "{04}", the interval, at index 3 and "{10}"
// at index 9.
std::unique_ptr<TJob> JobWithEveryKind() {
  auto j = std::make_unique<TJob>();
  j->SetID("{6A3E1C52-0B7D-4E51-9A39-2E4B1F0C7D11}");
  // Ampersand, angle brackets and quotes force the writer to escape; DocumentLayout checks the
  // escaped form and the round trip the way back.
  j->SetName("Inventory & <patch> \"check\"");
  j->SetDescription("every kind");
  j->SetPriority(4);
  j->SetContainerId("{C}");
  j->SetContainerPriority(2);
  j->SetIsManualJob(true);
  j->SetOrigin(TJobOrigin::joContainer);
  j->SetJobKind(TQuilItemKind::aiAgentTask);
  j->SetServerId("srv-1");
  j->SetCreationDate(EncodeDateTime(2024, 5, 17, 13, 45, 7, 123));
  j->SetNextExecution(EncodeDateTime(2024, 5, 18, 8, 0, 0, 0));
  j->SetQueuePosition(7);
  j->SetConditionCheckSum("0F1E");
  auto LAction = std::make_unique<TScanJobAction>();
  LAction->SetScannerName("hardware");
  j->SetJobAction(std::move(LAction));
  j->SetContentId("{CONTENT}");
  j->SetCanRunParallel(true);
  j->SetJobExecId("{EXEC}");

  Add<TStartConditionOnStartUp>(*j, "{01}").SetRunOnce(true);
  auto& f = Add<TStartConditionOnTimeFrame>(*j, "{02}");
  f.SetStartTime(HourMinute(22, 0));
  // The end is earlier than the start, so this frame runs across midnight, from 22:00 to 02:30.
  f.SetEndTime(HourMinute(2, 30));
  f.GetWakeUpConfig().SetIsWakeUpActive(true);
  f.GetWakeUpConfig().SetWOLPort(9);
  Add<TStartConditionOnLogin>(*j, "{03}").SetEnabled(false);
  auto& i = Add<TStartConditionOnStartInterval>(*j, "{04}");
  i.SetInterval(90);
  i.SetIntervalUnit(TStartIntervalStep::ivMinute);
  auto& s = Add<TStartConditionOnSpecificTime>(*j, "{05}");
  s.SetTimeValue(HourMinute(14, 30));
  s.GetWakeUpConfig().SetWakeUpOffsetHours(1);
  Add<TStartConditionOnSpecificDate>(*j, "{06}").SetDateValue(EncodeDate(2024, 3, 31));
  Add<TStartConditionOnDayOfWeek>(*j, "{07}").SetWeekDays({TWeekDay::wdMonday, TWeekDay::wdSunday});
  auto& m = Add<TStartConditionOnDayOfMonth>(*j, "{08}");
  m.GetDays().Add(1);
  m.GetDays().Add(15);
  m.GetDays().Add(31);
  Add<TStartConditionOnShutDown>(*j, "{09}");
  Add<TStartConditionOnNow>(*j, "{10}").SetReEvaluateConditionBeforeRun(true);
  auto& d = Add<TStartConditionOnStartDate>(*j, "{11}");
  d.SetStartDate(EncodeDate(2024, 3, 1));
  d.SetEndDate(EncodeDate(2024, 12, 31));
  d.SetHasEndDate(true);
  auto& w = Add<TStartConditionOnDelay>(*j, "{12}");
  w.SetDelayValue(3);
  w.SetValueUnit(TDelayUnit::duDay);
  // Clears the marks left by building the job. It stands before the ForceAction call so that the
  // edit forced on the fourth condition remains; LoadingMarksNothing expects that one as eaEdit
  // and the first as eaNone.
  j->ResetAction();
  j->GetCondition().GetConditions()[3]->ForceAction(TElementAction::eaEdit);

  // what the pipeline's storage file would hold
  j->GetCondition().SetAlreadyRunFlag(true);
  // The reference i is still good here because the list holds the condition by pointer. The last
  // run lives in the storage, so the job's own document does not carry it.
  i.IntervalStorage().SetLastRun(EncodeDateTime(2024, 5, 1, 10, 0, 0, 0));
  return j;
}

TEST(JobXml, EveryKindOfConditionComesBackWithItsStorage) {
  auto a = JobWithEveryKind();
  const std::string LXml = ToXml(*a);

  TJob b;
  ASSERT_TRUE(FromXml(b, LXml)) << LXml;
  const auto& LRead = b.GetCondition().GetConditions();
  // An assertion rather than an expectation, since the positions 0, 1 and 9 are read further down.
  ASSERT_EQ(LRead.Count(), 12u);
  EXPECT_EQ(b.GetCondition().GetConditionKinds().Count(), 12u);
  EXPECT_EQ(b.GetCondition().GetConditionStorages().Count(), a->GetCondition().GetConditionStorages().Count());
  ASSERT_NE(b.GetJobAction(), nullptr);
  EXPECT_EQ(b.GetJobAction()->ClassName(), "TScanJobAction");
  // The action must come back tied to the job that was read, not merely with its own fields
  // filled.
  EXPECT_EQ(b.GetJobAction()->GetJobId(), b.GetID());
  EXPECT_EQ(b.GetJobExecId(), "{EXEC}") << "it travels with the action";

  // the storages travel in documents of their own, matched by the condition's ID
  for (auto* LStorage : a->GetCondition().GetConditionStorages()) {
    // Each storage is read into the one that b already created for the same condition; none is
    // added or replaced, which is why a missing partner ends the test.
    const std::string LStored = ToXml(*LStorage);
    TStartConditionStorage* LTarget = nullptr;
    for (auto* t : b.GetCondition().GetConditionStorages())
      if (t->Equals(*LStorage))
        LTarget = t;
    ASSERT_NE(LTarget, nullptr) << LStorage->GetConditionId();
    ASSERT_TRUE(FromXml(*LTarget, LStored)) << LStored;
    // Has to follow the read, because it works on the loaded values: it drops the run flag where
    // the condition is not RunOnce.
    LTarget->AfterLoad();
  }
  EXPECT_FALSE(b.IsStateEqualTo(*a)) << "run-once flags of conditions without RunOnce are not kept";
  // Gives the storages of a the same treatment as those of b. Until then a still has run flags
  // that b has dropped, hence the inequality just above.
  for (auto* LStorage : a->GetCondition().GetConditionStorages())
    LStorage->AfterLoad();
  EXPECT_TRUE(b.IsStateEqualTo(*a)) << LXml;
  // LXml was taken before a's storages changed, yet the texts must match, since storage values are
  // no part of the job's document.
  EXPECT_EQ(ToXml(b), LXml);

  // a condition that is not RunOnce runs again after a load; RunOnce keeps its flag
  auto Ran = [&](std::size_t AIndex) {
    // Valid only for positions whose storage is a TRunOnceConditionStorage, as the cast is
    // unchecked. LRead refers to b's live list, so the flags seen are those after AfterLoad.
    return static_cast<TRunOnceConditionStorage*>(LRead[AIndex]->GetStorage())->GetIsAlreadyRun();
  };
  EXPECT_TRUE(Ran(0));
  EXPECT_FALSE(Ran(1));
  EXPECT_TRUE(Ran(9)) << "coNow is RunOnce by default";
}

// Pins the literal element names, nesting and number format. A round trip alone would not notice a
// change made alike in writer and reader, though documents already stored would no longer fit.
TEST(JobXml, DocumentLayout) {
  auto a = JobWithEveryKind();
  const std::string LXml = ToXml(*a);
  for (const char* LPart :
       {"<TJob><Id>{6A3E1C52-0B7D-4E51-9A39-2E4B1F0C7D11}</Id>", "<Conditions><TStartConditionFacade>",
        "<TStartConditionList><TStartConditionOnStartUp><Id>{01}</Id>", "<ConditionType>coTimeFrame</ConditionType>",
        "<StartTime>0.916666666666667</StartTime>", "<WakeUpConfig><TStartConditionWakeUpConfig>",
        "<Days><Value>1</Value><Value>15</Value><Value>31</Value></Days>",
        "<WeekDays><option>wdMonday</option><option>wdSunday</option></WeekDays>", "<JobAction><TScanJobAction>",
        "<Name>Inventory &amp; &lt;patch&gt; &quot;check&quot;</Name>", "<QueuePosition>7</QueuePosition>",
        "<Origin>joContainer</Origin>"})
    EXPECT_NE(LXml.find(LPart), std::string::npos) << LPart << "\n" << LXml;
  // IsAlreadyRun belongs to the storages and must not slip into the job's document, even though
  // the flag is set on this job.
  for (const char* LAbsent : {"<RequireRegisterClient>", "<State>", "<ImageIndex>", "<IsAlreadyRun>"})
    EXPECT_EQ(LXml.find(LAbsent), std::string::npos) << LAbsent;
  // only the action carries the execution ID into a document
  EXPECT_EQ(LXml.find("<JobExecId>"), LXml.rfind("<JobExecId>"));
}

TEST(JobXml, UnknownConditionClassFailsTheRead) {
  auto a = JobWithEveryKind();
  std::string LXml = ToXml(*a);
  // Without the leading bracket the text matches both the opening and the closing tag, so the
  // document stays well formed and only the class name is at fault.
  const std::string LFrom = "TStartConditionOnShutDown>";
  // The search resumes at the place just replaced; it still ends, because the new name does not
  // contain the old one.
  for (auto p = LXml.find(LFrom); p != std::string::npos; p = LXml.find(LFrom, p))
    LXml.replace(p, LFrom.size(), "TStartConditionOnConnect>");
  TJob b;
  TXmlSerializer s;
  s.SetXml(LXml);
  EXPECT_FALSE(TSerializerObjectMapper::ReadFromSerializer(b, s));
}

TEST(JobXml, JobWithoutActionReadsBack) {
  TJob a;
  a.SetID("{J2}");
  a.SetPriority(1);
  const std::string LXml = ToXml(a);
  TJob b;
  ASSERT_TRUE(FromXml(b, LXml)) << LXml;
  EXPECT_EQ(b.GetPriority(), 1);
  // A missing action has to stay null instead of turning into a default one, and the comparison
  // below must cope with null on both sides.
  EXPECT_EQ(b.GetJobAction(), nullptr);
  EXPECT_TRUE(b.IsStateEqualTo(a));
}

TEST(JobXml, LoadingMarksNothing) {
  auto a = JobWithEveryKind();
  const std::string LXml = ToXml(*a);
  TJob b;
  ASSERT_TRUE(FromXml(b, LXml)) << LXml;
  // Filling the fields from a document must not look like an edit of the job, even when one of its
  // conditions carries a stored edit mark.
  EXPECT_EQ(b.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(b.GetCondition().GetAction(), TElementAction::eaNone);
  EXPECT_EQ(b.GetCondition().GetConditions()[3]->GetAction(), TElementAction::eaEdit) << "stored states come back";
  EXPECT_EQ(b.GetCondition().GetConditions()[0]->GetAction(), TElementAction::eaNone);
}

TEST(JobXml, JobCollectionWithItsJobsAndAccessList) {
  TJobCollection a;
  a.SetID("{T}");
  a.SetName("Nightly");
  a.SetParentId("{FOLDER}");
  a.SetInheritedFromContainerId("{CONT}");
  a.GetJobs().Add(JobWithEveryKind());
  // The second job has neither action nor conditions, so the list mixes a full element with a
  // nearly empty one.
  auto& LSecond = a.GetJobs().Emplace();
  LSecond.SetID("{J2}");
  a.SetUserPrivileges({TAccessPrivilege::apVisible});
  a.ResetAction();
  const std::string LXml = ToXml(a);
  for (const char* LPart : {"<TJobList><TJob>", "<FolderId>{FOLDER}</FolderId>", "<AclObject>",
                            "<InheritedFromContainerId>{CONT}</InheritedFromContainerId>"})
    EXPECT_NE(LXml.find(LPart), std::string::npos) << LPart << "\n" << LXml;

  TJobCollection b;
  ASSERT_TRUE(FromXml(b, LXml)) << LXml;
  ASSERT_EQ(b.GetJobs().Count(), 2u);
  EXPECT_EQ(b.GetJobs()[0]->GetCondition().GetConditions().Count(), 12u);
  // The flag is not set anywhere above; it has to follow from the container ID that was read.
  EXPECT_TRUE(b.GetIsInherited());
  EXPECT_EQ(b.GetUserPrivileges(), TAccessPrivileges{TAccessPrivilege::apVisible});
  EXPECT_EQ(b.GetACL().GetUsers().Count(), a.GetACL().GetUsers().Count());
  // The parent is a pointer and must lead to the new collection b, not back to a.
  EXPECT_EQ(b.GetJobs()[1]->GetParent(), &b);
  // From here on both sides are brought to a common state, because the comparison at the end also
  // covers what the document leaves out.
  b.ResetAction();
  for (auto* LStorage : a.GetJobs()[0]->GetCondition().GetConditionStorages())
    LStorage->AfterLoad();
  // storages are not part of the document
  b.GetJobs()[0]->GetCondition().SetAlreadyRunFlag(false);
  a.GetJobs()[0]->GetCondition().SetAlreadyRunFlag(false);
  // Index 3 is the interval condition "{04}", which the unchecked cast relies on. Its last run
  // never reached b, so it is set back to zero before comparing.
  static_cast<TStartConditionOnStartInterval*>(a.GetJobs()[0]->GetCondition().GetConditions()[3])
      ->IntervalStorage()
      .SetLastRun(0.0);
  EXPECT_TRUE(b.IsStateEqualTo(a));
}

} // namespace

} // namespace quil
