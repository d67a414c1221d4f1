/*
 * Checks TStringList as a list, as a sorted set with a policy for duplicates, as name and value
 * pairs, and as text in several formats and encodings. Settings such as sorting, case sensitivity
 * and the duplicates policy change what later calls do, so the order of the setup calls matters.
 * Most tests compare the whole content through Items; the text tests also read the written form
 * back to show that nothing is lost.
 */
#include "platform/rtl/Classes.h"

#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace quil;

namespace {

std::vector<std::string> Items(const TStringList& AList) {
  return {AList.begin(), AList.end()};
}

using Lines = std::vector<std::string>;

} // namespace

TEST(StringList, SortedListsFollowTheDuplicatesPolicy) {
  struct Case {
    TDuplicates Policy;
    bool CaseSensitive;
    Lines Expected;
  };
  // Each case adds b, C, apple, B, c in that order. With case ignored and duplicates dropped, B
  // and c meet an equal item and the first spelling stays. With case respected all five differ,
  // and capitals sort before small letters.
  const Case cases[] = {
      {TDuplicates::dupIgnore, false, {"apple", "b", "C"}},
      {TDuplicates::dupAccept, false, {"apple", "B", "b", "c", "C"}}, // before its equals
      {TDuplicates::dupIgnore, true, {"B", "C", "apple", "b", "c"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetDuplicates(c.Policy);
    list.SetCaseSensitive(c.CaseSensitive);
    list.SetSorted(true);
    for (const char* s : {"b", "C", "apple", "B", "c"})
      list.Add(s);
    EXPECT_EQ(Items(list), c.Expected);
  }

  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(TDuplicates::dupError);
  list.Add("x");
  try {
    // Case is ignored by default, so X counts as a duplicate of x.
    list.Add("X");
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List does not allow duplicates");
  }
  EXPECT_EQ(list.Count(), 1);
  list.SetDuplicates(TDuplicates::dupIgnore);
  // The a goes in front and moves x to index 1, which is the index the next add reports.
  EXPECT_EQ(list.Add("a"), 0);
  EXPECT_EQ(list.Add("X"), 1); // the index of the one already there
}

TEST(StringList, FindAndIndexOf) {
  TStringList list;
  for (const char* s : {"delta", "Alpha", "charlie", "bravo", "alpha"})
    list.Add(s);
  EXPECT_EQ(list.IndexOf("ALPHA"), 1); // unsorted: the first match, ignoring case
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("alpha"), 4);
  EXPECT_EQ(list.IndexOf("ALPHA"), -1);

  list.SetCaseSensitive(false);
  // Duplicates are accepted before sorting is turned on, because Alpha and alpha are equal while
  // case is ignored and both have to stay.
  list.SetDuplicates(TDuplicates::dupAccept);
  list.SetSorted(true);
  EXPECT_EQ(list.Get(0), "Alpha"); // a stable sort keeps equal items in their order
  EXPECT_EQ(list.Get(1), "alpha");
  int index = -1;
  EXPECT_TRUE(list.Find("ALPHA", index));
  EXPECT_EQ(index, 0); // the first of equal items
  EXPECT_FALSE(list.Find("beta", index));
  // Both alphas sort before beta and bravo after it, so its place is 2. A text beyond all items
  // gets the count, 5.
  EXPECT_EQ(index, 2); // where it would go
  EXPECT_FALSE(list.Find("zulu", index));
  EXPECT_EQ(index, 5);
  EXPECT_EQ(list.IndexOf("Charlie"), 3);
  EXPECT_EQ(list.IndexOf("echo"), -1);

  // Turning case sensitivity on re-sorts.
  list.SetCaseSensitive(true);
  EXPECT_EQ(Items(list), (Lines{"Alpha", "alpha", "bravo", "charlie", "delta"}));
}

TEST(StringList, SortedListsRefuseOrderChangesAndIndexesAreChecked) {
  TStringList list;
  list.SetSorted(true);
  list.Add("a");
  try {
    list.Insert(0, "b");
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "Operation not allowed on sorted list");
  }
  // Replacing an item could break the order just as inserting at a chosen index could, so both are
  // refused.
  EXPECT_THROW(list.Put(0, "b"), EStringListError);
  try {
    list.Get(1);
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
  EXPECT_THROW(list.Get(-1), EStringListError);
  EXPECT_THROW(list.Delete(1), EStringListError);

  TStringList plain;
  plain.Insert(0, "b");
  plain.Insert(0, "a");
  // An index equal to the count appends; with three items, 4 is already out of range.
  plain.Insert(2, "c");
  EXPECT_THROW(plain.Insert(4, "x"), EStringListError);
  plain.Put(1, "B");
  plain.Delete(0);
  EXPECT_EQ(Items(plain), (Lines{"B", "c"}));
  // Duplicates only count in sorted lists.
  plain.SetDuplicates(TDuplicates::dupError);
  plain.Add("c");
  EXPECT_EQ(plain.Count(), 3);
}

TEST(StringList, TextJoinsWithCrLfAndSplitsAtEveryLineEnd) {
  struct Case {
    std::string_view Text;
    Lines Expected;
  };
  // A line end closes a line and does not separate two, so a trailing one adds no item and "\n\n"
  // gives two empty lines. "\r\n" counts as one end but "\n\r" as two, which puts an empty item
  // between a and b.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {" x \t", {" x \t"}},
      {std::string_view("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetText(c.Text);
    EXPECT_EQ(Items(list), c.Expected) << c.Text;
  }
  TStringList list;
  EXPECT_EQ(list.GetText(), "");
  list.Add("a");
  list.Add("");
  list.Add("b");
  // Every item gets a line end, the last one and the empty one included.
  EXPECT_EQ(list.GetText(), "a\r\n\r\nb\r\n");
}

TEST(StringList, CommaTextQuotesWhatWouldNotSurviveAndReadsItBack) {
  struct Case {
    Lines Items;
    std::string_view CommaText;
  };
  // Blanks, tabs, commas and quotes force an item into quotes, and a quote inside is doubled; the
  // equals sign and the semicolon do not. A lone empty item is written as a pair of quotes, since
  // nothing at all means an empty list. Among several items the commas already mark the empty one.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a", "", "b"}, "a,,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"x,y"}, "\"x,y\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"\"", "tab\there"}, "\"\"\"\",\"tab\there\""},
      {{" lead", "trail "}, "\" lead\",\"trail \""},
      {{"a=b", "c;d"}, "a=b,c;d"},
      {{"", ""}, ","},
      {{"\xC3\xA4 \xC3\xB6"}, "\"\xC3\xA4 \xC3\xB6\""},
  };
  for (const auto& c : cases) {
    TStringList list;
    for (const auto& s : c.Items)
      list.Add(s);
    EXPECT_EQ(list.GetCommaText(), c.CommaText);
    TStringList back;
    // Reading back must restore the very same items, so the quoting rules of the writer and the
    // reader have to change together.
    back.SetCommaText(c.CommaText);
    EXPECT_EQ(Items(back), c.Items) << c.CommaText;
  }
}

TEST(StringList, ReadingDelimitedTextSplitsLikeTheRunTime) {
  struct Case {
    std::string_view Text;
    bool Strict;
    Lines Expected;
  };
  // Without the strict flag blanks also separate items and are dropped around them; with it only
  // the delimiter splits and blanks belong to the item. Inside quotes a doubled quote stands for
  // one, so "a""b" reads as a"b.
  const Case cases[] = {
      {"a b,c", false, {"a", "b", "c"}}, // blanks split too
      {"  a , b ", false, {"a", "b"}},
      {"a b,c", true, {"a b", "c"}},
      {" a , b ", true, {" a ", " b "}},
      {"a,", false, {"a", ""}}, // a last delimiter adds one empty item
      {"a, ", false, {"a"}},    // unless blanks follow it
      {"a,,b", false, {"a", "", "b"}},
      {",", false, {"", ""}},
      {"\"a,b\"c,d", false, {"a,b", "c", "d"}}, // text after a closing quote is an item of its own
      {"\"open", false, {"open"}},              // no closing quote: the rest
      {"\"a\"\"b\",\"\"", false, {"a\"b", ""}},
      {"x\"y", false, {"x\"y"}}, // a quote inside an item is ordinary
      {"a;b", false, {"a;b"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetStrictDelimiter(c.Strict);
    list.SetDelimitedText(c.Text);
    EXPECT_EQ(Items(list), c.Expected) << "'" << c.Text << "' strict " << c.Strict;
  }

  // Own delimiter and quote; comma text ignores them.
  TStringList list;
  list.SetDelimiter(';');
  list.SetQuoteChar('\'');
  list.SetStrictDelimiter(true);
  list.SetDelimitedText("a b;'c;d';'it''s'");
  EXPECT_EQ(Items(list), (Lines{"a b", "c;d", "it's"}));
  // A blank does not split in strict mode, so "a b" needs no quotes here, while comma text has to
  // quote it. There the semicolon and the apostrophe are ordinary characters.
  EXPECT_EQ(list.GetDelimitedText(), "a b;'c;d';'it''s'");
  EXPECT_EQ(list.GetCommaText(), "\"a b\",c;d,it's");
  list.SetCommaText("x y");
  // Comma text splits at the blank although the list is strict, and the list's own delimiter and
  // strict flag are still in place afterwards.
  EXPECT_EQ(Items(list), (Lines{"x", "y"}));
  EXPECT_EQ(list.GetDelimiter(), ';');
  EXPECT_TRUE(list.GetStrictDelimiter());
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  // Five items: the third has no separator, the fourth has two and splits at the first, and the
  // last has an empty name.
  list.SetText("Server=alpha\r\nPort=2108\r\nnovalue\r\nPath=a=b\r\n=empty name");
  EXPECT_EQ(list.Names(0), "Server");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.ValueFromIndex(2), "");
  // An index out of range gives an empty value where Get would throw, so the -1 of a failed
  // IndexOfName can be passed straight in.
  EXPECT_EQ(list.ValueFromIndex(-1), "");
  EXPECT_EQ(list.GetValue("PATH"), "a=b");
  // Item 2 also reports an empty name but has no separator, so the search passes over it and finds
  // item 4.
  EXPECT_EQ(list.GetValue(""), "empty name");
  EXPECT_EQ(list.GetValue("missing"), "");
  EXPECT_EQ(list.IndexOfName("port"), 1);

  list.SetValue("port", "2109"); // replaced in place, under the name given
  EXPECT_EQ(list.Get(1), "port=2109");
  list.SetValue("New", "1");
  EXPECT_EQ(list.Get(5), "New=1");
  // An empty value removes the item, taking the count from six to five.
  list.SetValue("Server", "");
  EXPECT_EQ(list.IndexOfName("Server"), -1);
  EXPECT_EQ(list.Count(), 5);

  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOfName("PATH"), -1);

  // In a sorted list a new value takes its sorted place.
  TStringList sorted;
  sorted.SetSorted(true);
  sorted.SetValue("b", "1");
  sorted.SetValue("a", "2");
  // Put is refused on a sorted list, yet setting a value works: b=1 gives way to b=3 and the order
  // holds.
  sorted.SetValue("b", "3");
  EXPECT_EQ(Items(sorted), (Lines{"a=2", "b=3"}));
  // The separator only decides how an item is split when it is read; the items are plain strings.
  list.SetNameValueSeparator(':');
  list.Clear();
  list.Add("k:v");
  EXPECT_EQ(list.GetValue("k"), "v");
}

TEST(StringList, ChangeEventsFireAroundChangesButNotDuringUpdates) {
  TStringList list;
  std::vector<std::string> log;
  // Each entry records the count the handler sees, which shows that changing fires before the list
  // is altered and changed fires after.
  list.SetOnChanging([&](TStringList& s) { log.push_back("changing " + std::to_string(s.Count())); });
  list.SetOnChange([&](TStringList& s) { log.push_back("changed " + std::to_string(s.Count())); });
  list.Add("a");
  list.Delete(0);
  list.Clear(); // nothing to clear, nothing fired
  EXPECT_EQ(log, (Lines{"changing 0", "changed 1", "changing 1", "changed 0"}));

  log.clear();
  list.BeginUpdate();
  list.BeginUpdate();
  // The clearing and the three adds lie inside two nested updates and produce a single pair of
  // events. The first EndUpdate only lowers the count to 1; the changed event waits for the
  // outermost one.
  list.SetText("a\nb\nc");
  list.EndUpdate();
  EXPECT_EQ(list.UpdateCount(), 1);
  list.EndUpdate();
  EXPECT_EQ(log, (Lines{"changing 0", "changed 3"}));

  // A failing add inside SetText leaves no update pending.
  log.clear();
  list.SetSorted(true);
  list.SetDuplicates(TDuplicates::dupError);
  // The old items are gone and the first x is in when the second one throws. The update still ends
  // on the way out, so the changed event reports the one item left.
  EXPECT_THROW(list.SetText("x\nx"), EStringListError);
  EXPECT_EQ(list.UpdateCount(), 0);
  EXPECT_EQ(log.back(), "changed 1");
}

TEST(StringList, AssignCopiesItemsUnderTheTargetsOwnRules) {
  TStringList source;
  for (const char* s : {"b", "a", "B"})
    source.Add(s);
  TStringList target;
  target.SetSorted(true);
  target.SetDuplicates(TDuplicates::dupIgnore);
  target.Add("old");
  int changes = 0;
  target.SetOnChange([&](TStringList&) { ++changes; });
  // The old item goes, B is dropped as equal to b, and the target stays sorted. The whole
  // assignment raises one change event, not one for each item.
  target.Assign(source);
  EXPECT_EQ(Items(target), (Lines{"a", "b"}));
  EXPECT_TRUE(target.GetSorted());
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(target.Equals(source));
  TStringList copy;
  copy.Assign(source);
  EXPECT_TRUE(copy.Equals(source));
  // Assigning a list to itself must not clear the items before they are copied.
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), 3);
}

