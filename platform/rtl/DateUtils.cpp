/*
 * Converts date-time doubles to and from calendar fields, Unix time, system clock time points and
 * UTC. Most operations turn the double into a whole count of milliseconds with DateTimeToMSecs,
 * work on that count, and go back through MSecsToDateTime, because the double does not run evenly
 * below zero. Zone conversions shift the count to the 1970 epoch and ask localtime_r for the
 * offset at an instant. EpochOccurrences is the one place that resolves a local reading to
 * instants, and the local-to-UTC conversions build on it. Nothing is cached between calls.
 */
#include "platform/rtl/DateUtils.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace quil {

namespace {

// Days of 0001-01-01 relative to 1899-12-30.
constexpr std::int64_t FirstDay = -693593;
// Beyond this the value is no date at all; keeps the arithmetic inside 64 bits.
constexpr double MaxMagnitude = 1e11;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
  // Years are counted from March, which puts the leap day at the end of the year, where it shifts
  // no later month.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years, so the year within the era
  // stays in 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil. Day 0 becomes 719468, era 4 and day 135080 of that era, then year 369
// and day 306 of it, which is 1 January; the final step carries January and February into the next
// year and gives 1970.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) noexcept {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered so far, so that a plain division by 365 gives the year within
  // the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr std::int64_t UnixDays = 25569;

// Rounds towards minus infinity where C++ division rounds towards zero: one millisecond before day
// 0 is day -1, not day 0. The time of day taken from it is therefore never negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

// Before day 0 the time is subtracted, since it counts as a positive fraction: day -1 at 06:00
// gives -1.25. AMSecOfDay must be within 0 and MSecsPerDay - 1.
TDateTime FromDaysAndTime(std::int64_t ADays, std::int64_t AMSecOfDay) noexcept {
  const double time = static_cast<double>(AMSecOfDay) / static_cast<double>(MSecsPerDay);
  const auto days = static_cast<double>(ADays);
  return ADays >= 0 ? days + time : days - time;
}

} // namespace

bool IsLeapYear(int AYear) noexcept {
  return (AYear % 4 == 0) && ((AYear % 100 != 0) || (AYear % 400 == 0));
}

int DaysInAMonth(int AYear, int AMonth) noexcept {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index; a month outside 1..12 has 0 days.
  if (AMonth < 1 || AMonth > 12)
    return 0;
  return (AMonth == 2 && IsLeapYear(AYear)) ? 29 : days[AMonth - 1];
}

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AValue) noexcept {
  // AValue is written only on success. The month is tested before DaysInAMonth is asked about it.
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > DaysInAMonth(AYear, AMonth))
    return false;
  AValue =
      static_cast<double>(DaysFromCivil(AYear, static_cast<unsigned>(AMonth), static_cast<unsigned>(ADay)) + UnixDays);
  return true;
}

bool TryEncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond, TDateTime& AValue) noexcept {
  // 24:00 and a leap second (60) are refused.
  if (AHour < 0 || AHour >= 24 || AMinute < 0 || AMinute >= 60 || ASecond < 0 || ASecond >= 60 || AMilliSecond < 0 ||
      AMilliSecond >= 1000)
    return false;
  // The 60LL makes the sum 64-bit. 06:00 gives 21600000 ms, which is 0.25 of a day.
  const std::int64_t ms = ((AHour * 60LL + AMinute) * 60 + ASecond) * 1000 + AMilliSecond;
  AValue = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
  return true;
}

bool TryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMilliSecond,
                       TDateTime& AValue) noexcept {
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, date) || !TryEncodeTime(AHour, AMinute, ASecond, AMilliSecond, time))
    return false;
  // The time moves away from zero on both sides, as in FromDaysAndTime.
  AValue = date >= 0 ? date + time : date - time;
  return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
  TDateTime result = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, result))
    throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond) {
  TDateTime result = 0;
  if (!TryEncodeTime(AHour, AMinute, ASecond, AMilliSecond, result))
    throw EConvertError("Invalid argument to time encode");
  return result;
}

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMilliSecond) {
  TDateTime result = 0;
  if (!TryEncodeDateTime(AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond, result))
    throw EConvertError::CreateFmt("'{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}' is not a valid date and time", AYear,
                                   AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond);
  return result;
}

