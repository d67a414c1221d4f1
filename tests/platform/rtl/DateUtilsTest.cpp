/*
 * Checks the date arithmetic on TDateTime, a count of days whose fraction is the time of day, then
 * the conversions between local time, UTC and Unix time, and last the replaceable clock behind
 * Now. Most tests run a table of cases with the expected values written out. Zone tests set the
 * time zone through an override object, clock tests install a fake clock the same way, and both
 * last as long as the object lives.
 */
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// One moment in both forms: the calendar fields and the day number they must encode to and decode
// from.
struct DateCase {
  int Y, M, D, H, N, S, Z;
  TDateTime Value;
};

// Values checked against the calendar: day 0 is 1899-12-30, and a negative value carries its
// time as a positive fraction.
const DateCase DateCases[] = {
    {1899, 12, 30, 0, 0, 0, 0, 0.0},
    {1899, 12, 30, 6, 0, 0, 0, 0.25},
    {1899, 12, 29, 6, 0, 0, 0, -1.25},
    {1899, 12, 28, 18, 0, 0, 0, -2.75},
    {1900, 1, 1, 0, 0, 0, 0, 2.0},
    {1900, 3, 1, 0, 0, 0, 0, 61.0}, // 1900 is no leap year
    {1970, 1, 1, 0, 0, 0, 0, 25569.0},
    {2000, 2, 29, 12, 0, 0, 0, 36585.5}, // 2000 is one
    {2024, 2, 29, 0, 0, 0, 0, 45351.0},
    {2024, 5, 17, 13, 45, 7, 123, 45429.0 + (13 * 3600 + 45 * 60 + 7.123) / 86400.0},
    {1, 1, 1, 0, 0, 0, 0, -693593.0},
    {100, 1, 1, 0, 0, 0, 0, MinDateTime},
    {9999, 12, 31, 23, 59, 59, 999, 2958465.0 + 86399.999 / 86400.0},
    {1800, 3, 1, 0, 0, 0, 0, -36463.0},
};

} // namespace

TEST(DateUtils, EncodeAndDecodeRoundTrip) {
  for (const auto& c : DateCases) {
    SCOPED_TRACE(fmt::format("{}-{}-{} {}:{}:{}.{}", c.Y, c.M, c.D, c.H, c.N, c.S, c.Z));
    const TDateTime v = EncodeDateTime(c.Y, c.M, c.D, c.H, c.N, c.S, c.Z);
    // The tolerance of 1e-9 days is about 0.09 ms, well below the millisecond that the type has to
    // resolve.
    EXPECT_NEAR(v, c.Value, 1e-9);
    int y, m, d, h, n, s, z;
    // Decodes the value from the table and not the one just encoded, so an error that both
    // directions share cannot cancel itself out.
    DecodeDateTime(c.Value, y, m, d, h, n, s, z);
    EXPECT_EQ((std::array{y, m, d, h, n, s, z}), (std::array{c.Y, c.M, c.D, c.H, c.N, c.S, c.Z}));
  }
}

TEST(DateUtils, InvalidDatesAndTimesRaise) {
  const int badDates[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 0, 1},
                             {2024, 13, 1}, {0, 1, 1},     {10000, 1, 1}, {2024, 1, 0}};
  for (const auto& d : badDates) {
    // The 7 is a marker: a failed try must leave the caller's variable as it was.
    TDateTime v = 7;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], v)) << d[0] << "-" << d[1] << "-" << d[2];
    EXPECT_EQ(v, 7);
    EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), EConvertError);
  }
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
  try {
    // The combined function puts the rejected values into its message, padded to full width, while
    // encoding a date alone gives a fixed text.
    EncodeDateTime(2023, 2, 29, 10, 0, 0, 0);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'2023-02-29 10:00:00.000' is not a valid date and time");
  }
  try {
    EncodeDate(2023, 2, 29);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
}

TEST(DateUtils, NoDateAndGarbageDecodeToZeroDate) {
  // Day -693593 is 0001-01-01, the earliest in the table above, so -693594 is the first value
  // below the range. Not-a-number, infinity and 1e300 fit no integer and have to be caught before
  // a conversion to one.
  for (const TDateTime v : {NoDateTime, -693594.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e300}) {
    // Starting at 1 shows that the zeros are really written on failure and not just left over.
    int y = 1, m = 1, d = 1;
    EXPECT_FALSE(DecodeDate(v, y, m, d)) << v;
    EXPECT_EQ((std::array{y, m, d}), (std::array{0, 0, 0})) << v;
  }
}

