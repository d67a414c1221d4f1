/*
 * Pins down the conversions between texts, numbers, bit sets, IP addresses and WMI times, mostly
 * through tables of inputs and expected results. The failure cases matter as much as the good
 * ones, because the functions report failure differently: some return the input, some a marker
 * such as -1, some throw EConvertError. Where a failure must also be logged, a capture object is
 * created before the call and its text searched afterwards. Tests that depend on local time run in
 * a fixture with a fixed Central European zone.
 */
#include "core/conversion/ConvertFunctions.h"
#include "tests/support/TestSupport.h"

#include "core/conversion/LocaleInfo.h"
#include "core/conversion/WbemDateTime.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/core/osutils/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <optional>
#include <vector>

namespace quil {
namespace {

TEST(ConvertFunctions, DottedDecimalIPTable) {
  struct Case {
    const char* Text;
    const char* Expected; // nullptr: not converted
  };
  const Case cases[] = {
      {"192.168.1.20", "192168001020"},
      {"10.0.0.1", "010000000001"},
      {"0.0.0.0", "000000000000"},
      {"255.255.255.255", "255255255255"},
      {"010.0.0.1", "010000000001"},
      {"10.0.0", nullptr},
      {"a.b.c.d", nullptr},
      {"", nullptr},
      {"1.2.3.4.5", nullptr},
      {"1..2.3", nullptr},
      {"256.1.1.1", nullptr},
      {"1.2.3.1000", nullptr},
      {"-1.2.3.4", nullptr},
      {"1.2.3.-0", nullptr},
      {"+1.2.3.4", nullptr},
      {" 1.2.3.4", nullptr},
      {"$A.0.0.1", nullptr},
      {"1.2.3.4 ", nullptr},
  };
  for (const auto& c : cases) {
    // The marker shows that a failed conversion leaves the output argument alone.
    // ConvertDottedDecimalIP returns its input in that case.
    std::string result = "untouched";
    const bool ok = TryConvertDottedDecimalIP(c.Text, result);
    EXPECT_EQ(ok, c.Expected != nullptr) << c.Text;
    EXPECT_EQ(result, c.Expected != nullptr ? c.Expected : "untouched") << c.Text;
    EXPECT_EQ(ConvertDottedDecimalIP(c.Text), c.Expected != nullptr ? c.Expected : c.Text);
  }
}

TEST(ConvertFunctions, FailedDottedConversionIsLogged) {
  test::TLogCapture capture;
  EXPECT_EQ(ConvertDottedDecimalIP("300.1.1.1"), "300.1.1.1");
  EXPECT_NE(capture.Text().find("Could not convert dotted decimal IP \"300.1.1.1\""), std::string::npos);
}

TEST(ConvertFunctions, ZeroFilledIPTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"192168001020 010000000001", "192.168.1.20, 10.0.0.1"},
      {"  192168001020,,010000000001  ", "192.168.1.20, 10.0.0.1"},
      {"192168001020, 10.0.0.1, abc", "192.168.1.20, 10.0.0.1, abc"},
      {"255255255255", "255.255.255.255"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ConvertZeroFilledIP(text), expected) << text;
}

TEST(ConvertFunctions, ZeroFilledIPWithBadGroupLogsAndAnswersPreparedInput) {
  test::TLogCapture capture;
  // One bad group spoils the whole result: even the valid first address comes back undecoded. What
  // is returned is the prepared text, with the outer blanks trimmed and the inner one turned into
  // a comma. The bad group splits into 192, 168, 00x and 020, hence the '00x' in the log.
  EXPECT_EQ(ConvertZeroFilledIP(" 192168001020 19216800x020 "), "192168001020,19216800x020");
  const std::string log = capture.Text();
  EXPECT_NE(log.find("IP to convert"), std::string::npos);
  EXPECT_NE(log.find("19216800x020"), std::string::npos);
  EXPECT_NE(log.find("'00x' is not a valid integer value"), std::string::npos);
  EXPECT_NE(log.find("Could not convert dotted decimal IP"), std::string::npos);
}

TEST(ConvertFunctions, TranslateIPTakesTheFirstQuotedAddress) {
  EXPECT_EQ(TranslateIP("\"10.0.0.1\",\"10.0.0.2\""), "010000000001");
  EXPECT_EQ(TranslateIP("\"192.168.1.20\""), "192168001020");
  // The first quoted entry decides even if it is no dotted address; it is returned without its
  // quotes and the second entry is not tried.
  EXPECT_EQ(TranslateIP("\"fe80::1\",\"10.0.0.2\""), "fe80::1");
}

TEST(ConvertFunctions, BinaryDigits) {
  // The second argument limits how many digits are read from the left: three digits of "1011" are
  // 101, which is 5. A limit beyond the text reads all of it, and zero or less gives 0. A
  // character other than a binary digit counts as 0, so "1x1" is also 5.
  EXPECT_EQ(BinToInt("1011", 3), 5);
  EXPECT_EQ(BinToInt("1011", 10), 11);
  EXPECT_EQ(BinToInt("1x1", 3), 5);
  EXPECT_EQ(BinToInt("1011", 0), 0);
  EXPECT_EQ(BinToInt("1011", -4), 0);
  EXPECT_EQ(BinToInt(std::string(32, '1'), 32), -1);
  // Here the second argument is the highest bit index, not a length, so 3 yields four digits.
  // Positions above bit 31 are filled with '0' even for negative values, and a negative index
  // yields an empty text.
  EXPECT_EQ(IntToBin(5, 3), "0101");
  EXPECT_EQ(IntToBin(5, 0), "1");
  EXPECT_EQ(IntToBin(-1, 31), std::string(32, '1'));
  EXPECT_EQ(IntToBin(-1, 33), "00" + std::string(32, '1'));
  EXPECT_EQ(IntToBin(5, -1), "");
  // Bit index 30 writes 31 digits, so BinToInt needs a limit of 31 to read them all back.
  for (const int value : {0, 1, 5, 0x5A5A, 0x7FFFFFFF})
    EXPECT_EQ(BinToInt(IntToBin(value, 30), 31), value & 0x7FFFFFFF);
}

TEST(ConvertFunctions, ParsePathTable) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"\\a\\b", {"a", "b"}}, {"a\\\\b", {"a", "b"}}, {"a\\b\\", {"a", "b"}}, {"\\", {}}, {"   ", {}}, {"", {}},
      {"\\\\a", {"a"}},       {"abc", {"abc"}},
  };
  for (const auto& [path, expected] : cases) {
    TStringList list;
    // The old entry must be gone afterwards: ParsePath replaces the list's content instead of
    // adding to it.
    list.Add("old");
    ParsePath(path, list, '\\');
    std::vector<std::string> got;
    for (int i = 0; i < list.Count(); ++i)
      got.push_back(list[i]);
    EXPECT_EQ(got, expected) << path;
  }
}