// Places the double on an even timeline: -1.25 splits into day -1 and 0.25, giving -86400000 +
// 21600000 = -64800000. A value that is not finite or is beyond MaxMagnitude answers 0, the same
// as 1899-12-30 00:00, so a caller that must tell them apart has to test first.
std::int64_t DateTimeToMSecs(TDateTime AValue) noexcept {
  if (!std::isfinite(AValue) || std::fabs(AValue) > MaxMagnitude)
    return 0;
  const double whole = std::trunc(AValue);
  const auto days = static_cast<std::int64_t>(whole);
  // The fraction loses its sign, so -0.5 and 0.5 are both noon on 1899-12-30. Rounding may yield a
  // full day, which the sum below carries into the next date.
  const auto time =
      static_cast<std::int64_t>(std::llround(std::fabs(AValue - whole) * static_cast<double>(MSecsPerDay)));
  return days * MSecsPerDay + time;
}

TDateTime MSecsToDateTime(std::int64_t AMSecs) noexcept {
  // Rounding down leaves a remainder of 0 to MSecsPerDay - 1: -64800000 gives day -1 and 21600000
  // ms, hence -1.25 again.
  const std::int64_t days = FloorDiv(AMSecs, MSecsPerDay);
  return FromDaysAndTime(days, AMSecs - days * MSecsPerDay);
}

bool DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay) noexcept {
  AYear = AMonth = ADay = 0;
  // Repeats the test of DateTimeToMSecs, whose 0 would otherwise decode as a valid 1899-12-30.
  if (!std::isfinite(AValue) || std::fabs(AValue) > MaxMagnitude)
    return false;
  // The date comes from the rounded milliseconds, as the time does in DecodeTime. A value a hair
  // before midnight therefore gives the next day together with 00:00, never the old day with
  // 00:00.
  const std::int64_t days = FloorDiv(DateTimeToMSecs(AValue), MSecsPerDay);
  if (days < FirstDay)
    return false;
  std::int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  CivilFromDays(days - UnixDays, y, m, d);
  AYear = static_cast<int>(y);
  AMonth = static_cast<int>(m);
  ADay = static_cast<int>(d);
  return true;
}

// Has no failure answer: a value that DateTimeToMSecs turns into 0 decodes as midnight.
void DecodeTime(TDateTime AValue, int& AHour, int& AMinute, int& ASecond, int& AMilliSecond) noexcept {
  const std::int64_t ms = DateTimeToMSecs(AValue);
  std::int64_t t = ms - FloorDiv(ms, MSecsPerDay) * MSecsPerDay;
  AMilliSecond = static_cast<int>(t % 1000);
  t /= 1000;
  ASecond = static_cast<int>(t % 60);
  t /= 60;
  AMinute = static_cast<int>(t % 60);
  AHour = static_cast<int>(t / 60);
}

void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute, int& ASecond,
                    int& AMilliSecond) noexcept {
  // The result is not needed here, since a failed DecodeDate leaves 0-0-0; the time is still
  // decoded.
  DecodeDate(AValue, AYear, AMonth, ADay);
  DecodeTime(AValue, AHour, AMinute, ASecond, AMilliSecond);
}

// The date parts are 0 when DecodeDate fails, which is no valid year, month or day.
int YearOf(TDateTime AValue) noexcept {
  int y, m, d;
  DecodeDate(AValue, y, m, d);
  return y;
}
int MonthOf(TDateTime AValue) noexcept {
  int y, m, d;
  DecodeDate(AValue, y, m, d);
  return m;
}
int DayOf(TDateTime AValue) noexcept {
  int y, m, d;
  DecodeDate(AValue, y, m, d);
  return d;
}
// The time parts give 0 for a value that is not finite, which cannot be told from midnight.
int HourOf(TDateTime AValue) noexcept {
  int h, n, s, z;
  DecodeTime(AValue, h, n, s, z);
  return h;
}
int MinuteOf(TDateTime AValue) noexcept {
  int h, n, s, z;
  DecodeTime(AValue, h, n, s, z);
  return n;
}
int SecondOf(TDateTime AValue) noexcept {
  int h, n, s, z;
  DecodeTime(AValue, h, n, s, z);
  return s;
}
int MilliSecondOf(TDateTime AValue) noexcept {
  int h, n, s, z;
  DecodeTime(AValue, h, n, s, z);
  return z;
}