TEST(DateUtils, DecodingRoundsToTheMillisecondAndCarriesIntoTheNextDay) {
  int y, m, d, h, n, s, z;
  // The fraction is less than a microsecond short of midnight. Rounded to milliseconds it is a
  // full day, and the carry has to run through day, month and year.
  DecodeDateTime(EncodeDate(2024, 12, 31) + 0.99999999999, y, m, d, h, n, s, z);
  EXPECT_EQ((std::array{y, m, d, h, n, s, z}), (std::array{2025, 1, 1, 0, 0, 0, 0}));
  EXPECT_TRUE(SameDate(EncodeDate(2024, 12, 31) + 0.99999999999, EncodeDate(2025, 1, 1)));
}

TEST(DateUtils, WeekdaysCountFromMondayAndFromSunday) {
  // 2024-05-13 is a Monday.
  for (int i = 0; i < 7; ++i) {
    const TDateTime v = EncodeDate(2024, 5, 13 + i) + 0.75;
    EXPECT_EQ(DayOfTheWeek(v), i + 1);
    // This numbering starts with Sunday as 1: for Monday i is 0 and the result 2, for Sunday i is
    // 6 and 7 % 7 + 1 gives 1.
    EXPECT_EQ(DayOfWeek(v), (i + 1) % 7 + 1);
  }
  EXPECT_EQ(DayOfTheWeek(0.0), 6);   // 1899-12-30, a Saturday
  // The day of a negative value is its whole part cut towards zero: -1.25 lies in day -1. Rounding
  // down would give -2, a Thursday.
  EXPECT_EQ(DayOfTheWeek(-1.25), 5); // the Friday before
  EXPECT_EQ(DayOfWeek(-1.25), 6);
}

// Plain addition fails across day 0, because the fraction of a negative value still counts
// forwards. -1.25 plus 2 would be 0.75, which is 18:00; read as -1 + 0.25 = -0.75 it becomes 1.25,
// the expected 06:00. In the same way 0.25 less 12 hours is -0.25 on the time line, which is day
// -1 at 0.75 and is written -1.75.
TEST(DateUtils, IncrementsMoveAlongTheCalendarAlsoBeforeDayZero) {
  struct Case {
    TDateTime From;
    // A plain function pointer, so one loop can run the increments of all units; they share this
    // signature.
    TDateTime (*Inc)(TDateTime, std::int64_t);
    std::int64_t By;
    TDateTime Expected;
  };
  const Case cases[] = {
      {-1.25, IncDay, 1, 0.25},     // 1899-12-29 06:00 -> 12-30 06:00
      {-0.25 - 1, IncDay, 2, 1.25}, // 12-29 06:00 -> 12-31 06:00
      {0.25, IncDay, -1, -1.25},
      {0.25, IncHour, -12, -1.75}, // 12-30 06:00 -> 12-29 18:00
      {-1.5, IncHour, 12, 0.0},
      {EncodeDate(2024, 2, 28), IncDay, 1, EncodeDate(2024, 2, 29)},
      {EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), IncMilliSecond, 1, EncodeDate(2025, 1, 1)},
      {EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), IncSecond, -1, EncodeDateTime(2023, 12, 31, 23, 59, 59, 0)},
      {EncodeDateTime(2024, 1, 1, 10, 0, 0, 0), IncMinute, 90, EncodeDateTime(2024, 1, 1, 11, 30, 0, 0)},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(SameDateTime(c.Inc(c.From, c.By), c.Expected))
        << c.From << " by " << c.By << " gave " << c.Inc(c.From, c.By) << ", expected " << c.Expected;
}

