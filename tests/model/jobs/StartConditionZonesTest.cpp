// Every kind of start condition, evaluated once a minute across the changes of summer time of
// 2024 and 2025: east and west of UTC, with a 30-minute change, and in zones without any. The
// clock stands on an instant, so that it can be in the first or the second of two equal local
// times; what each kind must do is said in instants and in the local times the clock shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/jobs/StartConditionFacade.h"
#include "model/jobs/StartConditions.h"
#include "model/jobs/SystemRunInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

constexpr std::int64_t CMinute = 60000;
constexpr std::int64_t CHour = 60 * CMinute;
constexpr std::int64_t CDay = 24 * CHour;

// Instants are UTC milliseconds since 1899-12-30.
TDateTime LocalOf(std::int64_t AUtc) {
  return UtcToLocal(MSecsToDateTime(AUtc));
}
std::int64_t ReadingOf(std::int64_t AUtc) {
  return DateTimeToMSecs(LocalOf(AUtc));
}
std::int64_t TimeOfDay(std::int64_t AReading) {
  return (AReading % CDay + CDay) % CDay;
}
std::int64_t OffsetAt(std::int64_t AUtc) {
  return ReadingOf(AUtc) - AUtc;
}
std::int64_t Utc(int y, int mo, int d, int h, int mi) {
  return DateTimeToMSecs(EncodeDateTime(y, mo, d, h, mi, 0, 0));
}

// A clock on an instant; its local time follows the process's zone.
class TInstantClock final : public IClock {
public:
  TDateTime Now() const override { return LocalOf(FUtc); }
  TDateTime UtcNow() const override { return MSecsToDateTime(FUtc); }
  std::chrono::steady_clock::time_point SteadyNow() const override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(FUtc));
  }
  void SetUtc(std::int64_t AUtc) { FUtc = AUtc; }

private:
  std::int64_t FUtc = 0;
};

// A change of the zone's offset: the instant, the offsets before and after it.
struct TChange {
  std::int64_t At, Before, After;
  bool Forward() const { return After > Before; }
  // The local times the change skips or repeats: [Low, High) of the clock's face.
  std::int64_t Low() const { return At + std::min(Before, After); }
  std::int64_t High() const { return At + std::max(Before, After); }
  std::int64_t Length() const { return High() - Low(); }
};

// The changes of a year, found minute by minute; a zone without any gets the dates on which
// Europe changes, so that the same sequences run there.
std::vector<TChange> ChangesOf(int AYear) {
  std::vector<TChange> changes;
  const std::int64_t end = Utc(AYear + 1, 1, 1, 0, 0);
  for (std::int64_t u = Utc(AYear, 1, 1, 0, 0); u < end; u += CHour) {
    if (OffsetAt(u) == OffsetAt(u + CHour))
      continue;
    std::int64_t at = u;
    while (OffsetAt(at) == OffsetAt(u))
      at += CMinute;
    changes.push_back({at, OffsetAt(u), OffsetAt(at)});
  }
  if (changes.empty()) {
    const std::int64_t o = OffsetAt(end);
    const int spring = AYear == 2024 ? 31 : 30;
    const int autumn = AYear == 2024 ? 27 : 26;
    changes = {{Utc(AYear, 3, spring, 1, 0), o, o}, {Utc(AYear, 10, autumn, 1, 0), o, o}};
  }
  return changes;
}

