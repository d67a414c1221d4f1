// Every kind of start condition as a table of sequences: a setup, then moments with the answer
// expected at each, on the fake clock and in a time zone with daylight saving time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <time.h>
#include <vector>

#include "model/jobs/StartConditions.h"
#include "model/jobs/SystemRunInfo.h"
#include "platform/rtl/Clock.h"

namespace quil {
namespace {

// Central European time: summer time from the last Sunday of March 02:00 to the last Sunday
// of October 03:00. In 2024: 31 March and 27 October.
class TTimeZone {
public:
  // Puts the process into the given zone for as long as the object lives. TZ is process-wide, so
  // the destructor has to put back what was there, or later tests would run in this zone.
  explicit TTimeZone(const char* AZone) {
    // setenv may overwrite the text getenv points to, so it is copied first. If TZ was not set,
    // FPrevious stays empty, and the destructor then unsets the variable instead of setting an
    // empty text.
    if (const char* p = std::getenv("TZ"))
      FPrevious = p;
    setenv("TZ", AZone, 1);
    // The C library keeps the zone it has read; tzset makes it read TZ again.
    tzset();
  }
  ~TTimeZone() {
    if (FPrevious)
      setenv("TZ", FPrevious->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> FPrevious;
};
// A POSIX rule text, so no zone database is needed. Its offset counts westwards, which makes CET-1
// one hour ahead of UTC. M3.5.0 means month 3, last week, Sunday.
constexpr const char* CBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// The steps of one sequence ask the same condition object, so an answer can depend on the steps
// before it.
struct TStep {
  TDateTime Moment;
  bool Met;
  // Run between the steps, before this one is asked.
  std::function<void(TStartCondition&)> Before = {};
};

// Setup builds the condition instead of the row holding one: gtest copies its parameters, a
// unique_ptr cannot be copied, and each test needs a fresh condition.
struct TSequence {
  // Becomes part of the gtest test name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  std::string Name;
  std::function<std::unique_ptr<TStartCondition>()> Setup;
  std::vector<TStep> Steps;
  // Where the clock stands when the condition is initialised.
  TDateTime InitAt = At(2024, 1, 1, 0, 0);
};

// C has to be named by the caller, as it cannot be deduced from a lambda. Once it is known, a
// lambda taking auto& converts to the std::function as well.
template <class C>
std::function<std::unique_ptr<TStartCondition>()> Make(std::function<void(C&)> AFill) {
  return [AFill] {
    auto c = std::make_unique<C>();
    AFill(*c);
    return std::unique_ptr<TStartCondition>(std::move(c));
  };
}

TDateTime T(int h, int m, int s = 0) {
  return EncodeTime(h, m, s, 0);
}
// Plays the part of a finished run by setting the flag in the storage directly. The cast is
// unchecked, so use this only for conditions whose storage is a TRunOnceConditionStorage.
void SetRan(TStartCondition& c) {
  static_cast<TRunOnceConditionStorage*>(c.GetStorage())->SetIsAlreadyRun(true);
}

// One object for the whole program, so the pointer a condition gets in its setup stays valid. Its
// state outlives a test, which is why the test body resets it first.
TSystemRunInfo& RunInfo() {
  static TSystemRunInfo LInfo;
  return LInfo;
}

// gtest builds this table while registering the tests, before a test body has set the zone. The
// Setup and Before functions run later, inside the test.
std::vector<TSequence> Sequences() {
  using TF = TStartConditionOnTimeFrame;
  return {
      {"StartUpOncePerStart",
       Make<TStartConditionOnStartUp>([](auto&) {}),
       {{At(2024, 5, 1, 8, 0), true}, {At(2024, 5, 1, 8, 1), false, SetRan}}},
      {"TimeFrameAcrossMidnightOncePerFrame",
       Make<TF>([](TF& c) {
         // A start later than the end makes the frame run across midnight. After the run reported
         // before 23:00 on 1 May, 01:30 on 2 May is still the same frame and not met, although the
         // date is new. The next frame opens at 22:00.
         c.SetStartTime(T(22, 0));
         c.SetEndTime(T(2, 0));
       }),
       {{At(2024, 5, 1, 21, 59), false},
        {At(2024, 5, 1, 22, 0), true},
        {At(2024, 5, 1, 23, 0), false, SetRan},
        {At(2024, 5, 2, 1, 30), false},
        {At(2024, 5, 2, 2, 0), false},
        {At(2024, 5, 2, 3, 0), false},
        {At(2024, 5, 2, 22, 0), true}}},
      {"TimeFrameAcrossMidnightMetAfterMidnight",
       Make<TF>([](TF& c) {
         // First asked at 01:30 on 2 May, inside the frame that began on 1 May. The run uses up
         // that frame only: 23:00 on the same date belongs to the next one and is met. Counting
         // runs by calendar date would fail here.
         c.SetStartTime(T(22, 0));
         c.SetEndTime(T(2, 0));
       }),
       {{At(2024, 5, 2, 1, 30), true}, {At(2024, 5, 2, 2, 0), false, SetRan}, {At(2024, 5, 2, 23, 0), true}}},
      {"TimeFrameEndsIncluded",
       Make<TF>([](TF& c) {
         // The end counts to the second: 02:00:00 is met, 02:00:01 is not.
         c.SetStartTime(T(22, 0));
         c.SetEndTime(T(2, 0));
       }),
       {{At(2024, 5, 2, 2, 0), true}, {At(2024, 5, 2, 2, 0, 1), false}, {At(2024, 5, 2, 22, 0), true}}},
      {"TimeFrameOncePerDayUntilChanged",
       Make<TF>([](TF& c) {
         // On 2 May the frame is met at 09:00, and moving its end to 13:00 makes it met again at
         // 10:00. At 11:00 it is used up, although SetRan was not called after the change.
         c.SetStartTime(T(8, 0));
         c.SetEndTime(T(12, 0));
       }),
       {{At(2024, 5, 1, 9, 0), true},
        {At(2024, 5, 1, 10, 0), false, SetRan},
        {At(2024, 5, 2, 9, 0), true},
        {At(2024, 5, 2, 10, 0), true, [](TStartCondition& c) { static_cast<TF&>(c).SetEndTime(T(13, 0)); }},
        {At(2024, 5, 2, 11, 0), false}}},
      {"TimeFrameRunOnceNeverAgain",
       Make<TF>([](TF& c) {
         c.SetStartTime(T(8, 0));
         c.SetEndTime(T(12, 0));
         // Without this flag the next day's frame would be met again, as the sequence above shows
         // for 2 May 09:00.
         c.SetRunOnce(true);
       }),
       {{At(2024, 5, 1, 9, 0), true},
        {At(2024, 5, 2, 9, 0), false,
         [](TStartCondition& c) {
           SetRan(c);
           // Marks the question as a re-evaluation as well, to show that this does not get past
           // the run-once rule.
           c.SetIsReEvaluationRun(true);
         }}}},
      {"TimeFrameOnTheNightSummerTimeEnds",
       Make<TF>([](TF& c) {
         // A TDateTime carries no zone, so 02:10 has the same value in both passes of the repeated
         // hour. The second step, with an equal moment, therefore also stands for the second pass.
         c.SetStartTime(T(2, 0));
         c.SetEndTime(T(3, 0));
       }),
       // 02:00 to 03:00 happens twice that night; the frame is met once
       {{At(2024, 10, 27, 2, 10), true}, {At(2024, 10, 27, 2, 10), false, SetRan}, {At(2024, 10, 28, 2, 10), true}}},
      {"StartIntervalOneHour",
       Make<TStartConditionOnStartInterval>([](auto& c) {
         // More than the interval must have passed: from 10:00, one hour is not over at 11:00:00
         // but is at 11:00:01. That met answer starts the next interval, so 11:30 is too early.
         // Changing the interval to 2 makes the condition due at once, at 11:31.
         c.SetInterval(1);
         c.IntervalStorage().SetLastRun(At(2024, 5, 1, 10, 0));
       }),
       {{At(2024, 5, 1, 11, 0), false},
        {At(2024, 5, 1, 11, 0, 1), true},
        {At(2024, 5, 1, 11, 30), false},
        {At(2024, 5, 1, 11, 31), true,
         [](TStartCondition& c) { static_cast<TStartConditionOnStartInterval&>(c).SetInterval(2); }}}},
      {"StartIntervalAcrossTheStartOfSummerTime",
       Make<TStartConditionOnStartInterval>([](auto& c) {
         // The interval is elapsed time, not a difference of clock readings. By the readings,
         // 03:00 would be 90 minutes after 01:30 and the condition would be met too early.
         c.SetInterval(1);
         c.IntervalStorage().SetLastRun(At(2024, 3, 31, 1, 30));
       }),
       // 03:00 comes half an hour after 01:30 that night
       {{At(2024, 3, 31, 3, 0), false}, {At(2024, 3, 31, 3, 30), false}, {At(2024, 3, 31, 3, 30, 1), true}}},
      {"SpecificTimeOncePerDayInItsMinute",
       Make<TStartConditionOnSpecificTime>([](auto& c) { c.SetTimeValue(T(14, 30)); }),
       {{At(2024, 5, 1, 14, 29, 59), false},
        {At(2024, 5, 1, 14, 30, 10), true},
        {At(2024, 5, 1, 14, 30, 40), false},
        {At(2024, 5, 1, 14, 31), false},
        {At(2024, 5, 2, 14, 30, 59), true}}},
      {"SpecificTimeOnceInTheRepeatedHour",
       Make<TStartConditionOnSpecificTime>([](auto& c) { c.SetTimeValue(T(2, 30)); }),
       {{At(2024, 10, 27, 2, 30), true}, {At(2024, 10, 27, 2, 30, 20), false}}},
      {"SpecificTimeAfterTheSkippedHour",
       Make<TStartConditionOnSpecificTime>([](auto& c) { c.SetTimeValue(T(3, 0)); }),
       {{At(2024, 3, 31, 3, 0), true}}},
      {"SpecificDateAllDay",
       Make<TStartConditionOnSpecificDate>([](auto& c) { c.SetDateValue(At(2024, 3, 31, 0, 0)); }),
       {{At(2024, 3, 30, 23, 59), false},
        {At(2024, 3, 31, 0, 0), true},
        {At(2024, 3, 31, 23, 59), true},
        {At(2024, 4, 1, 0, 0), false}}},
      {"DayOfWeekWeekend",
       Make<TStartConditionOnDayOfWeek>([](auto& c) {
         // 27 October 2024 is a Sunday, 28 October a Monday and 2 November a Saturday. The first
         // moment also lies in the repeated hour.
         c.SetWeekDays({TWeekDay::wdSaturday, TWeekDay::wdSunday});
       }),
       {{At(2024, 10, 27, 2, 30), true}, {At(2024, 10, 28, 9, 0), false}, {At(2024, 11, 2, 9, 0), true}}},
      {"DayOfMonth31",
       Make<TStartConditionOnDayOfMonth>([](auto& c) {
         c.GetDays().Add(31);
         // 0 and 32 are no days of a month and must match nothing. They do not slip to a
         // neighbouring day either: 30 April and 1 May stay unmet. Nor does 31 mean the last day
         // of a shorter month.
         c.GetDays().Add(0);
         c.GetDays().Add(32);
       }),
       {{At(2024, 4, 30, 12, 0), false},
        {At(2024, 5, 1, 0, 0), false},
        {At(2024, 5, 31, 0, 0), true},
        {At(2024, 5, 31, 23, 0), true},
        {At(2024, 3, 31, 2, 30), true}}},
      {"ShutDownWhileShuttingDown",
       Make<TStartConditionOnShutDown>([](auto& c) { c.SetSystemRunInfo(&RunInfo()); }),
       {{At(2024, 5, 1, 8, 0), false},
        {At(2024, 5, 1, 8, 1), true, [](TStartCondition&) { RunInfo().SetIsShuttingDown(true); }},
        {At(2024, 5, 1, 8, 2), false,
         [](TStartCondition& c) {
           // With the run reported and the shutdown called off, the condition is not met again.
           SetRan(c);
           RunInfo().SetIsShuttingDown(false);
         }}}},
      {"ShutDownWithoutRunInformation", Make<TStartConditionOnShutDown>([](auto&) {}), {{At(2024, 5, 1, 8, 0), false}}},
      {"NowOnce",
       Make<TStartConditionOnNow>([](auto&) {}),
       {{At(2024, 5, 1, 8, 0), true}, {At(2024, 5, 1, 8, 0), false}}},
      {"StartDateWithoutEnd",
       Make<TStartConditionOnStartDate>([](auto& c) { c.SetStartDate(At(2024, 3, 1, 12, 0)); }),
       {{At(2024, 2, 29, 23, 59), false}, {At(2024, 3, 1, 0, 0), true}, {At(2030, 1, 1, 0, 0), true}}},
      {"StartDateWithEnd",
       Make<TStartConditionOnStartDate>([](auto& c) {
         // Start and end count as whole days: an end of 31 March 00:00 still lets 31 March 23:59
         // be met, and 1 April 00:00 is the first moment outside.
         c.SetStartDate(At(2024, 3, 1, 0, 0));
         c.SetEndDate(At(2024, 3, 31, 0, 0));
         c.SetHasEndDate(true);
       }),
       {{At(2024, 3, 31, 23, 59), true}, {At(2024, 4, 1, 0, 0), false}}},
      {"StartDateDefaultsAlwaysMet", Make<TStartConditionOnStartDate>([](auto&) {}), {{At(1990, 1, 1, 0, 0), true}}},
      {"DelayTwoHours",
       Make<TStartConditionOnDelay>([](auto& c) {
         // The delay counts from the initialisation at 08:00, the last value of this row. Unlike
         // the interval it includes its exact end, 10:00, and it is met only once, so 10:05 is
         // not.
         c.SetDelayValue(2);
         c.SetValueUnit(TDelayUnit::duHour);
       }),
       {{At(2024, 5, 1, 9, 59), false}, {At(2024, 5, 1, 10, 0), true}, {At(2024, 5, 1, 10, 5), false}},
       At(2024, 5, 1, 8, 0)},
      {"DelayAcrossTheStartOfSummerTime",
       Make<TStartConditionOnDelay>([](auto& c) {
         c.SetDelayValue(60);
         c.SetValueUnit(TDelayUnit::duMinute);
       }),
       // an hour after 01:30 the clock shows 03:30
       {{At(2024, 3, 31, 3, 0), false}, {At(2024, 3, 31, 3, 29), false}, {At(2024, 3, 31, 3, 30), true}},
       At(2024, 3, 31, 1, 30)},
      {"DelayAcrossTheEndOfSummerTime",
       Make<TStartConditionOnDelay>([](auto& c) {
         // Summer time ends at 03:00, so an hour after 01:30 is the first 02:30. Were 02:29 taken
         // for the second pass, 1 hour 59 minutes would have gone by and the condition would be
         // met too early.
         c.SetDelayValue(1);
         c.SetValueUnit(TDelayUnit::duHour);
       }),
       {{At(2024, 10, 27, 2, 29), false}, {At(2024, 10, 27, 2, 30), true}},
       At(2024, 10, 27, 1, 30)},
  };
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TSequence.
// Without it a failure would print the bytes of the object.
void PrintTo(const TSequence& ASequence, std::ostream* AOut) {
  *AOut << ASequence.Name;
}

class StartConditionSequence : public ::testing::TestWithParam<TSequence> {};

TEST_P(StartConditionSequence, AnswersEachMoment) {
  TTimeZone LZone(CBerlin);
  const auto& s = GetParam();
  // The clock must stand at InitAt before Init is called, because the delay conditions count from
  // there.
  auto LClock = std::make_shared<TFakeClock>(s.InitAt);
  TClockOverride LOverride(LClock);
  RunInfo().SetIsShuttingDown(false);
  auto c = s.Setup();
  c->Init();
  for (std::size_t i = 0; i < s.Steps.size(); ++i) {
    const auto& LStep = s.Steps[i];
    // Runs while the clock still shows the previous step's moment, or InitAt before the first
    // step.
    if (LStep.Before)
      LStep.Before(*c);
    // Clock and argument move together, so a condition sees the same time whichever of them it
    // reads.
    LClock->Set(LStep.Moment);
    const TDateTime LAnswer = c->CalcNextExecution(LStep.Moment);
    // EXPECT rather than ASSERT, so the remaining steps are still checked after a wrong answer.
    EXPECT_EQ(LAnswer != CNotMet, LStep.Met) << "step " << i << " at " << DateTimeToStr(LStep.Moment);
    if (LAnswer != CNotMet) {
      EXPECT_EQ(LAnswer, LStep.Moment);
    }
  }
}

// The lambda names each test after its row instead of its index, as in
// Kinds/StartConditionSequence.AnswersEachMoment/NowOnce.
INSTANTIATE_TEST_SUITE_P(Kinds, StartConditionSequence, ::testing::ValuesIn(Sequences()),
                         [](const auto& AInfo) { return AInfo.param.Name; });

TEST(LoginCondition, CountsEachNewLogon) {
  // Declared before the condition, and so destroyed after it, since the condition is given only
  // its address.
  TSystemRunInfo LInfo;
  LInfo.SetLoggedOnUserName("alice");
  LInfo.SetIsFirstIteration(false);
  TStartConditionOnLogin c;
  c.SetSystemRunInfo(&LInfo);
  const TDateTime n = At(2024, 5, 1, 8, 0);
  EXPECT_EQ(c.CalcNextExecution(n), CNotMet) << "the user already logged on is no new logon";
  LInfo.SetLoggedOnUserName({});
  LInfo.GetOnUserLogout().Invoke(&LInfo);
  EXPECT_EQ(c.CalcNextExecution(n), CNotMet);
  LInfo.SetLoggedOnUserName("ALICE");
  LInfo.GetOnUserLogin().Invoke(&LInfo);
  EXPECT_EQ(c.CalcNextExecution(n), n);
  EXPECT_EQ(c.CalcNextExecution(n), CNotMet);
  // The name changes from ALICE to bob with no logout or login event in between; the new name
  // alone counts as a logon.
  LInfo.SetLoggedOnUserName("bob");
  EXPECT_EQ(c.CalcNextExecution(n), n);
}

TEST(LoginCondition, LogonBeforeTheAgentStartedCountsInTheFirstPass) {
  TSystemRunInfo LInfo;
  LInfo.SetLoggedOnUserName("alice");
  // The first-iteration flag keeps its default here, unlike in the test above. Together with this
  // flag, a user who is already logged on counts as a new logon.
  LInfo.SetIsLoginReceivedBeforeClientStartUp(true);
  TStartConditionOnLogin c;
  c.SetSystemRunInfo(&LInfo);
  EXPECT_NE(c.CalcNextExecution(At(2024, 5, 1, 8, 0)), CNotMet);
}

TEST(LoginCondition, RunOnceAfterTheRun) {
  TSystemRunInfo LInfo;
  TStartConditionOnLogin c;
  c.SetRunOnce(true);
  c.SetSystemRunInfo(&LInfo);
  SetRan(c);
  LInfo.SetLoggedOnUserName("carol");
  EXPECT_EQ(c.CalcNextExecution(At(2024, 5, 1, 8, 0)), CNotMet);
}

// A flag loaded from storage survives only for run-once conditions, so the expected flag equals
// LRunOnce itself in both rounds.
TEST(RunOnceStorage, AfterLoadClearsTheFlagUnlessRunOnce) {
  for (bool LRunOnce : {false, true}) {
    TStartConditionOnStartUp c;
    c.SetRunOnce(LRunOnce);
    SetRan(c);
    c.GetStorage()->AfterLoad();
    EXPECT_EQ(static_cast<TRunOnceConditionStorage*>(c.GetStorage())->GetIsAlreadyRun(), LRunOnce);
  }
}

TEST(StorageKey, FollowsTheConditionId) {
  TStartConditionOnNow c;
  c.SetID("{A}");
  EXPECT_EQ(c.GetStorage()->GetConditionId(), "{A}");
  TStartConditionOnNow d;
  // The copy has a storage of its own, which must take over the id too. RunOnce is true although
  // no line here sets it.
  d.Assign(c);
  EXPECT_EQ(d.GetStorage()->GetConditionId(), "{A}");
  EXPECT_TRUE(d.GetRunOnce());
}

TEST(WakeUpOffset, AddsTheHoursAndSubtractsTheMinutes) {
  // Hours move the time forward and minutes move it back: 08:00 with 1 and 10 gives 08:50. Results
  // outside the day wrap: 00:05 less 10 minutes is 23:55, and 08:00 with 24 and 5 is 31:55, so
  // 07:55.
  struct TCase {
    int Hours, Minutes;
    TDateTime From, To;
  };
  // only a time outside the day, which could never be met, is brought back into it
  for (const auto& k : std::vector<TCase>{{1, 10, T(8, 0), T(8, 50)},
                                          {1, 0, T(0, 30), T(1, 30)},
                                          {0, 0, T(8, 0), T(8, 0)},
                                          {0, 10, T(0, 5), T(23, 55)},
                                          {2, 0, T(23, 0), T(1, 0)},
                                          {24, 5, T(8, 0), T(7, 55)}}) {
    TStartConditionOnSpecificTime s;
    s.SetTimeValue(k.From);
    s.GetWakeUpConfig().SetWakeUpOffsetHours(k.Hours);
    s.GetWakeUpConfig().SetWakeUpOffsetMinutes(k.Minutes);
    // Clears the mark left by the setters, so that eaNone below proves that applying the offset is
    // no edit.
    s.ResetAction();
    s.ApplyWakeUpOffset();
    EXPECT_TRUE(SameTime(s.GetTimeValue(), k.To)) << DateTimeToStr(s.GetTimeValue());
    EXPECT_EQ(s.GetAction(), TElementAction::eaNone);

    // In a time frame the offset moves only the start; the end stays at 23:59 even when the start
    // wraps.
    TStartConditionOnTimeFrame f;
    f.SetStartTime(k.From);
    f.SetEndTime(T(23, 59));
    f.GetWakeUpConfig().SetWakeUpOffsetHours(k.Hours);
    f.GetWakeUpConfig().SetWakeUpOffsetMinutes(k.Minutes);
    f.ApplyWakeUpOffset();
    EXPECT_TRUE(SameTime(f.GetStartTime(), k.To));
    EXPECT_TRUE(SameTime(f.GetEndTime(), T(23, 59)));
  }
  TStartConditionOnNow n;
  EXPECT_EQ(n.GetWakeUpConfig().GetWakeUpOffsetMinutes(), 0);
  EXPECT_EQ(n.GetAction(), TElementAction::eaNone);
}

TEST(WakeUpConfig, AChangeMarksTheCondition) {
  // The wake-up settings are an object inside the condition, and a change to them has to reach the
  // condition's own action.
  TStartConditionOnSpecificTime s;
  s.GetWakeUpConfig().SetIsWakeUpActive(true);
  EXPECT_EQ(s.GetAction(), TElementAction::eaEdit);
  s.ResetAction();
  s.GetWakeUpConfig().SetWOLPort(9);
  EXPECT_EQ(s.GetAction(), TElementAction::eaEdit) << "also after the condition was reset";
}

TEST(DayOfMonth, AssignCopiesTheDays) {
  TStartConditionOnDayOfMonth a, b;
  a.GetDays().Add(5);
  a.ResetAction();
  b.Assign(a);
  EXPECT_EQ(b.GetDays().Values(), std::vector<std::int32_t>{5});
  EXPECT_EQ(b.GetAction(), TElementAction::eaNone) << "a copy is no edit";
  a.GetDays().Add(6);
  EXPECT_EQ(b.GetDays().Count(), 1u) << "each condition keeps its own list";
  // The copied list must report to b, not to a: this edit marks b, while a keeps its two days.
  b.GetDays().Add(7);
  EXPECT_EQ(b.GetAction(), TElementAction::eaEdit);
  EXPECT_EQ(a.GetDays().Count(), 2u);
}

TEST(ShutDown, AlwaysReEvaluatedBeforeRun) {
  TStartConditionOnShutDown s;
  s.SetReEvaluateConditionBeforeRun(false);
  EXPECT_TRUE(s.GetReEvaluateConditionBeforeRun());
}

TEST(ChangeTrackedSetters, SameValueMarksNothing) {
  TStartConditionOnSpecificTime s;
  s.SetTimeValue(T(14, 30));
  s.ResetAction();
  // A tenth of a millisecond, as a fraction of a day. The setter takes it for the same time and
  // marks nothing.
  s.SetTimeValue(T(14, 30) + 0.1 / 86400000.0);
  EXPECT_EQ(s.GetAction(), TElementAction::eaNone);
  s.SetTimeValue(T(14, 31));
  EXPECT_EQ(s.GetAction(), TElementAction::eaEdit);
  TStartConditionOnStartInterval i;
  i.IntervalStorage().SetLastRun(At(2024, 5, 1, 10, 0));
  // The interval keeps its default of 1, so a unit of days gives the 1440 minutes expected below.
  i.SetIntervalUnit(TStartIntervalStep::ivDay);
  EXPECT_EQ(i.IntervalStorage().GetLastRun(), At(2024, 5, 1, 10, 0)) << "the unit keeps LastRun";
  EXPECT_EQ(i.ConvertIntervalToMinutes(), 1440);
  const auto* LRange =
      TStartConditionOnStartInterval::StaticClassInfo().FindProperty("Interval")->GetAttribute<InRangeAttribute>();
  // ASSERT ends the test here, because the lines below dereference LRange.
  ASSERT_NE(LRange, nullptr);
  TValidationResult LResult;
  EXPECT_FALSE(LRange->IsValid(TTypedValue::Ordinal(0), LResult));
  EXPECT_TRUE(LRange->IsValid(TTypedValue::Ordinal(2147483647), LResult));
}

} // namespace
} // namespace quil
