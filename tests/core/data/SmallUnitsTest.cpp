/*
 * Covers the small helpers around the data records: e-mail checking, language and weekday names,
 * creating records by class name, and the string and object pools. The e-mail check is compared
 * with a regular expression over random texts, then with hand-picked and very long ones. The pool
 * tests compare addresses rather than contents, since handing out the same instance again is what
 * a pool is for.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

#include "core/data/QuilData.h"
#include "core/data/QuilExceptions.h"
#include "core/data/QuilLanguage.h"
#include "core/data/RttiUtils.h"
#include "core/data/UlvexCoreObjectPool.h"
#include "core/data/UlvexCoreStringPool.h"
#include "core/data/UlvexCoreUtils.h"
#include "core/data/WeekDays.h"

namespace quil {
namespace {

// Empty and blank texts count as valid. Otherwise the last part has two to five letters or one to
// three digits, so "abcdef" with six letters fails.
TEST(CoreUtils, IsValidEmail) {
  struct {
    const char* Text;
    bool Valid;
  } LCases[] = {
      {"", true},
      {" \t", true},
      {"john.doe@example.com", true},
      {"a_b-c@sub.example.museu", true},
      {"x@[10.0.0.1]", true},
      {"john doe@example.com", false},
      {"john@example.abcdef", false},
      {"john@example", false},
      {"@example.com", false},
  };
  for (const auto& c : LCases)
    EXPECT_EQ(IsValidEmail(c.Text), c.Valid) << c.Text;
  EXPECT_TRUE(IsEmptyStr("\r\n "));
  EXPECT_FALSE(IsEmptyStr(" a "));
}

// The check against the pattern it stands for, over many short texts of the characters that
// matter to it.
TEST(CoreUtils, IsValidEmailAnswersAsItsPattern) {
  // The two brackets are independent in this pattern: the closing one is optional, and after an
  // opening one the last part may be letters. "x@[1.1.1.ab" therefore matches and must be
  // accepted.
  const std::regex pattern(
      R"(^([a-zA-Z0-9_\-\.]+)@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.)|(([a-zA-Z0-9\-]+\.)+))([a-zA-Z]{2,5}|[0-9]{1,3})(\]?)$)");
  const std::string alphabet = "a1.@[]-_";
  std::mt19937 random(7531);
  std::size_t valid = 0;
  for (int n = 0; n < 20000; ++n) {
    // Purely random texts would rarely be addresses. Half start with "ab@" and a third get a
    // plausible ending, so "ab@" with "a1" and ".de" gives a valid one.
    std::string text = random() % 2 ? "ab@" : "";
    const std::size_t length = random() % 14;
    for (std::size_t i = 0; i < length; ++i)
      text += alphabet[random() % alphabet.size()];
    if (random() % 3 == 0)
      text += random() % 2 ? ".de" : ".com]";
    // The pattern does not match the empty text, but the function accepts it, so that case is
    // added here. Blanks are not in the alphabet and need no such exception.
    const bool expected = text.empty() || std::regex_match(text, pattern);
    valid += expected;
    ASSERT_EQ(IsValidEmail(text), expected) << text;
  }
  // Guards the comparison itself: if nearly all texts were invalid, a function that only says no
  // would almost pass.
  EXPECT_GT(valid, 100u);
  for (const char* text : {"x@[1.22.333.4]", "x@[1.22.333.]", "x@[1234.1.1.1]", "x@[1.1.1.ab", "a@b..de", "a@b.d3"})
    EXPECT_EQ(IsValidEmail(text), std::regex_match(std::string(text), pattern)) << text;
}

TEST(CoreUtils, IsValidEmailOfAHugeTextAnswersFalse) {
  std::string huge(100000, 'a');
  EXPECT_FALSE(IsValidEmail(huge + "@example.com"));
  EXPECT_FALSE(IsValidEmail(std::string(40000, 'a') + "@" + std::string(40000, 'b') + ".de"));
  EXPECT_TRUE(IsValidEmail(std::string(100000, ' ')));
  // "@example.com" has 12 characters, so this address has 254 and is the longest accepted. The
  // next, with 255, is refused.
  EXPECT_TRUE(IsValidEmail(std::string(242, 'a') + "@example.com"));
  EXPECT_FALSE(IsValidEmail(std::string(243, 'a') + "@example.com"));
}

TEST(QuilLanguage, SuffixesAndParsing) {
  EXPECT_EQ(StrToQuilLanguage("de"), TQuilLanguage::alGerman);
  // Even the word GERMAN falls back to English: the parser knows the short code, not the name.
  for (const char* t : {"EN", "GERMAN", ""})
    EXPECT_EQ(StrToQuilLanguage(t), TQuilLanguage::alEnglish) << t;
  EXPECT_EQ(GetLanguageSuffix(TQuilLanguage::alGerman), "DE");
  EXPECT_EQ(GetLanguageSuffix(TQuilLanguage::alEnglish), "EN");
}

TEST(WeekDays, NamesAndBits) {
  EXPECT_EQ(LongWeekDayName(TWeekDay::wdUndefined), "undefined");
  EXPECT_EQ(ShortWeekDayName(TWeekDay::wdUndefined), "");
  EXPECT_EQ(LongWeekDayName(TWeekDay::wdSunday), "Sunday");
  // 34 is 2 + 32, so the two days occupy bits 1 and 5.
  EXPECT_EQ((TWeekDays{TWeekDay::wdMonday, TWeekDay::wdFriday}.ToBits()), 34u);
}

class TRegisteredItem : public TQuilData {
  QUIL_RECORD(TRegisteredItem, TQuilData);
};
// Registered like the other class but not derived from TQuilData, so it can be found by name and
// still be refused for its family.
class TOtherFamily : public TObject {
  QUIL_CLASS(TOtherFamily, TObject);
};
QUIL_DEFINE_AND_REGISTER_CLASSES(TRegisteredItem, TOtherFamily);

TEST(RttiUtils, CreatesOnlyRegisteredClassesOfTheExpectedFamily) {
  TItemFactories LFactories;
  auto o = CreateItemByClassName("TRegisteredItem", LFactories, TQuilData::StaticClassInfo());
  EXPECT_EQ(o->ClassName(), "TRegisteredItem");
  // The first creation leaves an entry in the caller's map. The second call then runs with that
  // entry present and must still give an object.
  EXPECT_EQ(LFactories.count("TRegisteredItem"), 1u);
  EXPECT_NE(CreateItemByClassName("TRegisteredItem", LFactories, TQuilData::StaticClassInfo()), nullptr);

  struct {
    const char* Name;
    const char* Message;
  } LRefused[] = {
      {"TNowhere", "Class [TNowhere] can not be found"},
      {"tregistereditem", "Class [tregistereditem] can not be found"},
      {"TOtherFamily", "Class [TOtherFamily] does not inherit from [TQuilData]"},
  };
  for (const auto& c : LRefused) {
    try {
      CreateItemByClassName(c.Name, LFactories, TQuilData::StaticClassInfo());
      // Reached only if no exception was raised. Names are compared with case, so the lower-case
      // spelling counts as unknown.
      ADD_FAILURE() << c.Name;
    } catch (const EMappingError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(StringPool, InternsEqualTextsOnce) {
  TSimpleStringPool p;
  auto a = p.Intern(std::string("hello"));
  // Built from two pieces so that the texts are equal only in content. The pool must compare
  // characters, not addresses.
  auto b = p.Intern(std::string("hel") + "lo");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(p.Intern("Hello").get(), a.get());
  // The empty text has no instance: callers get a null pointer and must not dereference it.
  EXPECT_EQ(p.Intern(""), nullptr);
  std::string s = "hello";
  p.StringIntern(s);
  EXPECT_EQ(s, "hello");
}

TEST(StringPool, GrowsAtThreeQuartersAndKeepsColliders) {
  TSimpleStringPool p;
  std::vector<TSharedString> LKept;
  for (int i = 0; i < 24; ++i)
    LKept.push_back(p.Intern("s" + std::to_string(i)));
  // 24 is three quarters of 32, and that still fits. The 25th text doubles the table.
  EXPECT_EQ(p.Capacity(), 32);
  LKept.push_back(p.Intern("s24"));
  EXPECT_EQ(p.Capacity(), 64);
  EXPECT_EQ(p.Count(), 25);
  // every text is still found as the same instance after growing
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(p.Intern("s" + std::to_string(i)).get(), LKept[i].get()) << i;
  // two texts with the same bucket index at capacity 64 both stay
  std::string a = "x0", b;
  // Masking with 63 gives the bucket in a table of 64, and the loop stops at the first text that
  // shares the bucket of "x0". Adding both makes 27 entries, below the 48 at which the table would
  // grow again and could separate them.
  for (int i = 1; b.empty(); ++i) {
    std::string t = "x" + std::to_string(i);
    if ((TSimpleStringPool::KeyOf(t) & 63) == (TSimpleStringPool::KeyOf(a) & 63))
      b = t;
  }
  auto pa = p.Intern(a), pb = p.Intern(b);
  EXPECT_NE(pa.get(), pb.get());
  EXPECT_EQ(p.Intern(a).get(), pa.get());
  EXPECT_EQ(p.Intern(b).get(), pb.get());
}

TEST(StringPool, MultiThreadPoolSplitsByFirstCodeUnit) {
  EXPECT_EQ(TMultiThreadStringPool::PoolIndex(""), 0);
  EXPECT_EQ(TMultiThreadStringPool::PoolIndex("a"), 1); // 0x61
  EXPECT_EQ(TMultiThreadStringPool::PoolIndex("b"), 0);
  // The first byte, 0xE8, is even, but the code unit U+8001 is odd. Index 1 shows that the text is
  // decoded before the lowest bit is taken.
  EXPECT_EQ(TMultiThreadStringPool::PoolIndex("\xE8\x80\x81"), 1); // U+8001, above 7FFF
  TMultiThreadStringPool p;
  auto x = p.Intern("a1");
  EXPECT_EQ(p.Intern("a1").get(), x.get());
  EXPECT_EQ(p.Pool(1).Count(), 1);
  EXPECT_EQ(p.Pool(0).Count(), 0);
}

TEST(ObjectPool, ReusesReleasedObjects) {
  int LCreated = 0;
  TObjectPool<int> p([&] {
    ++LCreated;
    return std::make_unique<int>(LCreated);
  });
  int* a = p.Aquire();
  p.Aquire();
  p.Release(a);
  // The released object is handed out again, so the factory ran only for the first two requests.
  EXPECT_EQ(p.Aquire(), a);
  EXPECT_EQ(LCreated, 2);
  p.Release(a);
  int LStray = 0;
  // The pool must not take in an address it never gave out, here a local variable. The count stays
  // at the one object still in use.
  p.Release(&LStray); // not handed out: ignored
  EXPECT_EQ(p.UsedCount(), 1u);
}

TEST(ObjectPool, ShrinkFreesIdleObjects) {
  TObjectPool<int> p([] { return std::make_unique<int>(0); });
  std::vector<int*> v;
  for (int i = 0; i < 4; ++i)
    v.push_back(p.Aquire());
  for (int i = 1; i < 4; ++i)
    p.Release(v[i]);
  // Three of the four objects are idle and are freed. The one still handed out survives even a
  // target of 0, because its user holds the pointer.
  p.Shrink(0);
  EXPECT_EQ(p.ItemCount(), 1u);
  EXPECT_EQ(p.UsedCount(), 1u);
}

} // namespace

} // namespace quil
