// Memory values: parsing, conversions and ranges, checked against numfmt where it speaks the
// same units.

#include <gtest/gtest.h>

#include <string>

#include "PeerTool.h"
#include "datamodel/assets/memoryvalue/MemoryValue.h"

namespace quil {
namespace {

using enum TMemoryUnit;

// Spaces around and inside the text are ignored, so "4 g i b" is 4 GiB, as is the case of the
// unit. A number without a unit counts bytes, and the largest 64-bit integer is still accepted.
TEST(MemoryValue, ParsingAndPrinting) {
  struct TCase {
    const char* Text;
    std::int64_t Value;
    TMemoryUnit Unit;
  } const KCases[] = {{"4 GiB", 4, muGiB},   {"4GiB", 4, muGiB},
                      {"4 g i b", 4, muGiB}, {"  4096 ", 4096, muByte},
                      {"0 tib", 0, muTiB},   {"9223372036854775807 Byte", 9223372036854775807, muByte}};
  for (const auto& k : KCases) {
    SCOPED_TRACE(k.Text);
    const TMemoryValue v = TMemoryValue::Parse(k.Text);
    EXPECT_EQ(v.Value, k.Value);
    EXPECT_EQ(v.Unit, k.Unit);
  }
  EXPECT_EQ(TMemoryValue::Create(512, muMiB).ToString(), "512 MiB");
}

// The messages show the order of the checks: the text is split into number and unit, then the
// number must be an integer, and a negative one is refused as an amount. 9223372036854775808 is
// one above the largest 64-bit integer and so fails as a number.
TEST(MemoryValue, ParsingFailures) {
  struct TCase {
    const char* Text;
    const char* Message;
  } const KCases[] = {
      {"1.5 GiB", "Can not convert 1.5 GiB to MemoryValue: 1.5 is not a valid Integer"},
      {"12 kb", "Can not convert 12 kb to MemoryValue: kb is not a valid MemoryUnit"},
      {"", "Can not convert  to MemoryValue:  is not a valid Integer"},
      {"-5 MiB", "Can not convert -5 MiB to MemoryValue: -5 is not a valid memory amount"},
      {"9223372036854775808", "Can not convert 9223372036854775808 to MemoryValue: 9223372036854775808 is not a "
                              "valid Integer"},
  };
  for (const auto& k : KCases) {
    SCOPED_TRACE(k.Text);
    try {
      TMemoryValue::Parse(k.Text);
      ADD_FAILURE() << "parsed";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), k.Message);
    }
    // ParseDef turns each of these failures into the given default instead of an exception.
    EXPECT_EQ(TMemoryValue::ParseDef(k.Text, TMemoryValue::Create(7, muKiB)), TMemoryValue::Create(7, muKiB));
  }
}

TEST(MemoryValue, ConversionsAndOverflow) {
  // ToBestFit goes up a unit only while the amount stays whole: 4096 bytes become 4 KiB, but 1536
  // KiB would be 1.5 MiB and stay as they are. ToUnit does cut, so the same 1536 KiB give 1 MiB.
  EXPECT_EQ(TMemoryValue::Parse("4096").ToBestFit(), TMemoryValue::Create(4, muKiB));
  EXPECT_EQ(TMemoryValue::Create(1536, muKiB).ToBestFit(), TMemoryValue::Create(1536, muKiB));
  EXPECT_EQ(TMemoryValue::Create(2048, muMiB).ToBestFit(), TMemoryValue::Create(2, muGiB));
  EXPECT_EQ(TMemoryValue::Create(3, muGiB).ToBestFit(), TMemoryValue::Create(3, muGiB)) << "never smaller";
  EXPECT_EQ(TMemoryValue::Create(1536, muKiB).ToUnit(muMiB), TMemoryValue::Create(1, muMiB));
  // 8388607 is 2^23 - 1, and times 2^40 it stays below 2^63. One TiB more gives exactly 2^63,
  // which no longer fits and must throw rather than wrap.
  EXPECT_EQ(TMemoryValue::Create(8388607, muTiB).ToByte(), 9223370937343148032) << "the largest TiB amount";
  EXPECT_THROW(TMemoryValue::Create(8388608, muTiB).ToByte(), EConvertError);
  EXPECT_THROW(TMemoryValue::Create(9100000000000000, muKiB).ToUnit(muByte), EConvertError);
  EXPECT_THROW(TMemoryValue::Create(-1, muByte), EConvertError);

  // Both start at -1, so a 0 can only have been written by the call.
  std::int64_t LMin = -1, LMax = -1;
  // The limit counts in the base unit: 2147483647 KiB divided by 1024 gives 2097151 whole MiB.
  CalculateMemoryValueRange(muMiB, TMemoryValueRange::mvrInt32, LMin, LMax, muKiB);
  EXPECT_EQ(LMin, 0);
  EXPECT_EQ(LMax, 2097151);
  CalculateMemoryValueRange(muByte, TMemoryValueRange::mvrInt64, LMin, LMax, muKiB);
  EXPECT_EQ(LMax, 0) << "a unit below the base unit";
  CalculateMemoryValueRange(muTiB, TMemoryValueRange::mvrInt64, LMin, LMax);
  EXPECT_EQ(LMax, 8388607);
  EXPECT_NO_THROW(TMemoryValue::Create(LMax, muTiB).ToByte());
}

