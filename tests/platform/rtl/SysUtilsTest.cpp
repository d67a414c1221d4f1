/*
 * Checks the conversions between text and integers, floating point numbers, booleans and dates,
 * together with trimming and quoting. The conversion tests run a table of cases through the Try
 * form, then check the throwing form for its error and the Def form for its fallback. The number
 * and date tables seed the output with a value no case yields, so a refused text is also shown to
 * leave the output untouched. Locale behaviour is reached by passing a TFormatSettings; calls
 * without one are expected to write a decimal point and year-month-day dates.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Clock.h"

#include <gtest/gtest.h>

using namespace quil;

TEST(SysUtils, IntegerTexts) {
  struct Case {
    std::string_view Text;
    bool Ok;
    int Value;
  };
  // Hexadecimal digits may fill all 32 bits and then wrap to a negative number, so $FFFFFFFF gives
  // -1, while decimal 2147483648, one past the top, is refused. Blanks may lead but not trail, and
  // a tab may not even lead. The lowest int is spelled -2147483647 - 1 because 2147483648 by
  // itself does not fit an int.
  const Case cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"  -17", true, -17},
      {"+5", true, 5},
      {"$1F", true, 31},
      {"0x1f", true, 31},
      {"0X1F", true, 31},
      {"x10", false, 0},
      {"X1F", false, 0},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, -2147483647 - 1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"12 ", false, 0},
      {"12a", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"1.0", false, 0},
      {"\t1", false, 0},
      {"1e3", false, 0},
  };
  for (const auto& c : cases) {
    // No case has the value 99, so finding it after the call proves that a refused text did not
    // write to v.
    int v = 99;
    EXPECT_EQ(TryStrToInt(c.Text, v), c.Ok) << "'" << c.Text << "'";
    EXPECT_EQ(v, c.Ok ? c.Value : 99) << "'" << c.Text << "'";
    EXPECT_EQ(StrToIntDef(c.Text, -5), c.Ok ? c.Value : -5);
  }
  try {
    StrToInt("abc");
    // Reached only if StrToInt returned normally; without it a missing exception would pass
    // unnoticed.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  // a leading letter x is no hexadecimal prefix
  EXPECT_THROW(StrToInt("x1"), EConvertError);
  EXPECT_THROW(StrToInt64("X1F"), EConvertError);
  std::int64_t big = 0;
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
  EXPECT_EQ(big, std::numeric_limits<std::int64_t>::min());
  // One past the highest 64-bit value: the negative range reaches 9223372036854775808, the
  // positive one ends one short of it.
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  // 4294967296 is 2 to the power of 32, so a detour through a 32-bit integer would show up here as
  // 0.
  EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
  EXPECT_EQ(IntToStr(-1234567890123LL), "-1234567890123");
}

TEST(SysUtils, FloatToStrUsesTheGeneralFormat) {
  struct Case {
    double Value;
    std::string_view Text;
  };
  // Values are rounded to 15 significant digits, which hides binary noise: 0.1 + 0.2 is stored as
  // 0.30000000000000004 and comes out as 0.3. The exponent form takes over at 1E15, where the
  // digits before the point outnumber those 15, and for small values between 0.00001, still
  // written out, and 1E-6.
  const Case cases[] = {
      {0.0, "0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {-2.5, "-2.5"},
      {100.0, "100"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {1e-6, "1E-6"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {-1.23456789012345678e-10, "-1.23456789012346E-10"},
      {2.0 / 3 * 1e300, "6.66666666666667E299"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Value;
  const auto german = TFormatSettings::Create("de-DE");
  EXPECT_EQ(FloatToStr(-2.5, german), "-2,5");
  EXPECT_EQ(FloatToStr(1.5e-7, german), "1,5E-7");
}

TEST(SysUtils, FloatTexts) {
  struct Case {
    std::string_view Text;
    bool Ok;
    double Value;
  };
  // Unlike the integer texts, these may also end in a blank. The two ends of the range differ:
  // 1e-400 is too small for a double and is accepted as 0, while 1e400 is too large and is
  // refused.
  const Case cases[] = {
      {"1.5", true, 1.5},    {"  -0.25 ", true, -0.25}, {".5", true, 0.5},   {"5.", true, 5.0},
      {"1e3", true, 1000.0}, {"1.5E-2", true, 0.015},   {"+7", true, 7.0},   {"1e-400", true, 0.0},
      {"1,5", false, 0},     {"1e", false, 0},          {"1e+", false, 0},   {".", false, 0},
      {"", false, 0},        {"1 000", false, 0},       {"1e400", false, 0}, {"nan", false, 0},
      {"0x10", false, 0},    {"1.2.3", false, 0},
  };
  for (const auto& c : cases) {
    double v = 99;
    EXPECT_EQ(TryStrToFloat(c.Text, v), c.Ok) << "'" << c.Text << "'";
    EXPECT_DOUBLE_EQ(v, c.Ok ? c.Value : 99) << "'" << c.Text << "'";
  }
  const auto german = TFormatSettings::Create("de-DE");
  EXPECT_DOUBLE_EQ(StrToFloat("1,5", german), 1.5);
  double unused = 0;
  // With a comma as the decimal sign the point is not skipped as a thousands separator either,
  // which would turn 1.5 into 15; the text is refused.
  EXPECT_FALSE(TryStrToFloat("1.5", unused, german));
  try {
    StrToFloat("x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid floating point value");
  }
  EXPECT_DOUBLE_EQ(StrToFloatDef("bad", 2.5), 2.5);
}

TEST(SysUtils, BooleanTexts) {
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
  struct Case {
    std::string_view Text;
    bool Ok;
    bool Value;
  };
  // Besides the two words in any case, a number counts, with zero as false and anything else as
  // true. It need not be an integer, as "0.0" shows. A blank before the word makes the text
  // invalid.
  const Case cases[] = {{"True", true, true}, {"tRUE", true, true},   {"false", true, false}, {"1", true, true},
                        {"-2", true, true},   {"0", true, false},     {"0.0", true, false},   {"yes", false, false},
                        {"", false, false},   {" True", false, false}};
  for (const auto& c : cases) {
    bool v = false;
    EXPECT_EQ(TryStrToBool(c.Text, v), c.Ok) << "'" << c.Text << "'";
    // The value is compared for accepted texts only; what v holds after a refusal is not fixed by
    // this test.
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << "'" << c.Text << "'";
    }
  }
  EXPECT_THROW(StrToBool("yes"), EConvertError);
  EXPECT_TRUE(StrToBoolDef("yes", true));
}

TEST(SysUtils, TrimmingAndQuoting) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a \n"), "  a");
  EXPECT_EQ(Trim("\xC2\xA0x"), "\xC2\xA0x"); // only control characters and the blank
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  struct Case {
    std::string_view Text, Dequoted;
  };
  // A text is returned unchanged unless it opens with the quote and has a closing one. Reading
  // ends at the first quote that is not doubled, so 'a'b' yields a and the rest is dropped.
  const Case cases[] = {{"'it''s'", "it's"}, {"'a'", "a"},     {"''", ""},     {"abc", "abc"},
                        {"'abc", "'abc"},    {"abc'", "abc'"}, {"'a'b'", "a"}, {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(AnsiDequotedStr(c.Text, '\''), c.Dequoted) << c.Text;
}

TEST(SysUtils, FormatDateTimeTokens) {
  // Month, day, minute and second have one digit and all fields differ, so missing padding or two
  // swapped fields change the text. Hour 13 tells the 24-hour clock from the 12-hour one.
  const TDateTime v = EncodeDateTime(2024, 5, 7, 13, 4, 9, 45);
  struct Case {
    std::string_view Format, Text;
  };
  // The count of letters sets the padding or picks a name over a number. An am/pm marker anywhere
  // in the format turns the hour to the 12-hour clock, even one written before it, and the
  // marker's own case is kept. An empty format means the same as "c".
  const Case cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2024-05-07 13:04:09.045"},
      {"yyyy-MM-dd", "2024-05-07"},
      {"yy/m/d", "24-5-7"},
      {"hh:mm", "13:04"}, // m after an hour is the minute
      {"h:n:s.z", "13:4:9.45"},
      {"hh:nn am/pm", "01:04 pm"},
      {"h:nn AM/PM", "1:04 PM"},
      {"h a/p", "1 p"},
      {"h ampm", "1 PM"},
      {"ddd dd mmm yyyy", "Tue 07 May 2024"},
      {"dddd, mmmm d", "Tuesday, May 7"},
      {"yyyy'T'hh\"h\"", "2024T13h"},
      {"'yyyy' yyyy", "yyyy 2024"},
      {"c", "2024-05-07 13:04:09"},
      {"", "2024-05-07 13:04:09"},
      {"ddddd t", "2024-05-07 13:04"},
      {"tt", "13:04:09"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatDateTime(c.Format, v), c.Text) << c.Format;
  // The first hour of the day is 12 on the 12-hour clock, not 0.
  EXPECT_EQ(FormatDateTime("hh:nn am/pm", EncodeTime(0, 30, 0, 0)), "12:30 am");
  // A value without a time of day is written as the date alone, with no 00:00:00 behind it.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 5, 7)), "2024-05-07");
  // Day 0 is 1899-12-30. In a negative value only the whole part counts backwards, while the
  // fraction still runs forward from midnight: -1.25 is one day earlier plus a quarter of a day,
  // 1899-12-29 06:00, and not 18:00 on the 28th.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
  // The form stored files use, and what it makes of the no-date value.
  const std::string_view iso = "yyyy-mm-dd'T'hh:nn:ss.zzz'Z'";
  EXPECT_EQ(FormatDateTime(iso, v), "2024-05-07T13:04:09.045Z");
  EXPECT_EQ(FormatDateTime(iso, NoDateTime), "0000-00-00T00:00:00.000Z");
  const auto german = TFormatSettings::Create("de-DE");
  EXPECT_EQ(DateTimeToStr(v, german), "07.05.2024 13:04:09");
  EXPECT_EQ(FormatDateTime("dddd, d. mmmm", EncodeDate(2024, 3, 3), german), "Sonntag, 3. M\xC3\xA4rz");
  const auto us = TFormatSettings::Create("en-us");
  EXPECT_EQ(DateTimeToStr(v, us), "5/7/2024 1:04:09 PM");
}

TEST(SysUtils, DateTimeTexts) {
  // Freezes the current date at 1 June 2024, because texts without a year or with a two-digit year
  // are completed from it; with the real clock the expected values would age.
  TClockOverride clock(std::make_shared<TFakeClock>(EncodeDate(2024, 6, 1)));
  const auto german = TFormatSettings::Create("de-DE");
  const auto us = TFormatSettings::Create("en-US");
  struct Case {
    std::string_view Text;
    // The table only points to the settings, so german and us are declared ahead of it and must
    // live as long as the loop.
    const TFormatSettings* Settings;
    bool Ok;
    TDateTime Value;
  };
  // With the year fixed at 2024, "24" becomes 2024, but 2080 would lie 56 years ahead, beyond the
  // window, so "80" becomes 1980. A time alone leaves the date part at zero. 12:00 AM is midnight
  // and equals the bare date, while hour 13 together with PM is refused.
  const Case cases[] = {
      {"2024-05-17", &FormatSettings(), true, EncodeDate(2024, 5, 17)},
      {"2024-05-17 13:45:07", &FormatSettings(), true, EncodeDateTime(2024, 5, 17, 13, 45, 7, 0)},
      {" 2024-5-7  9:05 ", &FormatSettings(), true, EncodeDateTime(2024, 5, 7, 9, 5, 0, 0)},
      {"2024-05-17 13:45:07.123", &FormatSettings(), true, EncodeDateTime(2024, 5, 17, 13, 45, 7, 123)},
      {"05-17", &FormatSettings(), true, EncodeDate(2024, 5, 17)}, // the current year
      {"13:45", &FormatSettings(), true, EncodeTime(13, 45, 0, 0)},
      {"17.05.2024 13:45", &german, true, EncodeDateTime(2024, 5, 17, 13, 45, 0, 0)},
      {"17.05.24", &german, true, EncodeDate(2024, 5, 17)},
      {"17.05.80", &german, true, EncodeDate(1980, 5, 17)}, // century window of 50 years
      {"5/17/2024 1:45:07 PM", &us, true, EncodeDateTime(2024, 5, 17, 13, 45, 7, 0)},
      {"5/17/2024 12:00 AM", &us, true, EncodeDate(2024, 5, 17)},
      {"5/17/2024 13:00 PM", &us, false, 0},
      {"2024-02-30", &FormatSettings(), false, 0},
      {"2024-05-17 25:00", &FormatSettings(), false, 0},
      {"2024-05-17 10:00 x", &FormatSettings(), false, 0},
      {"2024/05/17", &FormatSettings(), false, 0},
      {"", &FormatSettings(), false, 0},
      {"abc", &FormatSettings(), false, 0},
  };
  for (const auto& c : cases) {
    TDateTime v = -3;
    EXPECT_EQ(TryStrToDateTime(c.Text, v, *c.Settings), c.Ok) << "'" << c.Text << "'";
    // Times are fractions of a day held in a double, so the comparison goes through SameDateTime
    // and not through plain equality.
    EXPECT_TRUE(SameDateTime(v, c.Ok ? c.Value : -3)) << "'" << c.Text << "' gave " << v;
  }
  try {
    StrToDateTime("2024-02-30");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'2024-02-30' is not a valid date and time");
  }
  EXPECT_EQ(StrToDateTimeDef("bad", NoDateTime), NoDateTime);
  EXPECT_EQ(StrToDate("2024-05-17"), EncodeDate(2024, 5, 17));
  EXPECT_THROW(StrToDate("2024-05-17 10:00"), EConvertError);
  EXPECT_DOUBLE_EQ(StrToTime("10:30:15"), EncodeTime(10, 30, 15, 0));
  EXPECT_THROW(StrToTime("10:30:15 xyz"), EConvertError);
  // What is written reads back.
  const TDateTime v = EncodeDateTime(2031, 11, 2, 7, 8, 9, 0);
  // The value has zero milliseconds because the default date and time text stops at whole seconds.
  // Day 2 and month 11 would still form a valid date if swapped, so only the comparison can catch
  // a mixed-up order.
  EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
  EXPECT_EQ(StrToDateTime(DateTimeToStr(v, german), german), v);
  EXPECT_EQ(StrToDateTime(DateTimeToStr(v, us), us), v);
}