int DayOfTheWeek(TDateTime AValue) noexcept {
  // 1899-12-30 was a Saturday.
  const std::int64_t days = FloorDiv(DateTimeToMSecs(AValue), MSecsPerDay);
  // The second modulo lifts negative remainders: day 0 gives 5 + 1 = 6, Saturday, and day -7 gives
  // -2, then 5, and again 6.
  return static_cast<int>(((days + 5) % 7 + 7) % 7) + 1;
}

int DayOfWeek(TDateTime AValue) noexcept {
  // Sunday turns from 7 into 1 and Saturday from 6 into 7.
  return DayOfTheWeek(AValue) % 7 + 1;
}

// Rounds to the millisecond before cutting off the time, so a value within half a millisecond of
// midnight yields the next day.
TDateTime DateOf(TDateTime AValue) noexcept {
  return static_cast<double>(FloorDiv(DateTimeToMSecs(AValue), MSecsPerDay));
}

TDateTime TimeOf(TDateTime AValue) noexcept {
  const std::int64_t ms = DateTimeToMSecs(AValue);
  return static_cast<double>(ms - FloorDiv(ms, MSecsPerDay) * MSecsPerDay) / static_cast<double>(MSecsPerDay);
}

bool SameDate(TDateTime A, TDateTime B) noexcept {
  return FloorDiv(DateTimeToMSecs(A), MSecsPerDay) == FloorDiv(DateTimeToMSecs(B), MSecsPerDay);
}

bool SameDateTime(TDateTime A, TDateTime B) noexcept {
  return DateTimeToMSecs(A) == DateTimeToMSecs(B);
}

bool SameTime(TDateTime A, TDateTime B) noexcept {
  const std::int64_t a = DateTimeToMSecs(A);
  const std::int64_t b = DateTimeToMSecs(B);
  // Compares the remainders within the day, so -1.25 and 3.25 have the same time, 06:00.
  return a - FloorDiv(a, MSecsPerDay) * MSecsPerDay == b - FloorDiv(b, MSecsPerDay) * MSecsPerDay;
}

// The other Inc functions come through here. Adding 18 hours to -1.25 (1899-12-29 06:00) gives 0,
// the next midnight, where adding 0.75 to the double would give -0.5. The result is rounded to the
// millisecond.
TDateTime IncMilliSecond(TDateTime AValue, std::int64_t ANumberOfMilliSeconds) noexcept {
  return MSecsToDateTime(DateTimeToMSecs(AValue) + ANumberOfMilliSeconds);
}
TDateTime IncSecond(TDateTime AValue, std::int64_t ANumberOfSeconds) noexcept {
  return IncMilliSecond(AValue, ANumberOfSeconds * 1000);
}
TDateTime IncMinute(TDateTime AValue, std::int64_t ANumberOfMinutes) noexcept {
  return IncMilliSecond(AValue, ANumberOfMinutes * 60000);
}
TDateTime IncHour(TDateTime AValue, std::int64_t ANumberOfHours) noexcept {
  return IncMilliSecond(AValue, ANumberOfHours * 3600000);
}
TDateTime IncDay(TDateTime AValue, std::int64_t ANumberOfDays) noexcept {
  // A day is 24 hours on the clock face; no time zone takes part.
  return IncMilliSecond(AValue, ANumberOfDays * MSecsPerDay);
}

// Measures on the timeline, because subtracting the doubles goes wrong when a value is negative.
// The coarser units divide this result and drop the remainder: 1999 ms is 1 second, and 23:00 to
// 01:00 the next day is 0 days.
std::int64_t MilliSecondsBetween(TDateTime ANow, TDateTime AThen) noexcept {
  const std::int64_t diff = DateTimeToMSecs(ANow) - DateTimeToMSecs(AThen);
  return diff < 0 ? -diff : diff;
}
std::int64_t SecondsBetween(TDateTime ANow, TDateTime AThen) noexcept {
  return MilliSecondsBetween(ANow, AThen) / 1000;
}
std::int64_t MinutesBetween(TDateTime ANow, TDateTime AThen) noexcept {
  return MilliSecondsBetween(ANow, AThen) / 60000;
}
std::int64_t HoursBetween(TDateTime ANow, TDateTime AThen) noexcept {
  return MilliSecondsBetween(ANow, AThen) / 3600000;
}
std::int64_t DaysBetween(TDateTime ANow, TDateTime AThen) noexcept {
  return MilliSecondsBetween(ANow, AThen) / MSecsPerDay;
}