TEST(DateUtils, DateOfTimeOfAndSpans) {
  EXPECT_EQ(DateOf(-1.25), -1.0);
  EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
  EXPECT_EQ(DateOf(45429.75), 45429.0);
  // Only the times are compared: both are 06:00, though one value is negative.
  EXPECT_TRUE(SameTime(-1.25, 7.25));
  // Day -1 against day 0: the value -0.25 still belongs to 1899-12-30 and means the same as 0.25.
  EXPECT_FALSE(SameDate(-1.25, -0.25));
  const TDateTime a = EncodeDateTime(2024, 5, 17, 10, 0, 0, 0);
  const TDateTime b = EncodeDateTime(2024, 5, 17, 10, 1, 59, 999);
  // The span is 1 minute 59.999 seconds, and the functions count whole units that have passed: 1
  // minute and 119 seconds. The order of the arguments does not matter.
  EXPECT_EQ(MinutesBetween(a, b), 1);
  EXPECT_EQ(MinutesBetween(b, a), 1);
  EXPECT_EQ(SecondsBetween(a, b), 119);
  EXPECT_EQ(DaysBetween(IncDay(a, 3), a), 3);
  // From 06:00 on one day to 06:00 on the next is 1440 minutes. Subtracting the raw numbers would
  // give 1.5 days, or 2160 minutes.
  EXPECT_EQ(MinutesBetween(-1.25, 0.25), 24 * 60);
}

// Sets the Central European zone for the length of each test, so the results do not depend on the
// machine's own zone.
class DateUtilsZone : public ::testing::Test {
  quil::test::TimeZoneOverride FZone{quil::test::CentralEuropeTZ};
};

// Winter time is one hour ahead of UTC and summer time two, so 12:00 UTC becomes 13:00 in January
// and 14:00 in July; the milliseconds must survive.
TEST_F(DateUtilsZone, LocalAndUtcFollowTheTimeZoneWithSummerTime) {
  const TDateTime winterUtc = EncodeDateTime(2024, 1, 15, 12, 0, 0, 250);
  const TDateTime summerUtc = EncodeDateTime(2024, 7, 15, 12, 0, 0, 0);
  EXPECT_TRUE(SameDateTime(UtcToLocal(winterUtc), EncodeDateTime(2024, 1, 15, 13, 0, 0, 250)));
  EXPECT_TRUE(SameDateTime(UtcToLocal(summerUtc), EncodeDateTime(2024, 7, 15, 14, 0, 0, 0)));
  EXPECT_TRUE(SameDateTime(LocalToUtc(EncodeDateTime(2024, 7, 15, 14, 0, 0, 0)), summerUtc));

  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 2)), 86400);
  // The flag false says that the value is local time: 01:00 in winter time is midnight UTC, so
  // Unix time 0. Without the flag the value counts as UTC.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1970, 1, 1, 1, 0, 0, 0), false), 0);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59, 0)), -1);
  EXPECT_TRUE(SameDateTime(UnixToDateTime(1715953507), EncodeDateTime(2024, 5, 17, 13, 45, 7, 0)));
  EXPECT_TRUE(SameDateTime(UnixToDateTime(1715953507, false), EncodeDateTime(2024, 5, 17, 15, 45, 7, 0)));

  // 15:45:07.123 local summer time is 13:45:07.123 UTC, and the time point must carry the
  // milliseconds as well.
  const auto tp = DateTimeToTimePoint(EncodeDateTime(2024, 5, 17, 15, 45, 7, 123), false);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count(), 1715953507123);
  EXPECT_TRUE(SameDateTime(TimePointToDateTime(tp, true), EncodeDateTime(2024, 5, 17, 13, 45, 7, 123)));
}

