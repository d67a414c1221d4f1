/*
 * Checks that comparison, hashing and case mapping agree on folding the ASCII letters and leave
 * other bytes alone.
 */
#include "platform/rtl/TextCompare.h"

#include <gtest/gtest.h>
#include <map>
#include <unordered_set>

using namespace quil;

TEST(TextCompare, FoldsAsciiLettersOnly) {
  struct Case {
    std::string_view A, B;
    int Sign;
  };
  // The '[' row fixes the direction of the fold: 91 lies below 'a' (97) but above 'A' (65), so
  // only folding to lower case gives -1.
  const Case cases[] = {
      {"abc", "ABC", 0},
      {"abc", "abd", -1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"Z", "a", 1},
      {"[", "a", -1},               // '[' sits between 'Z' and 'a'
      {"\xC3\x84", "\xC3\xA4", -1}, // Ä and ä stay apart
      {"\xFF", "a", 1},             // bytes compare unsigned
  };
  for (const auto& c : cases) {
    const int r = CompareText(c.A, c.B);
    EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A << " vs " << c.B;
    EXPECT_EQ(SameText(c.A, c.B), c.Sign == 0) << c.A << " vs " << c.B;
  }
}

TEST(TextCompare, HashAgreesWithSameText) {
  EXPECT_EQ(TextHash("Quil Agent"), TextHash("QUIL agent"));
  EXPECT_NE(TextHash("ab"), TextHash("ba"));
  std::unordered_set<std::string, TextHasher, TextEqual> set{"Client.ini"};
  EXPECT_TRUE(set.contains("CLIENT.INI"));
  std::map<std::string, int, TextLess> map{{"b", 2}, {"A", 1}};
  EXPECT_EQ(map.begin()->first, "A");
  // Looking up by string_view compiles only because TextLess is a transparent comparer; the key
  // type is std::string.
  EXPECT_EQ(map.find(std::string_view("B"))->second, 2);
}

TEST(TextCompare, CaseMappingLeavesOtherBytes) {
  EXPECT_EQ(LowerCase("AbC-\xC3\x84"), "abc-\xC3\x84");
  EXPECT_EQ(UpperCase("aBc-\xC3\xA4"), "ABC-\xC3\xA4");
}
