// ISO-8601 texts in the Berlin time zone, winter and summer, against GNU date.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "PeerTool.h"
#include "datamodel/assets/reporting/ISO8601Time.h"
#include "platform/rtl/SysUtils.h"

namespace quil {
namespace {

// The time zone is state of the whole process. The fixture sets it before a test and restores it
// afterwards, so other tests in the same program keep the zone they started with.
class Iso8601 : public ::testing::Test {
protected:
  void SetUp() override { UseZone("Europe/Berlin"); }
  void TearDown() override {
    // A variable that was not set before is removed again, since an empty TZ is not the same as
    // none.
    if (FOld)
      ::setenv("TZ", FOld->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  void UseZone(const char* AZone) {
    // Only the first call saves the old value. A test that switches to UTC calls this a second
    // time and would otherwise record Berlin as the zone to restore. The text is copied, because
    // setenv may invalidate the pointer from getenv.
    if (!FSaved) {
      FSaved = true;
      if (const char* LOld = std::getenv("TZ"))
        FOld = LOld;
    }
    ::setenv("TZ", AZone, 1);
    ::tzset();
  }

private:
  bool FSaved = false;
  std::optional<std::string> FOld;
};

// Minutes are written as nn, because mm means the month. The text carries no zone, so a reader
// takes it as local time.
std::string Local(TDateTime AValue) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", AValue);
}

TEST_F(Iso8601, WritesTheOffsetInForceAtTheDate) {
  // The March values lie on either side of the hour skipped in 2024, from 01:59:59.999 to
  // 03:00:00.001. The value of 1899 lies before day zero, 30 December 1899, and is stored as
  // -1.25: the day is negative but the quarter day still counts forward to 06:00.
  const TDateTime KValues[] = {
      EncodeDateTime(2024, 1, 15, 10, 30, 0, 0),   EncodeDateTime(2024, 7, 1, 10, 30, 15, 250),
      EncodeDateTime(2024, 3, 31, 1, 59, 59, 999), EncodeDateTime(2024, 3, 31, 3, 0, 0, 1),
      EncodeDateTime(2024, 10, 27, 3, 30, 0, 0),   EncodeDateTime(1990, 6, 1, 0, 0, 0, 1),
      EncodeDateTime(2099, 12, 31, 23, 59, 59, 0), EncodeDateTime(1899, 12, 29, 6, 0, 0, 0),
      EncodeDateTime(1850, 3, 1, 12, 0, 0, 0),
  };
  for (TDateTime v : KValues) {
    std::string LExpected;
    // The tool inherits TZ from this process, so both sides work out the offset in the same zone.
    ASSERT_TRUE(test::RunTool({"date", "-d", Local(v), "+%Y-%m-%dT%H:%M:%S.%3N%:z"}, LExpected));
    EXPECT_EQ(DateTimeToXMLTime(v), LExpected);
  }
  EXPECT_EQ(DateTimeToXMLTime(EncodeDate(2024, 7, 1)), "2024-07-01") << "midnight is a date alone";
  // With no offset from UTC the text ends in Z instead of +00:00.
  UseZone("UTC");
  EXPECT_EQ(DateTimeToXMLTime(EncodeDateTime(2024, 7, 1, 10, 0, 0, 5)), "2024-07-01T10:00:00.005Z");
}

TEST_F(Iso8601, ReadsLikeGnuDate) {
  // Texts with an offset are converted to local time: 01:30:00.5-05:00 on 31 March is 06:30:00.5
  // UTC and thus 08:30:00.5 in Berlin, where summer time has begun. Texts without an offset are
  // taken as local already.
  const char* KTexts[] = {
      "2024-07-01T10:00:00.123+02:00",
      "2024-01-15T10:00:00.000+01:00",
      "2024-01-15T10:00Z",
      "2024-01-15T10:00",
      "2024-07-01",
      "2024-01-15",
      "2024-03-31T01:30:00.5-05:00",
      "2024-10-27T01:30:00Z",
      "2024-12-31T23:30:00-01:00",
      "2000-02-29T12:00:00.999999Z",
      "2024-07-01T10:00:00+05:45",
      "2024-01-15T10:00:30",
      "1899-12-29T06:00:00+01:00",
      "1800-07-01T10:00:00Z",
  };
  for (const char* t : KTexts) {
    SCOPED_TRACE(t);
    std::string LExpected;
    // The format %3N cuts the fraction off, so .999999 must be read as 999 milliseconds and not
    // rounded up to the next second.
    ASSERT_TRUE(test::RunTool({"date", "-d", t, "+%Y-%m-%d %H:%M:%S.%3N"}, LExpected));
    TDateTime LValue = 0;
    ASSERT_TRUE(TryXMLTimeToDateTime(t, LValue));
    EXPECT_EQ(Local(LValue), LExpected);
  }
}

TEST_F(Iso8601, WritingAndReadingAgree) {
  // The last value is midnight and takes the short form, so the date alone must lead back to the
  // same value too.
  for (TDateTime v : {EncodeDateTime(2024, 1, 15, 10, 30, 0, 0), EncodeDateTime(2024, 7, 1, 23, 59, 59, 999),
                      EncodeDate(2024, 2, 29)})
    EXPECT_EQ(XMLTimeToDateTime(DateTimeToXMLTime(v)), v);
}

TEST_F(Iso8601, RefusesEverythingElse) {
  // Most of these miss the accepted form by one detail, such as an offset without a colon or a
  // trailing blank. The last one is well formed, but its offset moves it into the year 10000,
  // beyond the range of a date.
  const char* KTexts[] = {
      "",
      "   ",
      "2024-07-01T10",
      "2024-7-01",
      "2024-07-01T10:00:00+0200",
      "2024-07-01 10:00",
      "2024-13-01",
      "2024-02-30",
      "2024-07-01T24:00",
      "2024-07-01T10:00:00.",
      "2024-07-01T10:00:00Z ",
      " 2024-07-01",
      "2024-07-01T10:00:60",
      "2024-07-01T10:00:00+24:00",
      "2024-07-01T10:00:00.1234567890Z",
      "0000-01-01",
      "2024-07-01T10:00:00z",
      "2024-07-01X",
      "9999-12-31T23:59:59-12:00",
  };
  for (const char* t : KTexts) {
    SCOPED_TRACE(t);
    // The starting value is arbitrary and shows whether a failed read writes to the result.
    TDateTime LValue = 42;
    EXPECT_FALSE(TryXMLTimeToDateTime(t, LValue));
    EXPECT_EQ(LValue, 42) << "left as it was";
    EXPECT_THROW(XMLTimeToDateTime(t), EConvertError);
  }
  std::string LText = "old";
  // Writing behaves differently from reading on failure: the old text is cleared, not kept.
  EXPECT_FALSE(TryDateTimeToXMLTime(NoDateTime, LText));
  EXPECT_EQ(LText, "");
}

} // namespace
} // namespace quil