namespace {

TDateTime At(int y, int mo, int d, int h, int mi) {
  return EncodeDateTime(y, mo, d, h, mi, 0, 0);
}

// Local times around the changes of 2024 and 2025, east and west of UTC, with a 30-minute
// change, and in zones without any: the instant of each, and how often it occurs.
struct ZoneCase {
  const char* Zone;
  TDateTime Local;
  // For an hour that occurs twice this is the first occurrence. For a skipped one it is the local
  // time less the offset valid before the change: 02:30 in Berlin on 2024-03-31, less one hour, is
  // 01:30 UTC.
  TDateTime Utc;
  // 0 for a time skipped in spring, 2 for one repeated in autumn, otherwise 1.
  int Occurrences;
};

// Lord Howe moves its clocks by half an hour only, so code that assumes a full hour fails there:
// 02:15 on 2024-10-06 less 10:30 is 15:45 UTC on the day before.
const ZoneCase ZoneCases[] = {
    {"Europe/Berlin", At(2024, 10, 27, 2, 31), At(2024, 10, 27, 0, 31), 2},
    {"Europe/Berlin", At(2024, 10, 27, 1, 31), At(2024, 10, 26, 23, 31), 1},
    {"Europe/Berlin", At(2024, 10, 27, 4, 31), At(2024, 10, 27, 3, 31), 1},
    {"Europe/Berlin", At(2024, 3, 31, 2, 30), At(2024, 3, 31, 1, 30), 0},
    {"Europe/Berlin", At(2024, 3, 31, 3, 0), At(2024, 3, 31, 1, 0), 1},
    {"Europe/Berlin", At(2025, 10, 26, 2, 15), At(2025, 10, 26, 0, 15), 2},
    {"Europe/Berlin", At(2025, 3, 30, 2, 15), At(2025, 3, 30, 1, 15), 0},
    {"America/New_York", At(2024, 11, 3, 1, 30), At(2024, 11, 3, 5, 30), 2},
    {"America/New_York", At(2024, 3, 10, 2, 30), At(2024, 3, 10, 7, 30), 0},
    {"America/New_York", At(2025, 11, 2, 1, 59), At(2025, 11, 2, 5, 59), 2},
    {"America/New_York", At(2025, 3, 9, 2, 0), At(2025, 3, 9, 7, 0), 0},
    {"Australia/Lord_Howe", At(2024, 4, 7, 1, 45), At(2024, 4, 6, 14, 45), 2},
    {"Australia/Lord_Howe", At(2024, 10, 6, 2, 15), At(2024, 10, 5, 15, 45), 0},
    {"Australia/Lord_Howe", At(2025, 4, 6, 1, 30), At(2025, 4, 5, 14, 30), 2},
    {"Australia/Lord_Howe", At(2025, 10, 5, 2, 29), At(2025, 10, 4, 15, 59), 0},
    {"Asia/Kolkata", At(2024, 10, 27, 2, 31), At(2024, 10, 26, 21, 1), 1},
    {"UTC", At(2025, 3, 30, 2, 15), At(2025, 3, 30, 2, 15), 1},
};

} // namespace

TEST(LocalTime, OneAnswerWhateverWasConvertedBefore) {
  // each case alone, then after all the others in both orders
  for (const auto& k : ZoneCases) {
    test::TimeZoneOverride zone(k.Zone);
    SCOPED_TRACE(std::string(k.Zone) + " " + DateTimeToStr(k.Local));
    EXPECT_TRUE(SameDateTime(LocalToUtc(k.Local), k.Utc)) << DateTimeToStr(LocalToUtc(k.Local));
    // A C library may remember the offset of its last conversion and use it for an ambiguous time.
    // Converting the other cases in between, forwards and then backwards, would bring such a
    // dependence to light.
    for (const auto& other : ZoneCases)
      LocalToUtc(other.Local);
    EXPECT_TRUE(SameDateTime(LocalToUtc(k.Local), k.Utc));
    for (auto i = std::size(ZoneCases); i-- > 0;)
      LocalToUtc(ZoneCases[i].Local);
    EXPECT_TRUE(SameDateTime(LocalToUtc(k.Local), k.Utc));
    // the conversions of the run time go through it
    EXPECT_EQ(DateTimeToUnix(k.Local, false), DateTimeToUnix(k.Utc));
    EXPECT_EQ(DateTimeToTimePoint(k.Local, false), DateTimeToTimePoint(k.Utc, true));

    // A local time has at most two occurrences here, filled in from the earliest. For a skipped
    // time the count is 0 and the loop below checks nothing.
    TDateTime occurrences[2];
    ASSERT_EQ(LocalTimeOccurrences(k.Local, occurrences), k.Occurrences);
    for (int i = 0; i < k.Occurrences; ++i)
      EXPECT_TRUE(SameDateTime(UtcToLocal(occurrences[i]), k.Local));
    if (k.Occurrences == 2) {
      EXPECT_TRUE(SameDateTime(occurrences[0], k.Utc)) << "the first occurrence is summer time";
      EXPECT_GT(occurrences[1], occurrences[0]);
      // The second argument is a known instant close by, and the nearer occurrence wins: one
      // minute after the second picks the second, one day before the first picks the first.
      EXPECT_TRUE(SameDateTime(LocalToUtcNear(k.Local, occurrences[1] + 1.0 / 1440), occurrences[1]));
      EXPECT_TRUE(SameDateTime(LocalToUtcNear(k.Local, occurrences[0] - 1.0), occurrences[0]));
    } else {
      // With at most one occurrence there is nothing to choose, so a hint that is a whole day off
      // must not change the result.
      EXPECT_TRUE(SameDateTime(LocalToUtcNear(k.Local, k.Utc + 1.0), k.Utc));
    }
  }
}

