/*
 * Pins the exact answers of the text helpers and small containers: replacing, recognising and
 * joining strings, account names, GUID forms, hex streams, hashing, string lists, and hashes and
 * stacks that may own their objects. Most checks sit at a boundary, such as the largest integer, a
 * text of exactly the allowed length, a cut-off GUID or a missing key. The ownership test counts
 * living objects to see when containers free them.
 */
#include "core/text/BasicHash.h"
#include "core/text/InterfacedObjectList.h"
#include "core/text/ObjectStack.h"
#include "core/text/UlvexStringUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace quil;

TEST(StrReplace, ScansFromTheLeftAndGoesOnBehindEachMatch) {
  // The match at the first two letters becomes "b" and the scan goes on at the third, which alone
  // is no match. "abab" likewise keeps its last "b", as matches do not overlap.
  EXPECT_EQ("ba", StrReplace("aaa", "aa", "b"));
  EXPECT_EQ("xb", StrReplace("abab", "aba", "x"));
  EXPECT_EQ("a-b-c", StrReplace("a, b, c", ", ", "-"));
  EXPECT_EQ("unchanged", StrReplace("unchanged", "", "x"));
  EXPECT_EQ("Aaa", StrReplace("Aaa", "AA", "x", 1 << int(TReplaceFlag::rfIgnoreCase)));
}

TEST(StringTests, AnswerAsTheSystemExpects) {
  // A variable needs a percent sign at both ends, at least one character between them and no
  // further percent sign inside.
  EXPECT_TRUE(StrIsVar("%a%"));
  EXPECT_FALSE(StrIsVar("%%"));
  EXPECT_FALSE(StrIsVar("%"));
  EXPECT_FALSE(StrIsVar("%a%b%"));
  // The limits are those of a signed 32-bit number: the lowest value passes, one above the highest
  // does not. A leading "$" marks hex digits.
  EXPECT_TRUE(StrIsInteger("-2147483648"));
  EXPECT_TRUE(StrIsInteger("$7FFFFFFF"));
  EXPECT_FALSE(StrIsInteger("2147483648"));
  EXPECT_FALSE(StrIsInteger("12a"));
  // Positions count from 1, so that 0 can mean "not found": the last "ab" starts at offset 6 and
  // gives 7.
  EXPECT_EQ(7u, LastPos("ab", "ab ab ab"));
  EXPECT_EQ(0u, LastPos("x", "ab"));
  EXPECT_EQ("abc", RemoveBraces("{a}b{c}"));
  // A carriage return is removed together with its line feed; either one alone stays.
  EXPECT_EQ("ab\rc\nd", RemoveLineBreaks("a\r\nb\rc\nd"));
  EXPECT_EQ("Save && close", PrepareControlCaption("Save & close"));
  // The limit of 30 applies to the kept text, so a shortened caption is 33 characters long with
  // its dots.
  EXPECT_EQ(std::string(30, 'x') + "...", PrepareTabCaption(std::string(31, 'x')));
  EXPECT_EQ(std::string(30, 'x'), PrepareTabCaption(std::string(30, 'x')));
  EXPECT_EQ("'a', 'it''s'", JoinStringsQuoted(std::vector<std::string>{"a", "it's"}, ", "));
  EXPECT_EQ("a;b", JoinStrings(std::vector<std::string>{"a", "b"}, ";"));
  EXPECT_EQ("", JoinStrings(std::vector<std::string>{}, ";"));
}

TEST(AccountNames, SplitDomainAndUser) {
  struct Case {
    const char* Account;
    const char* Domain;
    const char* User;
  };
  // The backslash is looked at before the "@": in the last row the domain is CORP and the rest,
  // "@" included, is the user. Without either sign the domain is empty and the whole text is the
  // user.
  const Case cases[] = {{"CORP\\jane", "CORP", "jane"},
                        {"jane@corp.example", "corp.example", "jane"},
                        {"jane", "", "jane"},
                        {"CORP\\jane@x", "CORP", "jane@x"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.Domain, ExtractDomain(c.Account)) << c.Account;
    EXPECT_EQ(c.User, ExtractUsername(c.Account)) << c.Account;
    EXPECT_EQ(c.User, ExtractComputerName(c.Account)) << c.Account;
  }
}

