/*
 * Checks how texts become MAC addresses and how addresses become texts again. Parsing goes in two
 * stages that the expected messages reflect: separators are dropped and the remaining characters
 * counted, then the digits are converted in pairs. The throwing, the Try and the default-value
 * functions are run over the same inputs, so they must agree on what is valid.
 */
#include <gtest/gtest.h>

#include "datamodel/macaddress/MacAddress.h"
#include "platform/rtl/SysUtils.h"

namespace quil {
namespace {

// Both constants are built from bytes, so the expected values do not depend on the text parser
// under test.
const TMacAddress KSample(TMacAddress::TBytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
const TMacAddress KOther(TMacAddress::TBytes{0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01});

// The message a text fails with, or empty when it parses.
std::string FailureOf(std::string_view AText) {
  // Only EConvertError is turned into a message. Another exception type escapes and fails the
  // calling test.
  try {
    TMacAddress LAddress(AText);
    return {};
  } catch (const EConvertError& e) {
    return e.Message();
  }
}

// The wording is compared letter by letter with the parser's message, so the two have to change
// together. The message quotes the text as given, while ALength counts what is left without
// separators.
std::string LengthMessage(std::string_view AText, int ALength) {
  return "Lenght missmatch: Converted length value of " + std::string(AText) + " was expected to be 12 but was " +
         std::to_string(ALength);
}

// Hyphens, colons and dots may stand anywhere, mixed or repeated, since only the twelve remaining
// digits matter.
TEST(MacAddress, AcceptedNotationsGiveTheSameBytes) {
  for (const char* LText : {"00-1a-2b-3c-4d-5e", "00:1A:2B:3C:4D:5E", "001A.2B3C.4D5E", "001A2B3C4D5E", "001a2b3c4d5e",
                            "0-01A-2B:3C.4D5E", "--00::1A..2B3C4D5E-:."}) {
    SCOPED_TRACE(LText);
    EXPECT_EQ(TMacAddress(LText), KSample);
    EXPECT_EQ(TMacAddress::Parse(LText), KSample);
    EXPECT_EQ(StrToMacAddress(LText), KSample);
  }
  // Copy initialization compiles only while the constructor from a string is not explicit.
  const TMacAddress LImplicit = std::string("de:ad:be:ef:00:01");
  EXPECT_EQ(LImplicit, KOther);
}

TEST(MacAddress, FormatsWriteUpperCaseDigits) {
  const TMacAddress LParsed("00-1a-2b-3c-4d-5e");
  EXPECT_EQ(LParsed.ToString(TAddressFormat::afHyphens), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(LParsed.ToString(TAddressFormat::afColons), "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(LParsed.ToString(TAddressFormat::afDots), "001A.2B3C.4D5E");
  EXPECT_EQ(LParsed.ToString(TAddressFormat::afPlain), "001A2B3C4D5E");
  // Conversion to a string uses the hyphen format.
  EXPECT_EQ(static_cast<std::string>(LParsed), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(TMacAddress::Broadcast().ToString(TAddressFormat::afPlain), "FFFFFFFFFFFF");
  EXPECT_EQ(TMacAddress::Empty().ToString(TAddressFormat::afDots), "0000.0000.0000");
  EXPECT_EQ(TMacAddress(), TMacAddress::Empty());
  EXPECT_NE(KSample, KOther);
  EXPECT_NE(TMacAddress::Broadcast(), TMacAddress("FF-FF-FF-FF-FF-FE"));
}

TEST(MacAddress, BadTextsFailWithTheirMessages) {
  struct TCase {
    std::string Text;
    std::string Message;
  };
  // The length is checked before the digits. Blanks are no separators, so the third text counts 12
  // digits and 5 blanks, which makes 17. A digit error names just the failing pair with a leading
  // $. Characters are counted, not bytes: the last text has two letters and twelve digits, 14 in
  // all, though it takes 16 bytes without its hyphens.
  const TCase LCases[] = {
      {"", LengthMessage("", 0)},
      {"::::", LengthMessage("::::", 0)},
      {"00 1A 2B 3C 4D 5E", LengthMessage("00 1A 2B 3C 4D 5E", 17)},
      {"00-1A-2B-3C-4D", LengthMessage("00-1A-2B-3C-4D", 10)},
      {"00-1A-2B-3C-4D-5E-6F", LengthMessage("00-1A-2B-3C-4D-5E-6F", 14)},
      {"00-1A-2B-3C-4D-5G", "'$5G' is not a valid integer value"},
      {"0x-1A-2B-3C-4D-5E", "'$0x' is not a valid integer value"},
      {"+1-1A-2B-3C-4D-5E", "'$+1' is not a valid integer value"},
      {"00-1A-2B-3C-4D- 5", "'$ 5' is not a valid integer value"},
      // a non-ASCII letter is one character: the length fits and the digit fails
      {"00-1A-2B-3C-4D-5\xC3\x89", "'$5\xC3\x89' is not a valid integer value"},
      {"\xC3\xA4\xC3\xB6-1A-2B-3C-4D-5E-6F", LengthMessage("\xC3\xA4\xC3\xB6-1A-2B-3C-4D-5E-6F", 14)},
  };
  for (const auto& c : LCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FailureOf(c.Text), c.Message);

    // Starting from a non-empty address makes a stray write visible, even one that only clears the
    // value.
    TMacAddress LOut = KOther;
    EXPECT_FALSE(TMacAddress::TryParse(c.Text, LOut));
    EXPECT_EQ(LOut, KOther) << "left untouched";
    EXPECT_FALSE(TryStrToMacAddress(c.Text, LOut));
    EXPECT_EQ(LOut, KOther);
    EXPECT_EQ(StrToMacAddressDef(c.Text, KOther), KOther);
  }
}

TEST(MacAddress, TryFunctionsWriteOnSuccess) {
  TMacAddress LOut = KOther;
  EXPECT_TRUE(TMacAddress::TryParse("00:1a:2b:3c:4d:5e", LOut));
  EXPECT_EQ(LOut, KSample);
  EXPECT_TRUE(TryStrToMacAddress("ff-ff-ff-ff-ff-ff", LOut));
  EXPECT_EQ(LOut, TMacAddress::Broadcast());
  EXPECT_EQ(StrToMacAddressDef("001A2B3C4D5E", KOther), KSample);
}

} // namespace
} // namespace quil
