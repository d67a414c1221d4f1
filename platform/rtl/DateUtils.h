#pragma once
// Date-time values: a double of days since 1899-12-30 00:00 in local time, the time of day
// being the fraction. A negative value keeps the time as a positive fraction: -1.25 is
// 1899-12-29 06:00, not 1899-12-28 18:00.
//
// Values with a meaning of their own: 0 (1899-12-30 00:00) is "never" for last-run stamps,
// -1.0 is "not computed" for next executions, NoDateTime marks a record field without a date.

#include <chrono>
#include <cstdint>

namespace quil {

using TDateTime = double;

inline constexpr TDateTime NoDateTime = -700000.0;
inline constexpr TDateTime MinDateTime = -657434.0;        // 0100-01-01 00:00
inline constexpr TDateTime MaxDateTime = 2958465.99999999; // 9999-12-31 23:59:59.999
inline constexpr TDateTime UnixDateDelta = 25569.0;        // 1970-01-01

inline constexpr std::int64_t HoursPerDay = 24;
inline constexpr std::int64_t MinsPerDay = 24 * 60;
inline constexpr std::int64_t SecsPerDay = MinsPerDay * 60;
inline constexpr std::int64_t MSecsPerDay = SecsPerDay * 1000;

bool IsLeapYear(int AYear) noexcept;
int DaysInAMonth(int AYear, int AMonth) noexcept;

// Encoding raises EConvertError for a date or time that does not exist (years 1 to 9999).
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AValue) noexcept;
bool TryEncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond, TDateTime& AValue) noexcept;
bool TryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMilliSecond,
                       TDateTime& AValue) noexcept;
TDateTime EncodeDate(int AYear, int AMonth, int ADay);
TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond);
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMilliSecond);

// Decoding rounds to the millisecond. A value before 0001-01-01 (NoDateTime among them) or
// not finite decodes to the date 0-0-0 and DecodeDate answers false.
bool DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay) noexcept;
void DecodeTime(TDateTime AValue, int& AHour, int& AMinute, int& ASecond, int& AMilliSecond) noexcept;
void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute, int& ASecond,
                    int& AMilliSecond) noexcept;

int YearOf(TDateTime AValue) noexcept;
int MonthOf(TDateTime AValue) noexcept;
int DayOf(TDateTime AValue) noexcept;
int HourOf(TDateTime AValue) noexcept;
int MinuteOf(TDateTime AValue) noexcept;
int SecondOf(TDateTime AValue) noexcept;
int MilliSecondOf(TDateTime AValue) noexcept;

// Monday 1 .. Sunday 7.
int DayOfTheWeek(TDateTime AValue) noexcept;
// Sunday 1 .. Saturday 7.
int DayOfWeek(TDateTime AValue) noexcept;

// The whole day, and the time of day as a positive fraction.
TDateTime DateOf(TDateTime AValue) noexcept;
TDateTime TimeOf(TDateTime AValue) noexcept;
bool SameDate(TDateTime A, TDateTime B) noexcept;
// Equal to the millisecond.
bool SameDateTime(TDateTime A, TDateTime B) noexcept;
bool SameTime(TDateTime A, TDateTime B) noexcept;

// Calendar arithmetic on the millisecond timeline, so that negative values move correctly.
TDateTime IncDay(TDateTime AValue, std::int64_t ANumberOfDays = 1) noexcept;
TDateTime IncHour(TDateTime AValue, std::int64_t ANumberOfHours = 1) noexcept;
TDateTime IncMinute(TDateTime AValue, std::int64_t ANumberOfMinutes = 1) noexcept;
TDateTime IncSecond(TDateTime AValue, std::int64_t ANumberOfSeconds = 1) noexcept;
TDateTime IncMilliSecond(TDateTime AValue, std::int64_t ANumberOfMilliSeconds = 1) noexcept;

// Whole units between two values, never negative.
std::int64_t MilliSecondsBetween(TDateTime ANow, TDateTime AThen) noexcept;
std::int64_t SecondsBetween(TDateTime ANow, TDateTime AThen) noexcept;
std::int64_t MinutesBetween(TDateTime ANow, TDateTime AThen) noexcept;
std::int64_t HoursBetween(TDateTime ANow, TDateTime AThen) noexcept;
std::int64_t DaysBetween(TDateTime ANow, TDateTime AThen) noexcept;

// The millisecond timeline: milliseconds since 1899-12-30 00:00, increasing with the date.
std::int64_t DateTimeToMSecs(TDateTime AValue) noexcept;
TDateTime MSecsToDateTime(std::int64_t AMSecs) noexcept;

// Local time and UTC, by the process's time zone (TZ). The one conversion of a local time:
// its answer depends on the zone alone, never on what was converted before. A local time that
// occurs twice (the hour repeated when summer time ends) is its first occurrence, summer time;
// one in the hour skipped when summer time starts moves forward by the gap (02:30 gives the
// instant the clock shows as 03:30).
TDateTime LocalToUtc(TDateTime ALocal) noexcept;
TDateTime UtcToLocal(TDateTime AUtc) noexcept;

// The instants (UTC) at which a local time occurs, earliest first; the count: 0 in a skipped
// hour, 2 in a repeated hour, else 1.
int LocalTimeOccurrences(TDateTime ALocal, TDateTime (&AUtc)[2]) noexcept;
// Of a local time that occurs twice, the occurrence nearest to AUtcHint (for a local time just
// read from the clock, with the clock's UTC as the hint: its own instant); else LocalToUtc.
TDateTime LocalToUtcNear(TDateTime ALocal, TDateTime AUtcHint) noexcept;

// Unix seconds. As in the run time, the date-time is UTC unless told otherwise.
std::int64_t DateTimeToUnix(TDateTime AValue, bool AInputIsUTC = true) noexcept;
TDateTime UnixToDateTime(std::int64_t AValue, bool AReturnUTC = true) noexcept;

// The system clock, to the millisecond.
std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime AValue, bool AInputIsUTC) noexcept;
TDateTime TimePointToDateTime(std::chrono::system_clock::time_point AValue, bool AReturnUTC) noexcept;

} // namespace quil