class TZoneSweep : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    RunInfo.SetIsFirstIteration(true);
    RunInfo.SetLoggedOnUserName("alice");
    // so that the user logged on counts as a logon
    RunInfo.SetIsLoginReceivedBeforeClientStartUp(true);
  }

  // The instants from AFrom to ATo (both included) at which the condition is met, one
  // evaluation a minute with the clock at each. With AJobRuns the job runs when it is due.
  std::vector<std::int64_t> Sweep(TStartCondition& ACondition, std::int64_t AFrom, std::int64_t ATo,
                                  bool AJobRuns = false) {
    std::vector<std::int64_t> met;
    for (std::int64_t u = AFrom; u <= ATo; u += CMinute) {
      Clock->SetUtc(u);
      const TDateTime local = LocalOf(u);
      const TDateTime answer = ACondition.CalcNextExecution(local);
      if (answer == CNotMet)
        continue;
      EXPECT_EQ(answer, local);
      met.push_back(u);
      if (AJobRuns)
        if (auto* once = dynamic_cast<TRunOnceConditionStorage*>(ACondition.GetStorage()))
          once->SetIsAlreadyRun(true);
    }
    return met;
  }

  // The first instant of the local day on which AUtc lies, and of the next.
  std::pair<std::int64_t, std::int64_t> DayAround(std::int64_t AUtc) {
    std::int64_t from = AUtc - 2 * CDay;
    const std::int64_t day = ReadingOf(AUtc) - TimeOfDay(ReadingOf(AUtc));
    while (ReadingOf(from) < day)
      from += CMinute;
    std::int64_t to = from;
    while (ReadingOf(to) < day + CDay)
      to += CMinute;
    return {from, to - CMinute};
  }

  test::TimeZoneOverride Zone{GetParam()};
  std::shared_ptr<TInstantClock> Clock = std::make_shared<TInstantClock>();
  TClockOverride UseClock{Clock};
  TSystemRunInfo RunInfo;
};

std::string Describe(const TChange& AChange) {
  return DateTimeToStr(LocalOf(AChange.At)) + (AChange.Forward() ? " forward " : " back ") +
         std::to_string((AChange.After - AChange.Before) / CMinute) + " min";
}

// An interval is met after each stretch of its length in elapsed time, from a last run before,
// in or after the change; also when that last run was read from a file without its instant.
TEST_P(TZoneSweep, IntervalsCountElapsedTime) {
  for (const int year : {2024, 2025})
    for (const TChange& c : ChangesOf(year))
      for (const std::int64_t minutes : {60, 15})
        for (const std::int64_t last : {c.At - 2 * CHour, c.At - 29 * CMinute, c.At + 31 * CMinute})
          for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(Describe(c) + ", every " + std::to_string(minutes) + " min, last run " +
                         DateTimeToStr(LocalOf(last)) + (fromFile ? " read from a file" : ""));
            TStartConditionOnStartInterval i;
            i.SetIntervalUnit(TStartIntervalStep::ivMinute);
            i.SetInterval(static_cast<std::int32_t>(minutes));
            Clock->SetUtc(last + CMinute);
            if (fromFile) {
              i.IntervalStorage().SetLastRun(LocalOf(last));
              i.IntervalStorage().AfterLoad();
            } else {
              i.IntervalStorage().SetLastRunAt(LocalOf(last), last);
            }
            std::vector<std::int64_t> expected;
            for (std::int64_t at = last + minutes * CMinute + CMinute; at <= last + 5 * CHour;
                 at += minutes * CMinute + CMinute)
              expected.push_back(at);
            EXPECT_EQ(Sweep(i, last + CMinute, last + 5 * CHour), expected);
          }
}

// A delay begun before, in or after the change is met once, when its length has elapsed.
TEST_P(TZoneSweep, DelaysCountElapsedTime) {
  for (const int year : {2024, 2025})
    for (const TChange& c : ChangesOf(year))
      for (const std::int64_t minutes : {30, 120})
        for (const std::int64_t init : {c.At - 29 * CMinute, c.At - 29 * CMinute + c.Length(), c.At + CMinute}) {
          SCOPED_TRACE(Describe(c) + ", " + std::to_string(minutes) + " min from " + DateTimeToStr(LocalOf(init)));
          TStartConditionOnDelay d;
          d.SetDelayValue(static_cast<std::int32_t>(minutes));
          Clock->SetUtc(init);
          d.Init();
          EXPECT_TRUE(SameDateTime(d.GetWaitTill(), LocalOf(init + minutes * CMinute)));
          EXPECT_EQ(Sweep(d, init, init + minutes * CMinute + 3 * CHour),
                    std::vector<std::int64_t>{init + minutes * CMinute});
        }
}

