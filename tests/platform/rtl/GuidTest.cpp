/*
 * Pins how TGUID reads and writes text and bytes, how it orders and hashes, and what newly made
 * values look like. TryParse reports a refused text through its result, Parse throws, and
 * StringToGUID accepts fewer forms than either. The ordering and byte tests build their values
 * with Parse, so a change in parsing shows up there too.
 */
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>
#include <set>
#include <unordered_set>

using namespace quil;

TEST(Guid, ParsesBracedAndPlainFormsStrictly) {
  const TGUID expected{0x6130C126, 0x1070, 0x4094, {0xBD, 0xFA, 0xE5, 0x4C, 0xD6, 0x39, 0x80, 0x50}};
  struct Case {
    std::string_view Text;
    bool Ok;
  };
  const Case cases[] = {
      {"{6130C126-1070-4094-BDFA-E54CD6398050}", true},
      {"{6130c126-1070-4094-bdfa-e54cd6398050}", true},
      {"6130C126-1070-4094-BDFA-E54CD6398050", true},
      {" {6130C126-1070-4094-BDFA-E54CD6398050}", false},
      {"{6130C126-1070-4094-BDFA-E54CD6398050} ", false},
      {"{6130C126-1070-4094-BDFA-E54CD6398050", false},
      {"6130C126-1070-4094-BDFA-E54CD6398050}", false},
      {"(6130C126-1070-4094-BDFA-E54CD6398050)", false},
      {"{6130C126-1070-4094-BDFA-E54CD639805G}", false},
      {"{6130C126+1070-4094-BDFA-E54CD6398050}", false},
      {"{6130C1261-070-4094-BDFA-E54CD6398050}", false},
      {"6130C12610704094BDFAE54CD6398050", false},
      {"{6130C126-1070-4094-BDFA-E54CD63980500}", false},
      {"", false},
      {"{}", false},
      {"{-130C126-1070-4094-BDFA-E54CD6398050}", false},
  };
  for (const auto& c : cases) {
    TGUID g;
    EXPECT_EQ(TGUID::TryParse(c.Text, g), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(g, expected) << c.Text;
    } else {
      // A refused text must leave the target empty, even when it fails late: the case ending in 5G
      // goes wrong only in its sixteenth byte.
      EXPECT_TRUE(g.IsEmpty()) << c.Text;
    }
  }
  EXPECT_EQ(expected.ToString(), "{6130C126-1070-4094-BDFA-E54CD6398050}");
  try {
    TGUID::Parse("nonsense");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'nonsense' is not a valid GUID value");
  }
  // The run time's reading takes the braced form only.
  EXPECT_EQ(StringToGUID("{6130c126-1070-4094-bdfa-e54cd6398050}"), expected);
  EXPECT_THROW(StringToGUID("6130C126-1070-4094-BDFA-E54CD6398050"), EConvertError);
}

TEST(Guid, EmptyGuidAndOrdering) {
  EXPECT_EQ(TGUID::Empty().ToString(), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_TRUE(TGUID::Parse("{00000000-0000-0000-0000-000000000000}").IsEmpty());
  const TGUID a = TGUID::Parse("{00000001-0000-0000-0000-000000000000}");
  const TGUID b = TGUID::Parse("{00000000-FFFF-0000-0000-000000000000}");
  const TGUID c = TGUID::Parse("{00000000-0000-0000-0000-000000000001}");
  EXPECT_LT(b, a); // D1 decides first
  // Both have D1 = 0, so D2 decides, 0 against 0xFFFF; the 1 in the last byte of c is never
  // reached.
  EXPECT_LT(c, b);
  EXPECT_NE(a, c);
  // The fourth element is a separate object equal to a, so three remain only if hash and equality
  // both go by value.
  std::unordered_set<TGUID> set{a, b, c, TGUID::Parse("{00000001-0000-0000-0000-000000000000}")};
  EXPECT_EQ(set.size(), 3u);
}

TEST(Guid, BytesInTheWindowsLayout) {
  const TGUID g = TGUID::Parse("{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // D1, D2 and D3 are stored low byte first, so 00112233 becomes 33 22 11 00, while D4 keeps its
  // text order.
  const std::array<std::uint8_t, 16> bytes{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                           0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(g.ToBytes(), bytes);
  EXPECT_EQ(TGUID::FromBytes(bytes), g);
}

TEST(Guid, NewGuidsAreRandomVersion4) {
  std::set<TGUID> seen;
  for (int i = 0; i < 200; ++i) {
    const TGUID g = CreateGUID();
    EXPECT_EQ(g.D3 >> 12, 4);
    EXPECT_EQ(g.D4[0] >> 6, 2); // the RFC variant
    seen.insert(g);
    const std::string text = NewGuidString();
    // 32 hex digits, 4 hyphens and 2 braces.
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(TGUID::Parse(text).ToString(), text);
  }
  EXPECT_EQ(seen.size(), 200u);
}