TEST(LocalTime, TheSkippedHourMovesForwardByTheGap) {
  test::TimeZoneOverride zone("Europe/Berlin");
  // 02:30 does not exist on this day. Read with the winter offset it is 01:30 UTC, and back in
  // local time, now summer time, that is 03:30.
  EXPECT_TRUE(SameDateTime(UtcToLocal(LocalToUtc(At(2024, 3, 31, 2, 30))), At(2024, 3, 31, 3, 30)));
  EXPECT_TRUE(SameDateTime(UtcToLocal(LocalToUtc(At(2024, 3, 31, 2, 0))), At(2024, 3, 31, 3, 0)));
  test::TimeZoneOverride howe("Australia/Lord_Howe");
  // The gap is 30 minutes here, so 02:10 becomes 02:40 and not 03:10.
  EXPECT_TRUE(SameDateTime(UtcToLocal(LocalToUtc(At(2024, 10, 6, 2, 10))), At(2024, 10, 6, 2, 40)));
}

TEST(Clock, FakeClockDrivesNowAndSteadyTime) {
  auto fake = std::make_shared<TFakeClock>(EncodeDateTime(2024, 3, 30, 23, 59, 0, 0));
  // The fake clock is set in local time, and UTC follows from the offset: 23:59 less 60 minutes is
  // 22:59.
  fake->SetUtcOffset(std::chrono::minutes(60));
  TClockOverride use(fake);
  EXPECT_TRUE(SameDateTime(Now(), EncodeDateTime(2024, 3, 30, 23, 59, 0, 0)));
  EXPECT_TRUE(SameDateTime(UtcNow(), EncodeDateTime(2024, 3, 30, 22, 59, 0, 0)));
  const auto steady = SteadyNow();

  fake->Advance(90s);
  // 90 seconds after 23:59:00 is 00:00:30 of the next day, so date and time have to change
  // together.
  EXPECT_TRUE(SameDateTime(Now(), EncodeDateTime(2024, 3, 31, 0, 0, 30, 0)));
  EXPECT_EQ(Date(), EncodeDate(2024, 3, 31));
  EXPECT_DOUBLE_EQ(Time(), EncodeTime(0, 0, 30, 0));
  EXPECT_EQ(SteadyNow() - steady, 90s);

  // Setting the wall clock back does not move the steady clock.
  fake->Set(EncodeDate(2020, 1, 1));
  EXPECT_EQ(Now(), EncodeDate(2020, 1, 1));
  EXPECT_EQ(SteadyNow() - steady, 90s);
}

TEST(Clock, OverrideRestoresTheSystemClock) {
  const auto system = GetClock();
  {
    TClockOverride use(std::make_shared<TFakeClock>(EncodeDate(2001, 1, 1)));
    EXPECT_EQ(YearOf(Now()), 2001);
  }
  // Compares the clock objects themselves: the end of the scope must bring back the very one that
  // was installed before.
  EXPECT_EQ(GetClock(), system);
  // The system clock agrees with the C library's idea of today.
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  const TDateTime now = Now();
  // The hour of tolerance covers the moment between the two readings and still catches a wrong
  // zone offset of more than an hour or a wrong date.
  EXPECT_LE(
      std::abs(now - EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0)),
      1.0 / 24);
  // Null stands for the system clock, so GetClock has something to return afterwards.
  SetClock(nullptr);
  EXPECT_EQ(GetClock(), system);
}