// The first instant of the day whose local time lies in [AFrom, ATo]; a span that the day
// skips comes the gap later.
std::int64_t FirstShowing(const std::pair<std::int64_t, std::int64_t>& ADay, std::int64_t AFrom, std::int64_t ATo,
                          const TChange& AChange) {
  for (int shifted = 0; shifted < 2; ++shifted) {
    const std::int64_t gap = shifted ? AChange.Length() : 0;
    for (std::int64_t u = ADay.first; u <= ADay.second; u += CMinute)
      if (const std::int64_t t = TimeOfDay(ReadingOf(u)); AFrom + gap <= t && t <= ATo + gap)
        return u;
  }
  return -1;
}

// A specific time is met once on the day of the change: in the repeated hour at its first
// occurrence, in the skipped hour the gap later.
TEST_P(TZoneSweep, SpecificTimesOnceOnTheDay) {
  for (const int year : {2024, 2025})
    for (const TChange& c : ChangesOf(year)) {
      const auto day = DayAround(c.At);
      for (const std::int64_t time : {TimeOfDay(c.Low()) - 29 * CMinute, TimeOfDay(c.High()) - 29 * CMinute,
                                      TimeOfDay(c.Low()) + 15 * CMinute, TimeOfDay(c.High()) + 3 * CHour}) {
        SCOPED_TRACE(Describe(c) + ", at " + DateTimeToStr(MSecsToDateTime(time)));
        TStartConditionOnSpecificTime s;
        s.SetTimeValue(MSecsToDateTime(time));
        EXPECT_EQ(Sweep(s, day.first, day.second),
                  std::vector<std::int64_t>{FirstShowing(day, time, time + CMinute - 1, c)});
      }
    }
}

// A time frame is met once on the day of the change when the job runs, at the first minute the
// clock shows inside it; one that the skipped hour swallowed is met when the gap ends. Without a
// run it is met throughout the frame as the clock measures it.
TEST_P(TZoneSweep, TimeFramesOnceOnTheDay) {
  for (const int year : {2024, 2025})
    for (const TChange& c : ChangesOf(year)) {
      const auto day = DayAround(c.At);
      const std::int64_t low = TimeOfDay(c.Low());
      const std::int64_t high = TimeOfDay(c.High());
      struct TFrame {
        std::int64_t From, To;
      };
      for (const TFrame f : {TFrame{low - CHour, high + CHour}, TFrame{low, high},
                             TFrame{low + 10 * CMinute, low + 20 * CMinute}, TFrame{low + c.Length() / 2, high}}) {
        SCOPED_TRACE(Describe(c) + ", frame " + DateTimeToStr(MSecsToDateTime(f.From)) + " to " +
                     DateTimeToStr(MSecsToDateTime(f.To)));
        TStartConditionOnTimeFrame once;
        once.SetStartTime(MSecsToDateTime(f.From));
        once.SetEndTime(MSecsToDateTime(f.To));
        const auto met = Sweep(once, day.first, day.second, true);
        std::int64_t first = FirstShowing(day, f.From, f.To, c);
        if (first < 0)
          first = c.At; // swallowed: the gap's end
        EXPECT_EQ(met, std::vector<std::int64_t>{first});
      }
      TStartConditionOnTimeFrame wide;
      wide.SetStartTime(MSecsToDateTime(low - CHour));
      wide.SetEndTime(MSecsToDateTime(high + CHour));
      const std::int64_t named = high - low + 2 * CHour;
      EXPECT_EQ(static_cast<std::int64_t>(Sweep(wide, day.first, day.second).size()),
                (named - (c.After - c.Before)) / CMinute + 1)
          << Describe(c);
    }
}