// These units are powers of 1024: 1.5 GB is 1.5 * 1048576 = 1572864. A comma works as the decimal
// sign, a bare number is already in kilobytes, and unreadable text gives 0 without an exception.
// Negative and overflowing amounts do throw.
TEST(MemoryValue, MemoryFieldTextInKiloBytes) {
  struct TCase {
    const char* Text;
    std::int64_t KiloBytes;
  } const KCases[] = {{"1.5 GB", 1572864}, {"1,5 gb", 1572864},  {"2 GB", 2097152}, {"512", 512},
                      {"0.5 MB", 512},     {"3 tb", 3221225472}, {"junk", 0}};
  for (const auto& k : KCases)
    EXPECT_EQ(MemoryTextToKiloBytes(k.Text), k.KiloBytes) << k.Text;
  EXPECT_THROW(MemoryTextToKiloBytes("-1 GB"), EConvertError);
  EXPECT_THROW(MemoryTextToKiloBytes("9e15 TB"), EConvertError);
}

// numfmt reads the same power-of-1024 units ("Ki", "Mi", ...) and converts exactly.
TEST(MemoryValue, AgreesWithNumfmt) {
  // Indexed by the ordinal of TMemoryUnit, so the suffixes must keep the order of the enum, from
  // byte to TiB.
  const char* KSuffix[] = {"", "Ki", "Mi", "Gi", "Ti"};
  struct TCase {
    std::int64_t Value;
    TMemoryUnit Unit;
    TMemoryUnit Target;
  } const KCases[] = {{4096, muByte, muKiB},   {1536, muKiB, muMiB},     {2048, muMiB, muGiB},
                      {7, muTiB, muMiB},       {1, muGiB, muByte},       {8388607, muTiB, muGiB},
                      {1048575, muKiB, muGiB}, {123456789, muMiB, muTiB}};
  for (const auto& k : KCases) {
    const TMemoryValue v = TMemoryValue::Create(k.Value, k.Unit);
    SCOPED_TRACE(v.ToString());
    const std::string LText = std::to_string(k.Value) + KSuffix[static_cast<int>(k.Unit)];
    std::string LBytes, LInTarget;
    ASSERT_TRUE(test::RunTool({"numfmt", "--from=auto", LText}, LBytes));
    EXPECT_EQ(std::to_string(v.ToByte()), LBytes);
    // numfmt rounds away from zero by default, while ToUnit cuts. Without this option 1048575 KiB
    // would come out as 1 GiB instead of 0.
    ASSERT_TRUE(test::RunTool({"numfmt", "--from=auto", "--round=towards-zero",
                               "--to-unit=" + std::to_string(MemoryUnitFactor(k.Target)), LText},
                              LInTarget));
    EXPECT_EQ(std::to_string(v.ToUnit(k.Target).Value), LInTarget);
  }
}

} // namespace
} // namespace quil