namespace {

// Milliseconds since 1970-01-01 on the same clock face as the value.
std::int64_t ToEpochMSecs(TDateTime AValue) noexcept {
  // Only the epoch moves here; local stays local and UTC stays UTC, so the caller must keep track
  // of which one it holds.
  return DateTimeToMSecs(AValue) - UnixDays * MSecsPerDay;
}
TDateTime FromEpochMSecs(std::int64_t AMSecs) noexcept {
  return MSecsToDateTime(AMSecs + UnixDays * MSecsPerDay);
}

// Milliseconds east of UTC at an instant.
std::int64_t OffsetAt(std::int64_t AUtcMSecs) noexcept {
  // Rounds down, so that an instant before 1970 with a part of a second falls into its own second.
  const auto t = static_cast<std::time_t>(FloorDiv(AUtcMSecs, 1000));
  std::tm tm{};
  // If the system cannot convert the instant, the offset counts as 0.
  if (localtime_r(&t, &tm) == nullptr)
    return 0;
  return static_cast<std::int64_t>(tm.tm_gmtoff) * 1000;
}

// The instants whose local reading is ALocalMSecs, earliest first, and the offset in force
// before them (for a reading in a gap: the offset the gap interrupts). The offsets a day
// either side take in every change of offset but for two changes within two days.
int EpochOccurrences(std::int64_t ALocalMSecs, std::int64_t (&AUtc)[2], std::int64_t& AOffsetBefore) noexcept {
  // The reading is local but is used here as if it were UTC. Zone offsets are shorter than a day,
  // so the two probes still lie on either side of the true instant.
  const std::int64_t before = OffsetAt(ALocalMSecs - MSecsPerDay);
  const std::int64_t after = OffsetAt(ALocalMSecs + MSecsPerDay);
  AOffsetBefore = before;
  std::int64_t offsets[4] = {before, after, 0, 0};
  int offsetCount = before == after ? 1 : 2;
  if (before != after) {
    // Also tries the offsets in force at the two candidate instants, which finds one that holds
    // only between the probes.
    for (const std::int64_t o : {OffsetAt(ALocalMSecs - before), OffsetAt(ALocalMSecs - after)}) {
      bool known = false;
      for (int i = 0; i < offsetCount; ++i)
        known = known || offsets[i] == o;
      if (!known)
        offsets[offsetCount++] = o;
    }
  }
  std::int64_t found[4];
  int count = 0;
  // A candidate counts only if its offset is in force at the instant it leads to. When +2 h
  // becomes +1 h at 01:00 UTC, the reading 02:30 fits both 00:30 and 01:30. When +1 h becomes +2 h
  // at 01:00 UTC, it fits neither, and the count is 0.
  for (int i = 0; i < offsetCount; ++i)
    if (const std::int64_t utc = ALocalMSecs - offsets[i]; OffsetAt(utc) == offsets[i])
      found[count++] = utc;
  if (count == 0)
    return 0;
  // more than two would need two changes within a day: the earliest and the latest stand
  const auto [first, last] = std::minmax_element(found, found + count);
  // Both entries are set even for a single occurrence; with none, AUtc stays untouched and only
  // AOffsetBefore is usable.
  AUtc[0] = *first;
  AUtc[1] = *last;
  return *first == *last ? 1 : 2;
}

std::int64_t LocalEpochToUtcEpoch(std::int64_t ALocalMSecs) noexcept {
  std::int64_t utc[2];
  std::int64_t offsetBefore = 0;
  // Of two occurrences the earlier one is taken.
  if (EpochOccurrences(ALocalMSecs, utc, offsetBefore) > 0)
    return utc[0];
  // the reading the gap skipped, on the offset before the gap: it shows the gap later
  return ALocalMSecs - offsetBefore;
}

std::int64_t UtcEpochToLocalEpoch(std::int64_t AUtcMSecs) noexcept {
  const std::int64_t secs = FloorDiv(AUtcMSecs, 1000);
  const auto t = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr)
    return AUtcMSecs;
  // The offset is applied to whole seconds and the milliseconds are put back. If localtime_r
  // fails, the value comes back unchanged, as with an offset of 0.
  return secs * 1000 + static_cast<std::int64_t>(tm.tm_gmtoff) * 1000 + (AUtcMSecs - secs * 1000);
}

} // namespace