// The kinds of whole days are met at every evaluation whose local date matches, the repeated
// hour included.
TEST_P(TZoneSweep, WholeDaysFollowTheLocalDate) {
  for (const int year : {2024, 2025})
    for (const TChange& c : ChangesOf(year)) {
      SCOPED_TRACE(Describe(c));
      const TDateTime date = DateOf(LocalOf(c.At));
      std::vector<std::unique_ptr<TStartCondition>> kinds;
      auto specific = std::make_unique<TStartConditionOnSpecificDate>();
      specific->SetDateValue(date);
      kinds.push_back(std::move(specific));
      auto weekday = std::make_unique<TStartConditionOnDayOfWeek>();
      weekday->SetWeekDays({static_cast<TWeekDay>(DayOfTheWeek(date))});
      kinds.push_back(std::move(weekday));
      auto monthDay = std::make_unique<TStartConditionOnDayOfMonth>();
      monthDay->GetDays().Add(DayOf(date));
      kinds.push_back(std::move(monthDay));
      auto range = std::make_unique<TStartConditionOnStartDate>();
      range->SetStartDate(date);
      range->SetEndDate(date);
      range->SetHasEndDate(true);
      kinds.push_back(std::move(range));
      const auto day = DayAround(c.At);
      std::vector<std::int64_t> expected;
      for (std::int64_t u = day.first; u <= day.second; u += CMinute)
        expected.push_back(u);
      for (auto& k : kinds)
        EXPECT_EQ(Sweep(*k, day.first - 2 * CHour, day.second + 2 * CHour), expected) << k->ClassName();
    }
}