TEST(Guids, HaveTheirThreeTextFormsAndAreRecognised) {
  const TGUID guid = StringToGUID("{6130C126-1070-4094-BDFA-E54CD6398050}");
  EXPECT_EQ("6130C12610704094BDFAE54CD6398050", GUIDToString(guid, TGuidFormat::gfDigits));
  EXPECT_EQ("6130C126-1070-4094-BDFA-E54CD6398050", GUIDToString(guid, TGuidFormat::gfHyphens));
  const std::string braced = GUIDToString(guid, TGuidFormat::gfBraces);
  EXPECT_EQ("{6130C126-1070-4094-BDFA-E54CD6398050}", braced);
  EXPECT_TRUE(IsGUID(braced));
  EXPECT_FALSE(IsGUID(" " + braced));
  EXPECT_FALSE(IsGUID("   "));
  // Lower-case input is accepted and comes out in upper case.
  EXPECT_EQ("6130C12610704094BDFAE54CD6398050",
            ReformatGUID("6130c126-1070-4094-bdfa-e54cd6398050", TGuidFormat::gfDigits));
  EXPECT_EQ(braced, ReformatGUID(braced, TGuidFormat::gfBraces));
  // Three kinds of refusal: bare digits can be produced but are not accepted as input, a text that
  // fits no form is a wrong argument, and a braced text with a wrong digit fails in the
  // conversion.
  EXPECT_THROW(ReformatGUID("6130C12610704094BDFAE54CD6398050", TGuidFormat::gfBraces), ENotImplemented);
  EXPECT_THROW(ReformatGUID("123", TGuidFormat::gfBraces), EArgumentException);
  EXPECT_THROW(ReformatGUID("{6130C126-1070-4094-BDFA-E54CD639805X}", TGuidFormat::gfBraces), EConvertError);
}

TEST(Hex, StreamsTurnIntoUpperCaseDigitsAndBack) {
  TMemoryStream stream;
  // The length must be given, because the first byte is zero and would otherwise end the text at
  // once.
  stream.WriteBuffer(std::string_view("\x00\xAB\xFF", 3));
  // The position is moved off the start to show that the whole stream is converted regardless and
  // the position put back afterwards.
  stream.SetPosition(1);
  EXPECT_EQ("00ABFF", StreamToHex(stream));
  EXPECT_EQ(1, stream.GetPosition());

  TMemoryStream target;
  HexToStream("00abff", &target);
  ASSERT_EQ(3, target.GetSize());
  EXPECT_EQ(0x00, target.Memory()[0]);
  EXPECT_EQ(0xAB, target.Memory()[1]);
  EXPECT_EQ(0xFF, target.Memory()[2]);
  // Blank input writes nothing, so the three bytes from before remain.
  HexToStream("  ", &target);
  EXPECT_EQ(3, target.GetSize());
  HexToStream("00", nullptr); // logged, nothing else

  TMemoryStream partial;
  EXPECT_THROW(HexToStream("0102zz", &partial), EConvertError);
  EXPECT_EQ(2, partial.GetPosition()) << "the bytes before the bad pair stay written";
  TMemoryStream odd;
  // Three digits leave one without a partner, which is an error, not a half byte.
  EXPECT_THROW(HexToStream("010", &odd), EConvertError);
}