// The value goes from the double to the 1970 epoch, through the zone and back, and is thereby
// rounded to the millisecond.
TDateTime LocalToUtc(TDateTime ALocal) noexcept {
  return FromEpochMSecs(LocalEpochToUtcEpoch(ToEpochMSecs(ALocal)));
}

TDateTime UtcToLocal(TDateTime AUtc) noexcept {
  return FromEpochMSecs(UtcEpochToLocalEpoch(ToEpochMSecs(AUtc)));
}

int LocalTimeOccurrences(TDateTime ALocal, TDateTime (&AUtc)[2]) noexcept {
  std::int64_t utc[2];
  std::int64_t offsetBefore = 0;
  const int count = EpochOccurrences(ToEpochMSecs(ALocal), utc, offsetBefore);
  // Only the first count entries are written, so the caller must not read beyond the returned
  // count.
  for (int i = 0; i < count; ++i)
    AUtc[i] = FromEpochMSecs(utc[i]);
  return count;
}

TDateTime LocalToUtcNear(TDateTime ALocal, TDateTime AUtcHint) noexcept {
  std::int64_t utc[2];
  std::int64_t offsetBefore = 0;
  const std::int64_t local = ToEpochMSecs(ALocal);
  const int count = EpochOccurrences(local, utc, offsetBefore);
  // In a gap there is nothing to choose from, and the answer is the one LocalToUtc gives.
  if (count == 0)
    return FromEpochMSecs(local - offsetBefore);
  if (count == 1)
    return FromEpochMSecs(utc[0]);
  const std::int64_t hint = ToEpochMSecs(AUtcHint);
  const auto distance = [hint](std::int64_t AValue) { return AValue > hint ? AValue - hint : hint - AValue; };
  // A tie goes to the earlier instant. With occurrences at 00:30 and 01:30 UTC, a hint of 01:20
  // picks 01:30.
  return FromEpochMSecs(distance(utc[1]) < distance(utc[0]) ? utc[1] : utc[0]);
}

std::int64_t DateTimeToUnix(TDateTime AValue, bool AInputIsUTC) noexcept {
  std::int64_t ms = ToEpochMSecs(AValue);
  if (!AInputIsUTC)
    ms = LocalEpochToUtcEpoch(ms);
  // Rounds down also before 1970: -500 ms is second -1, not 0.
  return FloorDiv(ms, 1000);
}

TDateTime UnixToDateTime(std::int64_t AValue, bool AReturnUTC) noexcept {
  // Must come before the multiplication, which could overflow for an arbitrary count. Beyond four
  // million days either side of 1970 the answer is NoDateTime.
  if (AValue > SecsPerDay * 4000000 || AValue < -SecsPerDay * 4000000)
    return NoDateTime;
  std::int64_t ms = AValue * 1000;
  if (!AReturnUTC)
    ms = UtcEpochToLocalEpoch(ms);
  return FromEpochMSecs(ms);
}

std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime AValue, bool AInputIsUTC) noexcept {
  // The value is already rounded to milliseconds here, so the time point carries nothing finer.
  std::int64_t ms = ToEpochMSecs(AValue);
  if (!AInputIsUTC)
    ms = LocalEpochToUtcEpoch(ms);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(ms)));
}

TDateTime TimePointToDateTime(std::chrono::system_clock::time_point AValue, bool AReturnUTC) noexcept {
  // Rounding down assigns a time point before 1970 to the millisecond that contains it, the same
  // way as after 1970.
  std::int64_t ms = std::chrono::floor<std::chrono::milliseconds>(AValue.time_since_epoch()).count();
  if (!AReturnUTC)
    ms = UtcEpochToLocalEpoch(ms);
  return FromEpochMSecs(ms);
}

} // namespace quil
