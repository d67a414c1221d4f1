// The facade's due decision, the factory, jobs, templates, manual-job conditions, run
// information and client types.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/jobs/ClientType.h"
#include "model/jobs/Job.h"
#include "model/jobs/JobCollection.h"
#include "model/jobs/JobUtils.h"
#include "model/jobs/StartConditionFactory.h"
#include "model/jobs/StartConditions.h"
#include "model/jobs/SystemRunInfo.h"
#include "model/jobs/Template.h"

namespace quil {
namespace {

// Gives times on one fixed day, so that results do not depend on the clock of the machine.
TDateTime At(int h, int m) {
  return EncodeDateTime(2024, 5, 1, h, m, 0, 0);
}

// An action that counts its instances, to see who frees it.
class TCountedAction : public TJobAction {
  QUIL_RECORD(TCountedAction, TJobAction, ObjectMapping{});

public:
  TCountedAction() { ++Alive; }
  ~TCountedAction() override { --Alive; }
  // Shared by all tests that run in this process. Checks for exact counts hold only as long as no
  // earlier test leaves an action alive.
  static inline int Alive = 0;
};

// The facade owns the condition, and the returned reference points to the element in its list. The
// cast down to C is sound because Add returns the object just handed over. The reference must not
// be used once the condition has left the list.
template <class C>
C& AddCondition(TStartConditionFacade& AFacade, const char* AId) {
  auto c = std::make_unique<C>();
  c->SetID(AId);
  return static_cast<C&>(AFacade.GetConditions().Add(std::move(c)));
}

TEST(Facade, WithoutEnabledConditionsNeverDue) {
  TStartConditionFacade f;
  EXPECT_EQ(f.CalcNextExecution(At(9, 0)), CNotMet);
  EXPECT_FALSE(f.GetEnabled());
  AddCondition<TStartConditionOnStartDate>(f, "{1}").SetEnabled(false);
  EXPECT_EQ(f.CalcNextExecution(At(9, 0)), CNotMet);
  // The only condition was switched off, so a due time after this call means that the facade
  // passes the flag on to its conditions.
  f.SetEnabled(true);
  EXPECT_EQ(f.CalcNextExecution(At(9, 0)), At(9, 0));
}

TEST(Facade, AsksEveryEnabledCondition) {
  TStartConditionFacade f;
  auto& LFrame = AddCondition<TStartConditionOnTimeFrame>(f, "{1}");
  LFrame.SetStartTime(EncodeTime(8, 0, 0, 0));
  LFrame.SetEndTime(EncodeTime(12, 0, 0, 0));
  auto& LInterval = AddCondition<TStartConditionOnStartInterval>(f, "{2}");
  LInterval.IntervalStorage().SetLastRun(At(8, 30));
  // One unmet condition is enough for CNotMet: the time frame from 8:00 to 12:00 holds at 9:00,
  // but the interval condition that last ran at 8:30 does not. The frame still notes its run date,
  // so calling CalcNextExecution changes conditions even when the answer is no.
  EXPECT_EQ(f.CalcNextExecution(At(9, 0)), CNotMet);
  EXPECT_TRUE(SameDate(LFrame.GetLastRunDate(), At(9, 0))) << "the frame noted that it was met";
}

TEST(Facade, DisabledConditionsAreNotAsked) {
  TStartConditionFacade f;
  auto& LFrame = AddCondition<TStartConditionOnTimeFrame>(f, "{1}");
  LFrame.SetStartTime(EncodeTime(8, 0, 0, 0));
  LFrame.SetEndTime(EncodeTime(12, 0, 0, 0));
  auto& LNow = AddCondition<TStartConditionOnNow>(f, "{2}");
  LNow.SetEnabled(false);
  EXPECT_EQ(f.CalcNextExecution(At(9, 0)), At(9, 0));
  // The facade is due through the frame alone. The flag being false shows that the disabled
  // condition neither blocked the result nor had its storage marked as run.
  EXPECT_FALSE(static_cast<TRunOnceConditionStorage*>(LNow.GetStorage())->GetIsAlreadyRun());
}

TEST(Facade, KindsAndStoragesFollowTheList) {
  TStartConditionFacade f;
  auto& a = AddCondition<TStartConditionOnDayOfWeek>(f, "{1}");
  AddCondition<TStartConditionOnDayOfWeek>(f, "{2}");
  auto& LNow = AddCondition<TStartConditionOnNow>(f, "{3}");
  EXPECT_EQ(f.GetConditionKinds(), (TConditions{TCondition::coDayOfWeek, TCondition::coNow}));
  // Day-of-week conditions bring no storage, so three conditions give one entry. The entry is the
  // condition's own storage object and not a copy.
  ASSERT_EQ(f.GetConditionStorages().Count(), 1u);
  EXPECT_EQ(f.GetConditionStorages()[0], LNow.GetStorage());
  // Kinds form a set, in which the two day-of-week conditions count once. Removing one of them
  // must not simply clear the kind, because the other still needs it.
  f.GetConditions().Remove(&a);
  EXPECT_TRUE(f.GetConditionKinds().Contains(TCondition::coDayOfWeek)) << "one day-of-week condition remains";
  f.GetConditions().Remove(&LNow);
  EXPECT_EQ(f.GetConditionKinds(), TConditions{TCondition::coDayOfWeek});
  EXPECT_FALSE(f.GetHasStorages());
}

TEST(Facade, ResetActionDropsDeletedConditions) {
  TStartConditionFacade f;
  AddCondition<TStartConditionOnNow>(f, "{1}").SetAction(TElementAction::eaDelete);
  AddCondition<TStartConditionOnNow>(f, "{2}").SetAction(TElementAction::eaEdit);
  f.ResetAction();
  ASSERT_EQ(f.GetConditions().Count(), 1u);
  EXPECT_EQ(f.GetConditions()[0]->GetID(), "{2}");
  EXPECT_EQ(f.GetConditions()[0]->GetAction(), TElementAction::eaNone);
}

TEST(Facade, SetAlreadyRunFlagReachesRunOnceStorages) {
  TStartConditionFacade f;
  auto& LNow = AddCondition<TStartConditionOnNow>(f, "{1}");
  // The interval condition keeps a storage of another type, without the run-once flag. Setting the
  // flag has to pass it by.
  AddCondition<TStartConditionOnStartInterval>(f, "{2}");
  f.SetAlreadyRunFlag(true);
  EXPECT_TRUE(static_cast<TRunOnceConditionStorage*>(LNow.GetStorage())->GetIsAlreadyRun());
}

TEST(Facade, AssignUpdatesConditionsInPlace) {
  TStartConditionFacade a, b;
  AddCondition<TStartConditionOnSpecificDate>(a, "{1}").SetDateValue(At(0, 0));
  AddCondition<TStartConditionOnNow>(a, "{2}");
  auto& LKept = AddCondition<TStartConditionOnSpecificDate>(b, "{1}");
  AddCondition<TStartConditionOnDelay>(b, "{3}");
  a.SetConditionCheckSum("abc");
  b.Assign(a);
  ASSERT_EQ(b.GetConditions().Count(), 2u);
  // Conditions are matched by ID. {1} exists on both sides, so the same object is updated and
  // references to it stay valid; {3} is missing in the source and goes; {2} is created anew.
  EXPECT_EQ(b.GetConditions()[0], &LKept);
  EXPECT_TRUE(SameDate(LKept.GetDateValue(), At(0, 0)));
  EXPECT_EQ(b.GetConditions()[1]->ClassName(), "TStartConditionOnNow");
  EXPECT_EQ(b.GetConditionKinds(), (TConditions{TCondition::coSpecificDate, TCondition::coNow}));
  EXPECT_EQ(b.GetConditionCheckSum(), "abc");
  EXPECT_TRUE(b.IsStateEqualTo(a));
}

TEST(Factory, CreatesEveryKindButConnect) {
  // A plain pointer to this object goes to the factory and on to the conditions. They do not own
  // it, so it has to outlive them.
  TSystemRunInfo LInfo;
  TStartConditionFactory LFactory(&LInfo);
  EXPECT_EQ(LFactory.CreateCondition(TCondition::coConnect), nullptr);
  // Runs over the whole enumeration, so a kind added later fails here until the factory can create
  // it.
  for (std::size_t i = 0; i < EnumCount<TCondition>(); ++i) {
    const auto k = static_cast<TCondition>(i);
    if (k == TCondition::coConnect)
      continue;
    auto c = LFactory.CreateCondition(k);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetConditionType(), k);
    EXPECT_EQ(c->GetAction(), TElementAction::eaAdd);
    // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(c->GetID().size(), 38u);
    EXPECT_EQ(c->GetSystemRunInfo(), &LInfo);
    if (c->GetStorage()) {
      // Not every condition has a storage, but one that exists must carry the ID of its condition.
      EXPECT_EQ(c->GetStorage()->GetConditionId(), c->GetID());
    }
  }
  EXPECT_EQ(LFactory.CreateCondition(TCondition::coDelay)->ClassName(), "TStartConditionOnDelay");
}

TEST(Registry, StoredConditionsAreFoundByClassName) {
  for (const char* n :
       {"TStartConditionOnStartUp", "TStartConditionOnDayOfMonth", "TStartConditionOnDelay",
        "TStartConditionOnStartDate", "TStartConditionFacade", "TJob", "TTemplate", "TRunOnceConditionStorage"})
    EXPECT_NE(FindClass(n), nullptr) << n;
  // Matches the factory, which returns null for coConnect.
  EXPECT_EQ(FindClass("TStartConditionOnConnect"), nullptr);
}

TEST(Job, Defaults) {
  TJob j;
  EXPECT_EQ(j.GetNextExecution(), -1.0);
  EXPECT_EQ(j.GetQueuePosition(), -1);
  EXPECT_TRUE(j.GetRequireRegisterClient());
  EXPECT_EQ(j.GetJobAction(), nullptr);
  EXPECT_TRUE(j.GetCondition().GetConditions().Empty());
  EXPECT_EQ(j.GetContentId(), "");
  EXPECT_FALSE(j.GetCanRunParallel());
  // The execution ID can be set without an action. The next two calls pass because they repeat
  // what the getters already report, false and an empty string. Other values need an action to
  // hold them, and without one the setters throw.
  j.SetJobExecId("x");
  j.SetCanRunParallel(false);
  j.SetContentId("");
  EXPECT_THROW(j.SetContentId("c"), EArgumentNilException);
  EXPECT_THROW(j.SetCanRunParallel(true), EArgumentNilException);
}

TEST(Job, OwnsItsActionAndFreesAReplacedOne) {
  {
    TJob j;
    j.SetID("{J}");
    j.SetJobAction(std::make_unique<TCountedAction>());
    EXPECT_EQ(j.GetJobAction()->GetJobId(), "{J}");
    EXPECT_EQ(j.GetAction(), TElementAction::eaNone) << "setting the action marks nothing";
    // Two actions have been created by now, but the replaced one is freed at once, so one is left
    // alive.
    j.SetJobAction(std::make_unique<TCountedAction>());
    EXPECT_EQ(TCountedAction::Alive, 1);
    // The change is made on the action, yet the job is marked: a job listens to the action it
    // holds.
    j.GetJobAction()->SetContentId("scan");
    EXPECT_EQ(j.GetAction(), TElementAction::eaEdit);
    // Ownership moves to LAction, so the count stays at 1 although the job has no action any more.
    auto LAction = j.ExtractJobAction();
    EXPECT_EQ(j.GetJobAction(), nullptr);
    EXPECT_EQ(TCountedAction::Alive, 1);
  }
  // Zero after the block shows that no action leaked and none was freed twice: LAction was
  // destroyed with its scope, and the job no longer had one to free.
  EXPECT_EQ(TCountedAction::Alive, 0);
}

TEST(Job, AssignCopiesConditionsAndCreatesTheAction) {
  TSystemRunInfo LInfo;
  TJob a;
  a.SetID("{A}");
  a.SetJobAction(std::make_unique<TCountedAction>());
  a.SetContentId("c1");
  a.SetPriority(3);
  a.SetImageIndex(5);
  a.SetContainerPriority(4);
  a.SetSystemRunInfo(&LInfo);
  AddCondition<TStartConditionOnNow>(a.GetCondition(), "{N}");
  TJob b;
  b.SetImageIndex(9);
  b.SetContainerPriority(7);
  b.Assign(a);
  // b had no action before, so Assign had to create one of the same class as the source's.
  ASSERT_NE(b.GetJobAction(), nullptr);
  EXPECT_EQ(b.GetJobAction()->ClassName(), "TCountedAction");
  EXPECT_EQ(b.GetContentId(), "c1");
  EXPECT_EQ(b.GetPriority(), 3);
  EXPECT_EQ(b.GetImageIndex(), 9);
  EXPECT_EQ(b.GetContainerPriority(), 7);
  EXPECT_EQ(b.GetCondition().GetConditions().Count(), 1u);
  EXPECT_FALSE(b.IsStateEqualTo(a)) << "ContainerPriority is state, and it was not copied";
  b.SetContainerPriority(4);
  // ImageIndex still differs, 9 against 5, and the jobs are equal nevertheless. Assign copies
  // neither of the two values, but only ContainerPriority counts as state.
  EXPECT_TRUE(b.IsStateEqualTo(a));
}

TEST(Job, RunInformationReachesTheConditions) {
  TSystemRunInfo LInfo;
  TJob j;
  auto& c = AddCondition<TStartConditionOnShutDown>(j.GetCondition(), "{S}");
  j.SetSystemRunInfo(&LInfo);
  EXPECT_EQ(c.GetSystemRunInfo(), &LInfo);
  // Changed after the pointer was handed down: the condition reads the shared object when it is
  // asked and keeps no copy of its values.
  LInfo.SetIsShuttingDown(true);
  EXPECT_NE(j.GetCondition().CalcNextExecution(At(9, 0)), CNotMet);
}

TEST(Template, PrioritiesSkipDeletedJobs) {
  TTemplate t;
  auto& a = t.GetJobs().Emplace();
  auto& b = t.GetJobs().Emplace();
  auto& c = t.GetJobs().Emplace();
  b.SetAction(TElementAction::eaDelete);
  EXPECT_EQ(a.GetPriority(), 0);
  EXPECT_EQ(b.GetPriority(), 1);
  // The jobs first rank 0, 1 and 2. Marking b deleted takes it out of the numbering, so c moves up
  // to 1, while b keeps its old 1. Two jobs can therefore show the same priority, and only the
  // mark tells them apart.
  EXPECT_EQ(c.GetPriority(), 1);
  EXPECT_EQ(c.GetOwnerTemplate(), &t);
  EXPECT_EQ(t.GetAction(), TElementAction::eaEdit);
}

TEST(Template, PendingUpdateLeavesPriorityAndOwnerAlone) {
  TTemplate t;
  t.GetJobs().Emplace();
  t.BeginUpdate();
  auto& j = t.GetJobs().Emplace();
  t.EndUpdate();
  // As the second job it would normally get priority 1 and an owner. The template does this work
  // when its list reports a change, and EndUpdate does not make up for what was held back.
  EXPECT_EQ(j.GetPriority(), 0);
  EXPECT_EQ(j.GetOwnerTemplate(), nullptr);
}

TEST(Template, MovedJobsAreRemembered) {
  TTemplate t, u;
  for (const char* id : {"{J}", "{K}", "{L}"})
    t.GetJobs().Emplace().SetID(id);
  // Needed for the moves below: building the list left marks, and only a job at eaNone turns into
  // eaMove when it leaves.
  t.ResetAction();
  auto& j = *t.GetJobs()[0];
  ASSERT_EQ(j.GetOwnerTemplate(), &t);
  ASSERT_EQ(j.GetAction(), TElementAction::eaNone);
  auto LJob = t.GetJobs().Extract(&j);
  EXPECT_EQ(LJob->GetAction(), TElementAction::eaMove) << "leaving its template is a move";
  EXPECT_EQ(LJob->GetOwnerTemplate(), nullptr);
  EXPECT_EQ(t.GetOldJobLinkIds().IndexOf("{J}"), 0);
  EXPECT_EQ(t.GetAction(), TElementAction::eaEdit);
  // a removed job is freed; its ID stays for the links to rewrite (its new rank marked it edited)
  t.GetJobs()[0]->ResetAction();
  t.GetJobs().Remove(t.GetJobs()[0]);
  EXPECT_EQ(t.GetOldJobLinkIds().IndexOf("{K}"), 1);
  // an edit outranks a move: the job keeps eaEdit and leaves no ID
  t.GetJobs()[0]->SetDescription("changed");
  auto LEdited = t.GetJobs().Extract(t.GetJobs()[0]);
  EXPECT_EQ(LEdited->GetAction(), TElementAction::eaEdit);
  // The two IDs are {J} and {K}; {L} left as an edited job and was not noted.
  EXPECT_EQ(t.GetOldJobLinkIds().Count(), 2);

  u.GetJobs().Add(std::move(LJob));
  EXPECT_EQ(u.GetJobs()[0]->GetOwnerTemplate(), &u);
  // The inner Extract runs first, so the job has left u before t receives it. Its return clears
  // {J} from the IDs that t remembers.
  t.GetJobs().Add(u.GetJobs().Extract(u.GetJobs()[0]));
  EXPECT_EQ(t.GetOldJobLinkIds().IndexOf("{J}"), -1) << "back in the template";
  EXPECT_EQ(u.GetOldJobLinkIds().IndexOf("{J}"), -1) << "an added job is eaEdit, which no move lowers";
}

TEST(Template, AssignSortsByPriority) {
  TTemplate a;
  for (const char* id : {"{1}", "{2}", "{3}"})
    a.GetJobs().Emplace().SetID(id);
  // During the update the template does not renumber, so the values written here stay. The list
  // order remains {1}, {2}, {3} while the priorities become 2, 1 and 0, and the copy sorted by
  // priority starts with {3} and ends with {1}.
  a.BeginUpdate();
  a.GetJobs()[0]->SetPriority(2);
  a.GetJobs()[2]->SetPriority(0);
  a.EndUpdate();
  TTemplate b;
  b.Assign(a);
  ASSERT_EQ(b.GetJobs().Count(), 3u);
  EXPECT_EQ(b.GetJobs()[0]->GetID(), "{3}");
  EXPECT_EQ(b.GetJobs()[2]->GetID(), "{1}");
  for (auto* j : b.GetJobs())
    EXPECT_EQ(j->GetOwnerTemplate(), &b);
}

TEST(JobCollection, CreatedWithAccessListAndAllPrivileges) {
  TJobCollection c;
  EXPECT_EQ(c.GetUserPrivileges(), TAccessPrivileges::All());
  EXPECT_FALSE(c.GetACL().GetUsers().Empty());
  EXPECT_EQ(c.GetQuilItemKind(), TQuilItemKind::aiJobTemplate);
  EXPECT_EQ(c.GetImageName(), "Ico_JobCollection");
  EXPECT_EQ(c.GetDataVersionKey(), "{37FC099C-861F-48C3-B08F-23697FCF721E}");
  EXPECT_EQ(c.GetAction(), TElementAction::eaNone);
  TJobCollection d;
  // Emptied first so that equal counts afterwards can only come from Assign and not from the list
  // that a new collection already has.
  d.GetACL().Clear();
  d.Assign(c);
  EXPECT_EQ(d.GetACL().GetUsers().Count(), c.GetACL().GetUsers().Count());
  TJobCollectionListItem x, y;
  x.SetID("{A}");
  y.SetID("{A}");
  // Equal IDs are not enough for Equals; the item only equals itself here.
  EXPECT_FALSE(x.Equals(y));
  EXPECT_TRUE(x.Equals(x));
}

TEST(ManualJob, ConditionIsSwitchedOff) {
  auto f = CreateManualJobStartCondition(TCondition::coSpecificTime);
  ASSERT_EQ(f->GetConditions().Count(), 1u);
  EXPECT_EQ(f->GetConditions()[0]->ClassName(), "TStartConditionOnSpecificTime");
  // Without an enabled condition a facade is never due, so the condition is kept with the job but
  // does not start it.
  EXPECT_FALSE(f->GetEnabled());
  EXPECT_EQ(f->GetAction(), TElementAction::eaAdd);
  EXPECT_EQ(f->GetConditions()[0]->GetAction(), TElementAction::eaAdd);
}

TEST(ManualJob, UnsupportedKindLosesNothing) {
  TStartConditionFacade f;
  AddCondition<TStartConditionOnNow>(f, "{1}");
  // The kind has to be rejected before the existing conditions are replaced; otherwise the
  // exception would leave the facade empty.
  EXPECT_THROW(InitStartConditionForManualJob(f, TCondition::coNow), EArgumentOutOfRangeException);
  EXPECT_EQ(f.GetConditions().Count(), 1u);
}

TEST(JobUtils, ExecutionModes) {
  EXPECT_EQ(CalcConditionExecMode(TCondition::coStartInterval), TConditionExecutionMode::emRecurring);
  EXPECT_EQ(CalcConditionExecMode(TCondition::coNow), TConditionExecutionMode::emSingleRun);
  EXPECT_EQ(CalcConditionExecMode(TCondition::coConnect), TConditionExecutionMode::emAll);
  EXPECT_EQ(CalcConditionExecMode(TCondition::coDelay), TConditionExecutionMode::emAll);
}

TEST(JobUtils, CopyWithStoragesKeepsWhatTheConditionsRemember) {
  TJob a;
  a.SetID("{A}");
  a.SetJobAction(std::make_unique<TCountedAction>());
  AddCondition<TStartConditionOnStartInterval>(a.GetCondition(), "{I}").IntervalStorage().SetLastRun(At(8, 30));
  auto& runOnce = AddCondition<TStartConditionOnNow>(a.GetCondition(), "{N}");
  static_cast<TRunOnceConditionStorage*>(runOnce.GetStorage())->SetIsAlreadyRun(true);

  TJob plain;
  plain.Assign(a);
  // The control case: Assign alone does not bring the last run over, so the value found in the
  // copy below must come from CopyJobWithStorages. The cast relies on list order, with the
  // interval condition added first.
  auto& plainInterval = static_cast<TStartConditionOnStartInterval&>(*plain.GetCondition().GetConditions()[0]);
  ASSERT_NE(plainInterval.IntervalStorage().GetLastRun(), At(8, 30)) << "without this the test shows nothing";

  const std::unique_ptr<TJob> copy = CopyJobWithStorages(a);
  ASSERT_EQ(copy->GetCondition().GetConditions().Count(), 2u);
  auto& interval = static_cast<TStartConditionOnStartInterval&>(*copy->GetCondition().GetConditions()[0]);
  EXPECT_EQ(interval.IntervalStorage().GetLastRun(), At(8, 30));
  EXPECT_TRUE(
      static_cast<TRunOnceConditionStorage*>(copy->GetCondition().GetConditions()[1]->GetStorage())->GetIsAlreadyRun());
  EXPECT_NE(interval.GetStorage(), a.GetCondition().GetConditions()[0]->GetStorage()) << "the copy owns its own";
}

TEST(JobAction, StorageDirName) {
  EXPECT_EQ(TJobAction().GetStorageDirName(), "JobAction");
  // The folder name comes from the runtime class name without its leading T, so a derived class
  // gets its own folder without overriding anything.
  EXPECT_EQ(TCountedAction().GetStorageDirName(), "CountedAction");
}

TEST(SystemRunInfo, DefaultsAndAssign) {
  TSystemRunInfo a;
  EXPECT_TRUE(a.GetIsFirstIteration());
  EXPECT_EQ(a.GetLoggedOnUserName(), "");
  EXPECT_EQ(a.GetLoggedOnUserSessionId(), 0u);
  EXPECT_FALSE(a.GetIsShuttingDown());
  int LCalls = 0;
  auto LSub = a.GetOnUserLogin().Subscribe([&](TObject*) { ++LCalls; });
  TSystemRunInfo b;
  b.SetIsFirstIteration(false);
  b.SetLoggedOnUserName("dave");
  b.SetLoggedOnUserSID("S-1-5-21");
  b.SetLoggedOnUserSessionId(3);
  b.SetIsStopping(true);
  a.Assign(b);
  EXPECT_FALSE(a.GetIsFirstIteration());
  EXPECT_EQ(a.GetLoggedOnUserName(), "dave");
  EXPECT_EQ(a.GetLoggedOnUserSID(), "S-1-5-21");
  EXPECT_EQ(a.GetLoggedOnUserSessionId(), 3u);
  EXPECT_TRUE(a.GetIsStopping());
  // The handler was subscribed on a before Assign, and b has none. A single call shows that the
  // copy takes over values but leaves the event's subscribers alone.
  a.GetOnUserLogin().Invoke(&a);
  EXPECT_EQ(LCalls, 1) << "the receiver keeps its handlers";
  EXPECT_THROW(a.Assign(TJob()), EConvertError);
}

TEST(SystemRunInfo, ReadAndWrittenFromSeveralThreads) {
  TSystemRunInfo LInfo;
  TStartConditionOnLogin c;
  c.SetSystemRunInfo(&LInfo);
  std::atomic<bool> LStop{false};
  std::thread LWriter([&] {
    for (int i = 0; i < 20000; ++i) {
      // The names differ in length, so an unguarded read could see the length of one with the text
      // of the other.
      LInfo.SetLoggedOnUserName(i % 2 ? "alice" : "bob-with-a-longer-name");
      LInfo.SetIsShuttingDown(i % 3 == 0);
      LInfo.GetOnUserLogout().Invoke(&LInfo);
    }
    LStop = true;
  });
  int LMet = 0;
  // The main thread keeps asking the condition while the writer changes the same run information.
  // LMet is touched by this thread alone and needs no atomic; LStop is shared and does.
  while (!LStop)
    if (c.CalcNextExecution(At(9, 0)) != CNotMet)
      ++LMet;
  // Must come before the thread object is destroyed, because a std::thread that is still joinable
  // ends the program. It also makes the writer's last values visible here.
  LWriter.join();
  const auto n = LInfo.GetLoggedOnUserName();
  EXPECT_TRUE(n == "alice" || n == "bob-with-a-longer-name");
  // How often the condition was met depends on the timing of the threads, so no particular number
  // can be expected. What counts is that both sides finish and the name is whole.
  EXPECT_GE(LMet, 0);
}

TEST(ClientType, Functions) {
  using enum TClientType;
  EXPECT_EQ(GetBaseClientType(ctApplicationRetired), ctApplication);
  EXPECT_EQ(GetBaseClientType(ctNetworkBootClientRetired), ctNetworkBootClient);
  // A type that is not retired comes back unchanged.
  EXPECT_EQ(GetBaseClientType(ctService), ctService);
  EXPECT_TRUE(IsMobileClient(ctMobileClientiOSRetired));
  EXPECT_FALSE(IsWindowsClient(ctLinuxXML));
  EXPECT_TRUE(IsWindowsClient(ctLinuxXMLRetired));
  EXPECT_TRUE(IsWindowsClient(ctNoClient));
  EXPECT_FALSE(IsWindowsClient(ctMobileClientAndroid));
  // The checks treat retired types differently: IsMobileClient above accepts a retired client,
  // while this one refuses it. Where a retired network boot client has to count, pass the type
  // through GetBaseClientType first.
  EXPECT_FALSE(IsNetworkBootClient(ctNetworkBootClientRetired));
  EXPECT_TRUE(IsManagedClient(ctService));
  EXPECT_TRUE(IsRetiredClient(ctApplicationRetired));
  EXPECT_FALSE(IsRetiredClient(ctNetworkBootClient));
  EXPECT_EQ(GetClientTypeIconId(ctApplication), "{7D67146C-E6BA-4C6E-A165-F2725A6DE8E5}");
  EXPECT_EQ(GetClientTypeIconId(ctNetworkBootClientRetired), "{A6A10065-311E-4A97-B8C8-623BEB229D00}");
}

} // namespace

QUIL_DEFINE_CLASSES(TCountedAction);

} // namespace quil