TEST(ConvertFunctions, Booleans) {
  EXPECT_EQ(BoolToInt(true), 1);
  EXPECT_EQ(BoolToInt(false), 0);
  EXPECT_EQ(BoolToChar(true), u'1');
  EXPECT_EQ(BoolToAnsiChar(false), '0');
  // -1 means "not a boolean". The text "-1" counts as true here, whereas ConvertNumberBoolValue
  // below accepts just "1" and "0" of its table.
  const std::pair<const char*, int> textCases[] = {{"true", 1}, {"FALSE", 0}, {"True", 1}, {"1", 1},
                                                   {"0", 0},    {"-1", 1},    {"yes", -1}, {"", -1}};
  for (const auto& [text, expected] : textCases)
    EXPECT_EQ(ConvertTextBoolValue(text), expected) << text;
  const std::pair<const char*, int> numberCases[] = {{"1", 1},     {"0", 0}, {"2", -1},  {"-1", -1},
                                                     {"true", -1}, {"", -1}, {"1.0", -1}};
  for (const auto& [text, expected] : numberCases)
    EXPECT_EQ(ConvertNumberBoolValue(text), expected) << text;
}

TEST(ConvertFunctions, SetValuesByStorageSize) {
  std::uint8_t small = 0x5A;
  std::uint16_t word = 0x8001;
  std::uint32_t wide = 0x80000001u;
  EXPECT_EQ(SetToInt(1, &small), 0x5A);
  EXPECT_EQ(SetToInt(2, &word), 0x8001);
  // Four bytes fill the whole result, so the top bit makes it negative; one and two bytes are
  // widened without a sign, so 0x8001 stays 32769.
  EXPECT_EQ(SetToInt(4, &wide), static_cast<std::int32_t>(0x80000001u));
  std::uint64_t big = 7;
  // A size of 8 is not supported and answers 0 instead of a truncated value.
  EXPECT_EQ(SetToInt(8, &big), 0);

  std::array<std::uint8_t, 8> bytes{};
  // The filler exposes writes beyond the requested size: after a one-byte store of 0x1234,
  // bytes[0] holds the low byte 0x34 and bytes[1] is still 0xEE.
  bytes.fill(0xEE);
  IntToSet(1, 0x1234, bytes.data());
  EXPECT_EQ(bytes[0], 0x34);
  EXPECT_EQ(bytes[1], 0xEE);
  IntToSet(2, 0x1234, bytes.data());
  EXPECT_EQ(SetToInt(2, bytes.data()), 0x1234);
  EXPECT_EQ(bytes[2], 0xEE);
  IntToSet(4, -2, bytes.data());
  EXPECT_EQ(SetToInt(4, bytes.data()), -2);
  EXPECT_EQ(bytes[4], 0xEE);
  // A size of 3 writes nothing, so the -2 stored before is still there.
  IntToSet(3, -1, bytes.data());
  EXPECT_EQ(SetToInt(4, bytes.data()), -2);
}