// The kinds of events are met once, at the first evaluation, also when it falls into the change.
TEST_P(TZoneSweep, EventsOnceAcrossTheChange) {
  for (const int year : {2024, 2025})
    for (const TChange& c : ChangesOf(year)) {
      SCOPED_TRACE(Describe(c));
      RunInfo.SetIsShuttingDown(true);
      std::vector<std::unique_ptr<TStartCondition>> kinds;
      kinds.push_back(std::make_unique<TStartConditionOnStartUp>());
      kinds.push_back(std::make_unique<TStartConditionOnNow>());
      kinds.push_back(std::make_unique<TStartConditionOnLogin>());
      kinds.push_back(std::make_unique<TStartConditionOnShutDown>());
      for (auto& k : kinds) {
        k->SetSystemRunInfo(&RunInfo);
        const std::int64_t from = c.At - 10 * CMinute;
        EXPECT_EQ(Sweep(*k, from, c.At + 2 * CHour, true), std::vector<std::int64_t>{from}) << k->ClassName();
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, TZoneSweep,
                         ::testing::Values("Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata",
                                           "UTC"),
                         [](const auto& AInfo) {
                           std::string name = AInfo.param;
                           for (char& ch : name)
                             if (ch == '/')
                               ch = '_';
                           return name;
                         });

// The nights summer time began and ended in Berlin in 2024, minute by minute, as an
// administrator would read them.
class TBerlinNights : public ::testing::Test {
protected:
  std::vector<std::string> Sweep(TStartConditionFacade& AFacade, std::int64_t AFrom, std::int64_t ATo) {
    std::vector<std::string> met;
    for (std::int64_t u = AFrom; u <= ATo; u += CMinute) {
      Clock->SetUtc(u);
      if (AFacade.CalcNextExecution(LocalOf(u)) != CNotMet)
        met.push_back(Label(u));
    }
    return met;
  }
  // The local time with its offset, as the clock of a Berlin computer shows it.
  static std::string Label(std::int64_t AUtc) {
    return FormatDateTime("hh:nn", LocalOf(AUtc)) + (OffsetAt(AUtc) == 2 * CHour ? " CEST" : " CET");
  }
  template <class C>
  C& Add(TStartConditionFacade& AFacade) {
    auto c = std::make_unique<C>();
    auto& ref = *c;
    AFacade.GetConditions().Add(std::move(c));
    return ref;
  }

  test::TimeZoneOverride Zone{"Europe/Berlin"};
  std::shared_ptr<TInstantClock> Clock = std::make_shared<TInstantClock>();
  TClockOverride UseClock{Clock};
};

TEST_F(TBerlinNights, HourlyIntervalOnceInTheFirstTwoOClockHourThenAnHourLater) {
  TStartConditionFacade f;
  auto& i = Add<TStartConditionOnStartInterval>(f);
  // 01:31 CEST
  i.IntervalStorage().SetLastRunAt(EncodeDateTime(2024, 10, 27, 1, 31, 0, 0), Utc(2024, 10, 26, 23, 31));
  EXPECT_EQ(Sweep(f, Utc(2024, 10, 26, 23, 32), Utc(2024, 10, 27, 3, 0)),
            (std::vector<std::string>{"02:32 CEST", "02:33 CET", "03:34 CET"}));
}

TEST_F(TBerlinNights, ALastRunReadFromAFileIsItsLatestPastOccurrence) {
  TStartConditionFacade f;
  auto& i = Add<TStartConditionOnStartInterval>(f);
  // loaded at 04:00 CET: 02:40 may have been either; the later never runs early
  Clock->SetUtc(Utc(2024, 10, 27, 3, 0));
  i.IntervalStorage().SetLastRun(EncodeDateTime(2024, 10, 27, 2, 40, 0, 0));
  i.IntervalStorage().AfterLoad();
  EXPECT_EQ(i.IntervalStorage().GetLastRunUtc(), Utc(2024, 10, 27, 1, 40));
  // loaded at 02:50 CEST the second 02:40 has not come yet
  TStartConditionOnStartInterval j;
  Clock->SetUtc(Utc(2024, 10, 27, 0, 50));
  j.IntervalStorage().SetLastRun(EncodeDateTime(2024, 10, 27, 2, 40, 0, 0));
  j.IntervalStorage().AfterLoad();
  EXPECT_EQ(j.IntervalStorage().GetLastRunUtc(), Utc(2024, 10, 27, 0, 40));
  // a copy carries the instant
  TStartConditionOnStartIntervalStorage copy;
  copy.Assign(j.IntervalStorage());
  Clock->SetUtc(Utc(2024, 10, 27, 3, 0));
  EXPECT_EQ(copy.GetLastRunUtc(), Utc(2024, 10, 27, 0, 40));
  // a time the spring night skipped, written under another zone, comes the gap later
  TStartConditionFacade f2;
  auto& k = Add<TStartConditionOnStartInterval>(f2);
  Clock->SetUtc(Utc(2024, 3, 31, 6, 0));
  k.IntervalStorage().SetLastRun(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0));
  k.IntervalStorage().AfterLoad();
  EXPECT_EQ(Label(k.IntervalStorage().GetLastRunUtc()), "03:30 CEST");
  EXPECT_EQ(Sweep(f2, Utc(2024, 3, 31, 1, 31), Utc(2024, 3, 31, 2, 45)), std::vector<std::string>{"04:31 CEST"});
}

TEST_F(TBerlinNights, DelayFromEitherTwentyToThree) {
  for (const auto& [init, expected] :
       {std::pair{Utc(2024, 10, 27, 0, 40), "02:10 CET"}, std::pair{Utc(2024, 10, 27, 1, 40), "03:10 CET"}}) {
    TStartConditionFacade f;
    Clock->SetUtc(init);
    Add<TStartConditionOnDelay>(f).SetDelayValue(30);
    f.Init();
    EXPECT_EQ(Sweep(f, init, init + 3 * CHour), std::vector<std::string>{expected}) << Label(init);
  }
}

TEST_F(TBerlinNights, SpecificTimesInTheRepeatedAndTheSkippedHour) {
  TStartConditionFacade f;
  Add<TStartConditionOnSpecificTime>(f).SetTimeValue(EncodeTime(2, 30, 0, 0));
  EXPECT_EQ(Sweep(f, Utc(2024, 10, 26, 22, 0), Utc(2024, 10, 27, 22, 59)), std::vector<std::string>{"02:30 CEST"});
  EXPECT_EQ(Sweep(f, Utc(2024, 3, 30, 23, 0), Utc(2024, 3, 31, 21, 59)), std::vector<std::string>{"03:30 CEST"});
}

} // namespace
} // namespace quil