TEST(ReplaceGuidInStream, ReplacesWholeBracedGuidsOnly) {
  const std::string oldGuid = "{11111111-2222-3333-4444-555555555555}";
  const std::string newGuid = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  TMemoryStream stream;
  // "{x}" opens a brace without being a GUID; the search has to pass it and still find the GUID
  // behind it.
  stream.WriteBuffer("<a id=\"" + oldGuid + "\"/>{x}" + oldGuid);
  ReplaceGuidInStream(stream, oldGuid, newGuid);
  std::string text(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
  EXPECT_EQ("<a id=\"" + newGuid + "\"/>{x}" + newGuid, text);

  TMemoryStream tail;
  // The GUID breaks off at the end of the stream, so it must be neither replaced nor lost.
  const std::string content = "abc{11111111-2222-3333-4444-5555555555";
  tail.WriteBuffer(content);
  ReplaceGuidInStream(tail, oldGuid, newGuid);
  EXPECT_EQ(content, std::string(reinterpret_cast<const char*>(tail.Memory()), content.size()));
}

TEST(CalculateHash, IsLookup3OverUtf16Bytes) {
  // Published values of lookup3's own checks.
  const char* text = "Four score and seven years ago";
  EXPECT_EQ(0xdeadbeefu, HashLittle("", 0, 0));
  // Same text, different last argument: it is the start value of the hash and changes the result.
  EXPECT_EQ(0x17770551u, HashLittle(text, 30, 0));
  EXPECT_EQ(0xcd628161u, HashLittle(text, 30, 1));
  // "ab" as little-endian UTF-16. The length 4 is passed because the zero bytes would end the
  // literal after the first letter.
  const std::string utf16 = std::string("a\0b\0", 4);
  EXPECT_EQ(static_cast<int32_t>(HashLittle(utf16.data(), 4, 0)), CalculateHash("ab"));
}

TEST(StringLists, LoseEmptyLinesAndBlanks) {
  TStringList list;
  for (const char* line : {" a ", "", "  ", "b\t"})
    list.Add(line);
  // Trimming has to come first: it turns the line of blanks into an empty one, which the next call
  // then removes. Four lines become two.
  TrimLines(list);
  RemoveEmptyLines(list);
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ("a", list[0]);
  EXPECT_EQ("b", list[1]);
  // The answer is the index of the new line, here 2 as two lines were there before.
  EXPECT_EQ(2, AddFormatted(list, "%d items", 2));
  EXPECT_EQ("2 items", list[2]);
  EXPECT_EQ("a|b|2 items", JoinStrings(list, "|"));
}

TEST(BasicHash, AnswersMissingKeysAndIgnoresCaseWhenAsked) {
  // The argument says whether case matters: false here finds "PORT" under "port", true below keeps
  // "Key" and "key" apart.
  TIntegerHash integers(false);
  TStringHash strings(true);
  EXPECT_EQ(-1, integers.GetItems("missing"));
  EXPECT_EQ("", strings.GetItems("missing"));
  integers.SetItems("PORT", 2108);
  EXPECT_EQ(2108, integers.GetItems("port"));
  EXPECT_TRUE(integers.Exists("Port"));
  strings.SetItems("Key", "v");
  EXPECT_FALSE(strings.Exists("key"));
  integers.SetItems("other", 1);
  // Restart puts the walk before the first entry, so Next comes before the first key is read. The
  // keys come out in lower case, the form in which this hash compares them.
  integers.Restart();
  std::vector<std::string> keys;
  while (integers.Next())
    keys.push_back(integers.GetCurrentKey());
  // Sorted because the order of the walk is not part of what is tested.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ((std::vector<std::string>{"other", "port"}), keys);
  integers.Delete("PORT");
  EXPECT_EQ(1, integers.GetItemCount());
}

namespace {
// Raises a counter while it lives. The counter is held by reference and must outlive the objects.
struct TCounted {
  explicit TCounted(int& ALive) : FLive(ALive) { ++FLive; }
  ~TCounted() { --FLive; }
  int& FLive;
};
} // namespace

TEST(ObjectContainers, FreeWhatTheyOwn) {
  int live = 0;
  {
    TObjectStack<TCounted> stack(true);
    stack.Push(new TCounted(live));
    // Null is a legal entry: it counts as an element and freeing the stack copes with it.
    stack.Push(nullptr);
    stack.Push(new TCounted(live));
    EXPECT_EQ(3, stack.Count());
    EXPECT_NE(nullptr, stack.Peek());
  }
  EXPECT_EQ(0, live);
  TObjectStack<TCounted> empty(false);
  EXPECT_EQ(nullptr, empty.Pop());

  {
    TObjectHash<TCounted> objects(true, false);
    objects.SetItems("a", new TCounted(live));
    // With case ignored this is the same key as before. The new object exists before the old one
    // is freed, so the count goes from 1 to 2 and back to 1.
    objects.SetItems("A", new TCounted(live));
    EXPECT_EQ(1, live) << "the replaced value was freed";
    std::vector<TCounted*> values;
    // The vector receives bare pointers that remain the property of the hash and must not be
    // deleted or used after it.
    objects.FillIntoObjectList(&values);
    EXPECT_EQ(1u, values.size());
    EXPECT_EQ(nullptr, objects.GetItems("b"));
  }
  EXPECT_EQ(0, live);

  auto list = std::make_shared<TInterfacedObjectList<TCounted>>();
  list->Add(new TCounted(live));
  EXPECT_EQ(1, list->RefCount());
  // This was the single reference, so the list goes and takes its object with it.
  list.reset();
  EXPECT_EQ(0, live);
}