TEST(ConvertFunctions, HexToInt64) {
  EXPECT_EQ(HexToInt64("FF"), 255);
  EXPECT_EQ(HexToInt64("01d3b5e1f2a3c000"), 0x01d3b5e1f2a3c000LL);
  // Sixteen digits fill all 64 bits and are read as two's complement, so all ones is -1.
  EXPECT_EQ(HexToInt64("ffffffffffffffff"), -1);
  EXPECT_THROW(HexToInt64("xyz"), EConvertError);
  EXPECT_THROW(HexToInt64(""), EConvertError);
  EXPECT_THROW(WMIHexTimeStringToDateTime("0x12", true), EConvertError);
}

// The time zone decides the local conversions; a fixed one keeps the tests exact.
class WMITime : public ::testing::Test {
  quil::test::TimeZoneOverride FZone{quil::test::CentralEuropeTZ};
};

TEST_F(WMITime, IntegerTimes) {
  // WMI counts from 1601-01-01 and TDateTime from 1899-12-30, which is 109205 days later.
  EXPECT_DOUBLE_EQ(WMIIntTimeToDateTime(0, true), -109205.0);
  int year, month, day;
  ASSERT_TRUE(DecodeDate(WMIIntTimeToDateTime(0, true), year, month, day));
  EXPECT_EQ(year * 10000 + month * 100 + day, 16010101);

  // 2024-07-01 12:00 UTC, 14:00 in summer-time Berlin.
  const TDateTime utc = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
  // The flags have opposite senses: true asks WMIIntTimeToDateTime for UTC, but tells
  // WMIDateTimeToWMIIntTime that its input is local time.
  const std::int64_t wmi = WMIDateTimeToWMIIntTime(utc, false);
  // 2024-07-01 is day 45474 of TDateTime, so 154679 days plus twelve hours are counted in units of
  // 100 ns, giving 133643088000000000. The factors start as 64-bit values because 12 * 3600 *
  // 10000000 would overflow an int.
  EXPECT_EQ(wmi, (std::int64_t{109205} + 45474) * 86400 * 10000000 + std::int64_t{12} * 3600 * 10000000);
  EXPECT_TRUE(SameDateTime(WMIIntTimeToDateTime(wmi, true), utc));
  EXPECT_TRUE(SameDateTime(WMIIntTimeToDateTime(wmi, false), EncodeDateTime(2024, 7, 1, 14, 0, 0, 0)));
  EXPECT_EQ(WMIDateTimeToWMIIntTime(EncodeDateTime(2024, 7, 1, 14, 0, 0, 0), true), wmi);
  EXPECT_TRUE(SameDateTime(WMIIntTimeStringToDateTime(std::to_string(wmi), true), utc));
  EXPECT_TRUE(SameDateTime(WMIHexTimeStringToDateTime(fmt::format("{:x}", wmi), true), utc));
  // Unreadable text is treated as time 0, unlike the hex variant, which throws.
  EXPECT_DOUBLE_EQ(WMIIntTimeStringToDateTime("not a number", true), -109205.0);
  EXPECT_EQ(WMIDateTimeToWMIIntTime(1e300, false), 0);
  EXPECT_EQ(WMIDateTimeToWMIIntTime(std::nan(""), false), 0);
}