TEST(StringList, FilesInUtf8Utf16AndTheCodePage) {
  quil::test::TempDir dir;
  TStringList list;
  // The literal is split because e is a hex digit and would otherwise be taken into the escape
  // before it.
  list.Add("Gr\xC3\xBC\xC3\x9F"
           "e");
  list.Add("\xE2\x82\xAC 5");
  struct Case {
    TTextEncoding Encoding;
    std::string Bytes;
  };
  // Only the UTF-16 file starts with a byte-order mark. Its length is given because the text is
  // full of zero bytes: 2 for the mark and 2 for each of 12 characters, 26 in all. In the code
  // page the euro sign is the single byte 80.
  const Case cases[] = {
      {TTextEncoding::Utf8, "Gr\xC3\xBC\xC3\x9F"
                            "e\r\n\xE2\x82\xAC 5\r\n"},
      {TTextEncoding::Ansi, "Gr\xFC\xDF"
                            "e\r\n\x80 5\r\n"},
      {TTextEncoding::Utf16LE, std::string("\xFF\xFEG\0r\0\xFC\0\xDF\0e\0\r\0\n\0\xAC\x20 \0"
                                           "5\0\r\0\n\0",
                                           26)},
  };
  for (const auto& c : cases) {
    // The cases share one file name, so each save also has to replace what the case before it
    // wrote.
    const std::string name = dir / "list.txt";
    list.SaveToFile(name, c.Encoding);
    std::ifstream in(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.Bytes);
    TStringList back;
    // The UTF-16 file is read back with UTF-8 asked for, so its mark has to decide the encoding.
    back.LoadFromFile(name, c.Encoding == TTextEncoding::Ansi ? TTextEncoding::Ansi : TTextEncoding::Utf8);
    EXPECT_TRUE(back.Equals(list));
  }
  // A byte-order mark wins over the encoding asked for.
  TMemoryStream m;
  m.WriteBuffer("\xEF\xBB\xBFx\ny");
  m.SetPosition(0);
  TStringList back;
  back.LoadFromStream(m, TTextEncoding::Ansi);
  // The mark itself is not part of the text, so the first item is a plain x.
  EXPECT_EQ(Items(back), (Lines{"x", "y"}));
  EXPECT_THROW(back.LoadFromFile(dir / "missing.txt"), EFOpenError);
}