TEST_F(WMITime, WmiDateTimeTexts) {
  // 12:00 at UTC+2 and 10:00 at UTC are both 12:00 in summer-time Berlin.
  EXPECT_TRUE(
      SameDateTime(WmiDateTimeToTDateTime("20240701120000.000000+120"), EncodeDateTime(2024, 7, 1, 12, 0, 0, 0)));
  EXPECT_TRUE(
      SameDateTime(WmiDateTimeToTDateTime("20240701100000.250000+000"), EncodeDateTime(2024, 7, 1, 12, 0, 0, 250)));
  // The suffix is the offset from UTC in minutes: midnight at -300 is 05:00 UTC, which is 06:00 in
  // Berlin's winter time.
  EXPECT_TRUE(
      SameDateTime(WmiDateTimeToTDateTime("20240101000000.000000-300"), EncodeDateTime(2024, 1, 1, 6, 0, 0, 0)));
  for (const char* bad : {"", "20240701120000.000000", "20241301120000.000000+000", "20240701120000,000000+000",
                          "2024070112000a.000000+000", "20240701250000.000000+000", "20240701120000.000000*000",
                          "20240701120000.000000+0000"})
    EXPECT_THROW(WmiDateTimeToTDateTime(bad), EConvertError) << bad;
}

TEST_F(WMITime, WbemDateTimeRoundTrip) {
  TSWbemDateTime value;
  value.SetValue("20240701120000.123456+120");
  EXPECT_EQ(value.GetValue(), "20240701120000.123456+120");
  // 12:00 at +120 is 10:00 UTC, and the 123456 microseconds are cut to the 123 milliseconds that
  // the expected date holds.
  EXPECT_TRUE(SameDateTime(value.GetVarDate(false), EncodeDateTime(2024, 7, 1, 10, 0, 0, 123)));
  value.SetVarDate(EncodeDateTime(2024, 1, 15, 8, 30, 5, 7));
  // Without the second argument the date is taken as local, so a January date gets the winter
  // offset +060; passing false stores it as UTC with +000.
  EXPECT_EQ(value.GetValue(), "20240115083005.007000+060");
  value.SetVarDate(EncodeDateTime(1601, 1, 1, 0, 0, 0, 0), false);
  EXPECT_EQ(value.GetValue(), "16010101000000.000000+000");
}

TEST(ConvertFunctions, ReadableDateTime) {
  EXPECT_TRUE(
      SameDateTime(GetReadableDateTime("2024-03-05 10:20:30.250"), EncodeDateTime(2024, 3, 5, 10, 20, 30, 250)));
  EXPECT_TRUE(SameDateTime(GetReadableDateTime("2024-03-05"), EncodeDate(2024, 3, 5)));
  // -1.0 marks a failure, but it is also the TDateTime of 1899-12-29, so a caller cannot tell that
  // day from unreadable text.
  EXPECT_DOUBLE_EQ(GetReadableDateTime("yesterday"), -1.0);
  EXPECT_DOUBLE_EQ(GetReadableDateTime(""), -1.0);
}

TEST(ConvertFunctions, LanguageIds) {
  EXPECT_EQ(ConvertLanguageIdToString(0x0409, LOCALE_SENGLANGUAGE), "English");
  EXPECT_EQ(ConvertLanguageIdToString(0x0407, LOCALE_SNAME), "de-DE");
  // LOCALE_NOUSEROVERRIDE is a flag added to the requested type and must be masked off before the
  // type is looked up.
  EXPECT_EQ(ConvertLanguageIdToString(0x0407, LOCALE_SNATIVELANGNAME | LOCALE_NOUSEROVERRIDE), "Deutsch");
  // 0x0C07 shares its primary language, the low ten bits, with 0x0407; the bits above them select
  // Austria instead of Germany.
  EXPECT_EQ(ConvertLanguageIdToString(0x0C07, LOCALE_SENGCOUNTRY), "Austria");
  EXPECT_EQ(ConvertLanguageIdToString(0x0809, LOCALE_SISO3166CTRYNAME), "GB");
  EXPECT_EQ(ConvertLanguageIdToString(0x0409, LOCALE_ILANGUAGE), "0409");
  EXPECT_EQ(ConvertLanguageIdToString(0x7777, LOCALE_SENGLANGUAGE), "");
  EXPECT_EQ(ConvertLanguageIdToString(0x0409, 0x7777), "");
}

} // namespace
} // namespace quil
