/*
 * Pins down how the XML serializers write and read, by exact output, values read back and
 * exceptions raised. Both directions work on a current element: the Begin calls enter an object,
 * the Add, Get and TryGet calls act on its children, and the End calls return to the parent. For
 * reading, a document is first loaded with SetXml or LoadFromFile, and the root has to be entered
 * like any other object. Repeated elements are walked with an iterator whose item is passed to
 * PrepareForIterator before it is entered. Further tests cover the walk over declared properties,
 * the smart serializer's cached positions and creation by class name.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <pugixml.hpp>

#include "core/data/ElementAction.h"
#include "core/data/QuilData.h"
#include "core/data/WeekDays.h"
#include "core/serialization/Serializers.h"
#include "core/serialization/SmartSerializers.h"
#include "core/serialization/UlvexCoreTypeInfo.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

// Binary mode, so that line ends take part in the byte-for-byte comparison.
std::string ReadFile(const std::filesystem::path& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::filesystem::path Golden(const char* AName) {
  return quil::test::SourcePath("tests/core/serialization") / "golden" / AName;
}

// The worked example: what the object mapper writes for it.
void WriteSample(TXmlSerializer& s) {
  s.BeginObjectWrite("Sample");
  s.AddString("Caption", "a<b");
  s.AddInteger("Count", 3);
  s.AddBoolean("Enabled", true);
  s.AddDateTime("Created", EncodeDateTime(2024, 5, 17, 13, 45, 7, 123));
  TMemoryStream LData;
  // Bytes that are not text: the stream is written as two hexadecimal digits a byte, so 01 02 FF
  // becomes 0102FF.
  LData.WriteBuffer(std::string_view("\x01\x02\xFF", 3));
  s.AddStream("Data", &LData);
  s.BeginObjectWrite("PartList");
  for (const char* id : {"A", "B"}) {
    s.BeginObjectWrite("Part");
    s.AddString("Id", id);
    s.EndObjectWrite("Part");
  }
  s.EndObjectWrite("PartList");
  // The list has been closed by now, so this lands in Sample, after PartList.
  s.AddEnum("Action", TElementAction::eaNone);
  s.EndObjectWrite("Sample");
}

TEST(XmlSerializer, WorkedExampleByteForByte) {
  test::TempDir d;
  TXmlSerializer s;
  WriteSample(s);
  // Saving to a file uses the readable layout of the golden file, while GetXml below returns the
  // same document without line breaks between elements.
  s.SaveToFile(d / "Sample.xml");
  EXPECT_EQ(ReadFile(d / "Sample.xml"), ReadFile(Golden("Sample.xml")));
  EXPECT_EQ(s.GetXml(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                        "<Sample><Caption>a&lt;b</Caption><Count>3</Count><Enabled>true</Enabled>"
                        "<Created>2024-05-17T13:45:07.123Z</Created><Data>0102FF</Data><PartList><Part><Id>A</Id>"
                        "</Part><Part><Id>B</Id></Part></PartList><Action>eaNone</Action></Sample>");
  // With true the declaration comes without its encoding, in the returned text only.
  EXPECT_TRUE(s.GetXml(true).starts_with("<?xml version=\"1.0\"?>\r\n<Sample>"));
  // the document keeps its encoding for later saves
  EXPECT_TRUE(s.GetXml().starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
}

TEST(XmlSerializer, ReadsTheWorkedExample) {
  TXmlSerializer s;
  s.LoadFromFile(Golden("Sample.xml").string());
  ASSERT_TRUE(s.BeginObjectRead("AnyName")); // the root is entered whatever its name
  EXPECT_EQ(s.GetString("caption", ""), "a<b");
  EXPECT_EQ(s.GetInteger("Count", 0), 3);
  EXPECT_TRUE(s.GetBoolean("Enabled", false));
  EXPECT_EQ(TSerializer::FormatDateTime(s.GetDateTime("Created", 0)), "2024-05-17T13:45:07.123Z");
  TMemoryStream LData;
  s.GetStream("Data", LData);
  EXPECT_EQ(LData.Bytes(), std::string_view("\x01\x02\xFF", 3));
  // Starts from another value, so that eaNone can only have come from the document.
  TElementAction a = TElementAction::eaEdit;
  EXPECT_TRUE(s.TryGetEnum("Action", a));
  EXPECT_EQ(a, TElementAction::eaNone);
  ASSERT_TRUE(s.BeginObjectRead("PartList"));
  auto it = s.GetIterator("Part");
  std::vector<std::string> LIds;
  while (it->MoveNext()) {
    s.PrepareForIterator(*it);
    ASSERT_TRUE(s.BeginObjectRead("Part"));
    LIds.push_back(s.GetString("Id", "?"));
    s.EndObjectRead("Part");
  }
  // Without this step the reads below would search the list instead of the root.
  s.EndObjectRead("PartList");
  EXPECT_EQ(LIds, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(s.GetInteger("Count", 0), 3); // back on the root
  EXPECT_EQ(s.GetRootNodeName(), "Sample");
}

TEST(XmlSerializer, EnteringAndLeavingObjects) {
  TXmlSerializer s;
  s.SetXml("<Root><First><V>1</V></First><Item>a</Item><Item>b</Item><item>c</item><Other/></Root>");
  EXPECT_EQ(s.BeginObjectPeek(), ""); // no current element yet
  // an iterator named like the root starts there
  auto LRootItems = s.GetIterator("ROOT");
  EXPECT_EQ(LRootItems->GetItemCount(), 0);
  auto LItems = s.GetIterator("Item");
  // Names match without regard to case: two Item and one item.
  EXPECT_EQ(LItems->GetItemCount(), 3);
  ASSERT_TRUE(LItems->MoveNext());
  EXPECT_EQ(LItems->AsString(), "a");
  // Peeking only names the first child; the call after it is the one that enters.
  EXPECT_EQ(s.BeginObjectPeek(), "First");
  EXPECT_EQ(s.BeginObjectRead(), "First"); // enters the first child without a name
  EXPECT_EQ(s.GetInteger("V", 0), 1);
  s.EndObjectRead("whatever"); // the caption is not compared
  s.EndObjectRead("Root");     // on the root: nothing happens
  EXPECT_EQ(s.GetRootNodeName(), "Root");
  EXPECT_EQ(s.GetIterator("")->GetItemCount(), 5);
  // The iterator has moved once, so it still stands on the item "a", whatever was entered and left
  // in between.
  s.PrepareForIterator(*LItems);
  EXPECT_EQ(s.BeginObjectRead(), ""); // the prepared item is entered already
  EXPECT_EQ(s.GetRootNodeName(), "Item");
  s.EndObjectRead("Item");
  EXPECT_EQ(s.GetRootNodeName(), "Root");
  // One of the three items is used up, so two moves succeed and the third fails. Past the end
  // there is no item to read, hence the exception.
  EXPECT_FALSE(LItems->MoveNext() && LItems->MoveNext() && LItems->MoveNext());
  EXPECT_THROW(LItems->AsString(), EListError);
}

TEST(XmlSerializer, ReadingIsTolerant) {
  TXmlSerializer s;
  s.SetXml("<Other><count>5</count><Count>6</Count><Name></Name><Flag/><Empty/></Other>");
  ASSERT_TRUE(s.BeginObjectRead("Sample"));
  EXPECT_EQ(s.GetInteger("Count", 0), 5); // case-insensitive, the first match wins
  std::string n = "kept";
  EXPECT_FALSE(s.TryGetString("Name", n)); // empty leaves the value
  EXPECT_EQ(n, "kept");
  EXPECT_FALSE(s.TryGetString("Missing", n));
  // An element without text still counts as available, although TryGetString treats it as having
  // no value.
  EXPECT_TRUE(s.IsValueAvailable("flag"));
  EXPECT_FALSE(s.BeginObjectRead("Missing"));
  EXPECT_EQ(s.GetInteger("Count", 0), 5); // still on the root
}

// Values are looked for where the last one was found; whatever the order of the reads, the
// first element of a name still wins, on every level of the document.
TEST(XmlSerializer, TheFirstOfANameWinsInAnyReadOrder) {
  // The root holds A and a later a, and so does O. Because names ignore case, either spelling must
  // give 1 on the root and 4 inside O; 3 and 5 must never appear.
  static const char* const CDocument =
      "<R>\r\n  <A>1</A>\r\n  <B>2</B>\r\n  <O><A>4</A><a>5</a></O>\r\n  <a>3</a>\r\n  <C>6</C>\r\n</R>";
  struct TCase {
    std::vector<std::string> Reads;
    std::string Expected;
  };
  // In the third case C is read first and gives 6, so A has to be searched again from the start
  // and gives 1. Entering O for "O.a" gives 4, and "a" on the root afterwards gives 1 again, not
  // 3.
  const TCase CCases[] = {
      {{"A", "B", "A", "C", "A"}, "1 2 1 6 1"},
      {{"B", "a", "C", "B"}, "2 1 6 2"},
      {{"C", "A", "B", "O.a", "a", "O.A", "C"}, "6 1 2 4 1 4 6"},
      {{"A", "O.A", "O.a", "B", "Missing", "C"}, "1 4 4 2 - 6"},
  };
  for (const auto& LCase : CCases) {
    TXmlSerializer s;
    s.SetXml(CDocument);
    ASSERT_TRUE(s.BeginObjectRead("R"));
    std::string LGot;
    for (const auto& LRead : LCase.Reads) {
      // A failed read leaves this dash in place, which is how "Missing" shows in the expected
      // text.
      std::string v = "-";
      // The prefix means: enter O, read the rest of the name there, and leave again. This moves
      // the search position between levels.
      if (LRead.starts_with("O.")) {
        ASSERT_TRUE(s.BeginObjectRead("O"));
        s.TryGetString(LRead.substr(2), v);
        s.EndObjectRead("O");
      } else {
        s.TryGetString(LRead, v);
      }
      LGot += (LGot.empty() ? "" : " ") + v;
    }
    EXPECT_EQ(LGot, LCase.Expected);
  }
}

TEST(XmlSerializer, BooleanAndIntegerTexts) {
  TXmlSerializer s;
  s.SetXml(
      "<R><a>True</a><b>TRUE</b><c>1</c><d>0</d><e>yes</e><f>$1F</f><g>-12</g><h>0x10</h><i>abc</i><j>300</j></R>");
  s.BeginObjectRead("R");
  for (const char* c : {"a", "b", "c"})
    EXPECT_TRUE(s.GetBoolean(c, false)) << c;
  EXPECT_FALSE(s.GetBoolean("d", true));
  // Words other than true are not taken for a boolean; the fallback covers missing values, not bad
  // ones.
  EXPECT_THROW(s.GetBoolean("e", false), EConvertError);
  EXPECT_EQ(s.GetInteger("f", 0), 31);
  EXPECT_EQ(s.GetInt64("g", 0), -12);
  EXPECT_EQ(s.GetInteger("h", 0), 16);
  EXPECT_THROW(s.GetInteger("i", 0), EConvertError);
  // The byte keeps the low eight bits: 300 - 256 = 44.
  EXPECT_EQ(s.GetByte("j", 0), 300 & 0xFF);
}

TEST(XmlSerializer, DatesByFixedPositions) {
  TXmlSerializer s;
  s.SetXml("<R><a>2024-13-01T00:00:00.000Z</a><b>2024-05-17</b><c>0000-00-00T00:00:00.000Z</c>"
           "<d>2024-05-17T13:45:07+02:00</d><e>2024-05-17T13:45</e></R>");
  s.BeginObjectRead("R");
  // A marker value: month 13 makes the read fail, and the variable must stay as it was.
  TDateTime v = 42;
  EXPECT_FALSE(s.TryGetDateTime("a", v)); // logged, not raised
  EXPECT_EQ(v, 42);
  EXPECT_EQ(s.GetDateTime("b", 0), EncodeDate(2024, 5, 17));
  // The all-zero date is the text form for no date. It reads as a number far below any real date,
  // and NoDateTime is written in the same form.
  EXPECT_EQ(s.GetDateTime("c", 0), -700000.0);
  // The text is read by position, so the offset +02:00 does not shift the time, and the absent
  // milliseconds become 000.
  EXPECT_EQ(TSerializer::FormatDateTime(s.GetDateTime("d", 0)), "2024-05-17T13:45:07.000Z");
  EXPECT_EQ(TSerializer::FormatDateTime(NoDateTime), "0000-00-00T00:00:00.000Z");
}

TEST(Serializer, TextFormsOfTheBase) {
  // Currency is an integer in ten-thousandths: 15000 / 10000 = 1.5. Trailing zeros are dropped,
  // and the point with them when nothing follows, as in 3.
  EXPECT_EQ(TSerializer::FormatCurrency(15000), "1.5");
  EXPECT_EQ(TSerializer::FormatCurrency(-12345), "-1.2345");
  EXPECT_EQ(TSerializer::FormatCurrency(30000), "3");
  TXmlSerializer s;
  s.BeginObjectWrite("R");
  s.AddFloat("f", 0.1);
  s.AddFloat("big", 1e20);
  s.AddCurrency("c", 15000);
  s.EndObjectWrite("R");
  EXPECT_NE(s.GetXml().find("<f>0.1</f><big>1E20</big><c>1.5</c>"), std::string::npos);
  // A comma is accepted as the decimal sign too, so 1,5 reads as 1.5, though writing uses a point.
  s.SetXml("<R><f>1,5</f><c>2.25</c></R>");
  s.BeginObjectRead("R");
  EXPECT_EQ(s.GetFloat("f", 0), 1.5);
  EXPECT_EQ(s.GetCurrency("c", 0), 22500);
}

TEST(Serializer, EnumerationsAreReadByIdentifierOnly) {
  TXmlSerializer s;
  s.SetXml("<R><Action>EAEDIT</Action><Bad>eaNothing</Bad><Num>3</Num><Out>99</Out></R>");
  s.BeginObjectRead("R");
  TElementAction a{};
  EXPECT_TRUE(s.TryGetEnum("Action", a));
  EXPECT_EQ(a, TElementAction::eaEdit);
  // Caught by hand rather than with EXPECT_THROW because the message matters: it names the
  // element, not the refused value.
  try {
    s.TryGetEnum("Bad", a);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Value for Bad does not exist in Enum");
  }
  // numbers are no identifiers: in range or not, they are refused
  EXPECT_THROW(s.TryGetEnum("Num", a), EConvertError);
  EXPECT_THROW(s.TryGetEnum("Out", a), EConvertError);
  std::int64_t v = 0;
  // A missing element takes the given ordinal, here 2. The fallback is checked as well, so 7,
  // which is no ordinal of this type, raises even though there is nothing to read.
  s.GetEnum("Missing", TypeInfoOf<TElementAction>(), v, 2);
  EXPECT_EQ(v, 2);
  EXPECT_THROW(s.GetEnum("Missing", TypeInfoOf<TElementAction>(), v, 7), EConvertError);
}

TEST(Serializer, SetsAsNestedOptions) {
  TXmlSerializer s;
  s.BeginObjectWrite("R");
  // Friday is listed first but Monday is written first: options follow the order of the
  // enumeration. An empty set becomes an empty element, which keeps it apart from a missing one.
  s.AddEnumSet("Days", TWeekDays{TWeekDay::wdFriday, TWeekDay::wdMonday});
  s.AddEnumSet("None", TWeekDays{});
  s.EndObjectWrite("R");
  EXPECT_NE(s.GetXml().find("<Days><option>wdMonday</option><option>wdFriday</option></Days><None/>"),
            std::string::npos);
  // Three forms can be read: nested options, a bracketed list and a bit number. Among the options
  // an unknown name is skipped and case is ignored. 34 = 2 + 32, that is bits 1 and 5, Monday and
  // Friday.
  s.SetXml("<R><Days><option>wdMonday</option><option>wdNoSuchDay</option><option>WDFRIDAY</option></Days>"
           "<None/><Old>[wdTuesday, wdSunday]</Old><Bits>34</Bits></R>");
  s.BeginObjectRead("R");
  TWeekDays d;
  EXPECT_TRUE(s.TryGetEnumSet("Days", d));
  EXPECT_EQ(d, (TWeekDays{TWeekDay::wdMonday, TWeekDay::wdFriday}));
  EXPECT_TRUE(s.TryGetEnumSet("None", d));
  EXPECT_TRUE(d.Empty());
  EXPECT_TRUE(s.TryGetEnumSet("Old", d));
  EXPECT_EQ(d, (TWeekDays{TWeekDay::wdTuesday, TWeekDay::wdSunday}));
  EXPECT_TRUE(s.TryGetEnumSet("Bits", d));
  EXPECT_EQ(d.ToBits(), 34u);
  // Starts full to show that a missing element empties the set while returning false.
  // TryGetString, by contrast, leaves its variable alone.
  d = TWeekDays::All();
  EXPECT_FALSE(s.TryGetEnumSet("Missing", d));
  EXPECT_TRUE(d.Empty());
  EXPECT_EQ(SetToOrdValue(34, TypeInfoOf<TWeekDays>()), 34);
  // The type information must describe a set; an integer type is refused.
  EXPECT_THROW(StringToSet("x", TypeInfoOf<std::int32_t>()), EConvertError);
}

TEST(Serializer, StringListsAndStreams) {
  TXmlSerializer s;
  TStringList l;
  l.Add("one");
  l.Add("two & three");
  TMemoryStream big;
  big.SetSize(10001); // oversize streams are still written whole
  s.BeginObjectWrite("R");
  s.AddStrings("Lines", &l);
  s.AddStream("Big", &big);
  s.AddStream("None", nullptr); // logged, nothing added
  s.EndObjectWrite("R");
  const auto x = s.GetXml();
  EXPECT_NE(x.find("<Lines><string>one</string><string>two &amp; three</string></Lines>"), std::string::npos);
  EXPECT_EQ(x.find("<None"), std::string::npos);
  s.SetXml(x);
  s.BeginObjectRead("R");
  TStringList r;
  // An entry that must be gone afterwards: reading replaces the list rather than adding to it.
  r.Add("stale");
  EXPECT_TRUE(s.TryGetStrings("Lines", r));
  EXPECT_EQ(r.GetText(), "one\r\ntwo & three\r\n");
  TMemoryStream rb;
  EXPECT_TRUE(s.TryGetStream("Big", rb));
  EXPECT_EQ(rb.GetSize(), 10001);
  // G is no hexadecimal digit, so the data is refused rather than cut short.
  s.SetXml("<R><Data>0G</Data></R>");
  s.BeginObjectRead("R");
  EXPECT_THROW(s.TryGetStream("Data", rb), EConvertError);
}

TEST(XmlSerializer, EscapingRoundTrips) {
  const std::string LText = "<&\"'> \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80 a\r\nb\tc";
  TXmlSerializer s;
  s.BeginObjectWrite("R");
  s.AddString("T", LText);
  // T is complete once added and does not become the current element, so the attribute still goes
  // to R. Its line feed needs a character reference, since a parser reads a raw one in an
  // attribute as a space.
  s.AddStringAttributeToCurrentNode("attr", "q\"<\n");
  s.EndObjectWrite("R");
  EXPECT_NE(s.GetXml().find("&lt;&amp;&quot;&apos;&gt;"), std::string::npos);
  TXmlSerializer r;
  r.SetXml(s.GetXml());
  r.BeginObjectRead("R");
  EXPECT_EQ(r.GetString("T", ""), LText);
  EXPECT_EQ(r.GetStringAttributeFromCurrentNode("ATTR", "-"), "q\"<\n");
  // Text that is no number gives 0, not the fallback, and does not raise as GetInteger does. The
  // fallback of 5 is for a missing attribute.
  EXPECT_EQ(r.GetIntegerAttributeFromCurrentNode("attr", 5), 0); // not a number
  EXPECT_EQ(r.GetIntegerAttributeFromCurrentNode("missing", 5), 5);
}

TEST(XmlSerializer, CharactersXmlCannotHoldAreReplaced) {
  TXmlSerializer s;
  s.BeginObjectWrite("R");
  // The literal is split because b and c are hexadecimal digits and would be drawn into the
  // escapes before them. The control character and the stray byte each come back as U+FFFD, the
  // bytes EF BF BD.
  s.AddString("T", std::string("a\x01"
                               "b\xFF"
                               "c",
                               5));
  s.EndObjectWrite("R");
  TXmlSerializer r;
  r.SetXml(s.GetXml());
  r.BeginObjectRead("R");
  EXPECT_EQ(r.GetString("T", ""), "a\xEF\xBF\xBD"
                                  "b\xEF\xBF\xBD"
                                  "c");
  // Element names are not repaired the way values are: a space in one raises.
  EXPECT_THROW(s.BeginObjectWrite("bad name"), EConvertError);
}

TEST(XmlSerializer, SaveToStreamTwiceWritesTwice) {
  TXmlSerializer s;
  s.BeginObjectWrite("R");
  s.EndObjectWrite("R");
  TMemoryStream m;
  s.SaveToStream(&m);
  // Each save writes a whole document, declaration included, from the stream's current position;
  // nothing is rewound or cut.
  s.SaveToStream(&m);
  const std::string one = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<R/>\r\n";
  EXPECT_EQ(m.Bytes(), one + one);
  s.SaveToStream(nullptr); // logged
  s.SaveToFile(" ");       // logged, nothing written
}

TEST(XmlSerializer, LoadedDocumentsKeepTheirValuesAndTheirLayout) {
  TXmlSerializer s;
  const std::string LText = "<R>\n  <A>1</A>\n  <B>\n    <C>x</C>\n  </B>\n<S> </S><T> <U/>y <!--c--> </T>\r\n</R>";
  s.SetXml(LText);
  EXPECT_EQ(s.GetXmlFormatType(), TXmlFormatType::xfPreserve);
  // the white space between elements comes back as it was read (line ends as the parser keeps them)
  std::string LExpected = LText;
  // The only CR LF of the input stands before the closing root tag, and parsing reduces it to a
  // line feed.
  LExpected.replace(LExpected.find("\r\n"), 2, "\n");
  EXPECT_EQ(s.GetXml(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + LExpected);
  // white space that is a whole value stays; beside other content it is layout
  s.BeginObjectRead("R");
  EXPECT_EQ(s.GetString("S", "?"), " ");
  // B holds an element besides its white space, so its own text is empty.
  EXPECT_EQ(s.GetString("B", "?"), "");
  // The comment splits the text of T. The blanks on their own before U and after the comment are
  // layout, while "y " keeps its trailing space.
  EXPECT_EQ(s.GetString("T", "?"), "y ");
  s.SetXml("<R>\n  <A>1</A>\n  <B>\n    <C>x</C>\n  </B>\n</R>");
  TMemoryStream m;
  // GetXml keeps the loaded white space, but saving lays the document out anew, with tabs and CR
  // LF.
  s.SaveToStream(&m); // saved in the readable layout
  EXPECT_EQ(m.Bytes(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<R>\r\n\t<A>1</A>\r\n\t<B>\r\n\t\t<C>x</C>\r\n"
                       "\t</B>\r\n</R>\r\n");
}

TEST(XmlSerializer, MalformedInputIsAnError) {
  // The list covers missing, crossed and surplus tags, text outside the root, an open attribute
  // and broken UTF-8. The two entries with a DOCTYPE, one with nested entities and one naming an
  // external file, raise the same error.
  const char* LBad[] = {
      "",
      "<R>",
      "<R><A>1</A>",
      "<R></S>",
      "<R/><S/>",
      "text",
      "<R/>trailing",
      "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><R>&b;</R>",
      "<!DOCTYPE R SYSTEM \"file:///etc/passwd\"><R/>",
      "<R a=\"1></R>",
      "<R>\xC3</R>",
      "<R>\xED\xA0\x80</R>", // a surrogate
  };
  for (const char* t : LBad) {
    TXmlSerializer s;
    EXPECT_THROW(s.SetXml(t), EXmlDocumentError) << t;
  }
  // however deep a document nests, reading and writing it needs no deep stack
  std::string LDeep;
  for (int i = 0; i < 200000; ++i)
    LDeep += "<a>";
  for (int i = 0; i < 200000; ++i)
    LDeep += "</a>";
  TXmlSerializer s;
  s.SetXml(LDeep);
  // The declaration takes 38 characters and its CR LF two, which makes 40. The innermost <a></a>
  // shrinks from seven characters to the four of <a/>, hence the 3.
  EXPECT_EQ(s.GetXml().size(), 40 + LDeep.size() - 3); // the innermost element in its short form
  // a failed load leaves the earlier document in place
  s.SetXml("<Kept><A>1</A></Kept>");
  EXPECT_THROW(s.SetXml("<Broken>"), EXmlDocumentError);
  EXPECT_EQ(s.GetRootNodeName(), "Kept");
}

TEST(XmlSerializer, CommentsAreWrittenWellFormed) {
  TXmlSerializer s;
  // XML forbids two hyphens in a row inside a comment and a hyphen right before its end. The
  // content a--b- therefore gets a space after the first hyphen of the pair and after the last
  // one.
  s.SetXml("<R><!--a--b---></R>");
  EXPECT_EQ(s.GetXml(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<R><!--a- -b- --></R>");
}

TEST(XmlSerializer, UnknownEntitiesAreNotExpanded) {
  TXmlSerializer s;
  s.SetXml("<R><A>&unknown;&#65;&#x42;</A></R>");
  s.BeginObjectRead("R");
  // An entity without a known meaning stays as literal text, while the numeric references 65 and
  // hexadecimal 42 become A and B.
  EXPECT_EQ(s.GetString("A", ""), "&unknown;AB");
}

TEST(XmlSerializer, OrderedAndPlainStringTexts) {
  TStringList l;
  l.Add("a\"b");
  l.Add("<c>");
  // The priority is the position in the list, counted from 0. This form has a line per item,
  // whereas SerializeStrings returns one line and gives an empty text for a null list.
  EXPECT_EQ(TXmlSerializer::SerializeOrderedStrings("Items", &l),
            "<Items>\r\n<Item value=\"a&quot;b\" priority=\"0\" />\r\n<Item value=\"&lt;c&gt;\" priority=\"1\" />\r\n"
            "</Items>\r\n");
  EXPECT_EQ(TXmlSerializer::SerializeStrings("L", &l), "<L><string>a&quot;b</string><string>&lt;c&gt;</string></L>");
  EXPECT_EQ(TXmlSerializer::SerializeStrings("L", nullptr), "");
}

TEST(XmlSerializer, SchemaAndStyleSheet) {
  TXmlSerializer s;
  // The schema reference is an attribute of the root, so it is refused while there is no root.
  EXPECT_FALSE(s.SetXsdSchemaFile("x.xsd"));
  s.BeginObjectWrite("R");
  s.EndObjectWrite("R");
  EXPECT_TRUE(s.SetXsdSchemaFile("config.xsd"));
  // A refused value changes nothing: config.xsd from the call before is what the document shows
  // below.
  EXPECT_FALSE(s.SetXsdSchemaFile("http://a=b=c"));
  EXPECT_TRUE(s.SetStyleSheet("text/xsl", "view.xsl"));
  // The style sheet is kept as the content of a processing instruction, which is written between
  // the declaration and the root.
  EXPECT_EQ(s.GetStyleSheet(), "type=\"text/xsl\" href=\"view.xsl\"");
  EXPECT_EQ(s.GetXml(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<?xml-stylesheet type=\"text/xsl\" "
                        "href=\"view.xsl\"?><R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xsi:noNamespaceSchemaLocation=\"config.xsd\"/>");
}

TEST(XmlSerializer, WritingOutsideAnElementIsRefused) {
  TXmlSerializer s;
  EXPECT_THROW(s.AddString("A", "x"), EInvalidOperation);
  s.BeginObjectWrite("R");
  s.EndObjectWrite("R");
  // A document has one root, so once that is closed no further element can be opened at the top.
  EXPECT_THROW(s.BeginObjectWrite("Second"), EInvalidOperation);
}

// ---- the property walk ----

class TWalked : public TObject {
  QUIL_CLASS(TWalked, TObject);
  QUIL_PROPERTY(std::string, Title, {});
  QUIL_PROPERTY(std::int32_t, Size, 0);
  QUIL_PROPERTY(TElementAction, State, TElementAction::eaNone);
  QUIL_PROPERTY(TWeekDays, Days, {});
  QUIL_PROPERTY(TDateTime, When, 0.0, AsDateTime);
  QUIL_OBJECT(TStringList, Lines, ());
};

TEST(Serializer, WalksThePropertiesOfObjectsWithoutTheirOwnSerialization) {
  TWalked w;
  w.SetTitle("t");
  w.SetSize(-4);
  w.SetState(TElementAction::eaCopy);
  w.SetDays({TWeekDay::wdSunday});
  w.SetWhen(EncodeDate(2020, 1, 2));
  w.GetLines().Add("l1");
  TXmlSerializer s;
  // TWalked brings no serialization of its own, so its declared properties are walked, inside an
  // element named after the class.
  s.Serialize(w, true);
  EXPECT_EQ(s.GetXml(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TWalked><Title>t</Title><Size>-4</Size>"
                        "<State>eaCopy</State><Days><option>wdSunday</option></Days>"
                        "<When>2020-01-02T00:00:00.000Z</When><Lines><string>l1</string></Lines></TWalked>");
  TXmlSerializer r;
  r.SetXml(s.GetXml());
  TWalked b;
  // Deserialize fills an object that starts with default values, so an equal result must have come
  // from the document.
  r.Deserialize(b, true);
  EXPECT_TRUE(b.DeclaredFieldsEqual(w));
  EXPECT_EQ(b.GetLines().GetText(), "l1\r\n");
}

TEST(SmartXmlSerializer, FindsTheSameValuesAsThePlainSearch) {
  std::string LText = "<Root><List>";
  for (int i = 0; i < 1000; ++i)
    LText += "<Item><Id>" + std::to_string(i) + "</Id><Name>n" + std::to_string(i) + "</Name><Flag>true</Flag></Item>";
  // The last item has its children in reverse order, so positions remembered from the thousand
  // items before it do not fit. The smart serializer must still find the values by name.
  LText += "<Item><Flag>false</Flag><Name>last</Name><Id>1000</Id></Item></List></Root>";
  // Takes the base class, so the same reads run through both serializers.
  auto LRead = [&](TXmlSerializer& s) {
    s.SetXml(LText);
    s.BeginObjectRead("Root");
    s.BeginObjectRead("List");
    std::vector<std::string> LValues;
    auto it = s.GetIterator("Item");
    while (it->MoveNext()) {
      s.PrepareForIterator(*it);
      s.BeginObjectRead("Item");
      LValues.push_back(s.GetString("Id", "") + s.GetString("name", "") + (s.GetBoolean("Flag", false) ? "+" : "-"));
      s.EndObjectRead("Item");
    }
    return LValues;
  };
  TXmlSerializer LPlain;
  TSmartXmlSerializer LSmart;
  const auto LExpected = LRead(LPlain);
  // Stops the test on a wrong count, as back() on an empty vector would be undefined.
  ASSERT_EQ(LExpected.size(), 1001u);
  EXPECT_EQ(LExpected.back(), "1000last-");
  EXPECT_EQ(LRead(LSmart), LExpected);
  EXPECT_EQ(TSmartXmlSerializer::CalcNodePath({}), "/");
}

TEST(SmartXmlSerializer, PositionsCountAnElementsOwnTextAsItsFirstChild) {
  // The first item's text stands before its Id, so the cached position of Id is 1: in the
  // second item that is the second Id.
  const std::string LText = "<Root><Item>text<Id>1</Id></Item><Item><Id>2</Id><Id>3</Id></Item></Root>";
  TSmartXmlSerializer s;
  s.SetXml(LText);
  s.BeginObjectRead("Root");
  std::vector<std::string> LValues;
  auto it = s.GetIterator("Item");
  while (it->MoveNext()) {
    s.PrepareForIterator(*it);
    s.BeginObjectRead("Item");
    LValues.push_back(s.GetString("Id", ""));
    s.EndObjectRead("Item");
  }
  // The plain serializer would give 2 for the second item, since there the first of a name wins.
  // Here position 0 holds Id 2 and position 1 holds Id 3, and the cached position 1 decides.
  EXPECT_EQ(LValues, (std::vector<std::string>{"1", "3"}));
}

TEST(XmlSerializer, AWrittenDocumentReadsTheSameBeforeAndAfterItsModelIsBuilt) {
  auto LWrite = [](TXmlSerializer& s) {
    s.BeginObjectWrite("Root");
    s.AddString("Name", "a < b & \"c\"\r\n");
    s.AddInteger("Count", 42);
    s.AddString("Empty", "");
    s.BeginObjectWrite("Child");
    // The final e is written as \x65 because a plain e is a hexadecimal digit and would join the
    // escape before it.
    s.AddString("Text", "Gr\xc3\xbc\xc3\x9f\x65");
    s.EndObjectWrite("Child");
    s.EndObjectWrite("Root");
  };
  for (auto LLayout : {TXmlFormatType::xfCompact, TXmlFormatType::xfReadable, TXmlFormatType::xfPreserve}) {
    // Both get the same calls and differ only in the read below, so any difference in the text
    // comes from building the model.
    TXmlSerializer LDraft, LModel;
    LDraft.SetXmlFormatType(LLayout);
    LModel.SetXmlFormatType(LLayout);
    LWrite(LDraft);
    LWrite(LModel);
    LModel.IsValueAvailable("Name"); // a read: the document model is built
    EXPECT_EQ(LDraft.GetXml(), LModel.GetXml()) << static_cast<int>(LLayout);
  }
}

TEST(XmlSerializer, CreatedByClassName) {
  const auto* c = FindClass("TSmartXmlSerializer");
  ASSERT_NE(c, nullptr);
  // The object is created from the registered class alone, so the cast checks that what comes back
  // really is an XML serializer.
  auto o = c->Create();
  EXPECT_NE(dynamic_cast<TXmlSerializer*>(o.get()), nullptr);
}

TEST(XmlSerializer, IntegerTextsAreDecimalOrHexadecimalAfterItsPrefix) {
  TXmlSerializer s;
  // $ and 0x both mark hexadecimal, so 1F gives 16 + 15 = 31. An x without the leading zero is no
  // prefix, whatever its case, and is refused.
  s.SetXml("<R><D>-12</D><H>$1F</H><Z>0x1f</Z><A>x1</A><B>X1F</B><L>x1</L></R>");
  s.BeginObjectRead("R");
  std::int32_t v = 0;
  std::int64_t w = 0;
  EXPECT_TRUE(s.TryGetInteger("D", v));
  EXPECT_EQ(v, -12);
  EXPECT_TRUE(s.TryGetInteger("H", v));
  EXPECT_EQ(v, 31);
  EXPECT_TRUE(s.TryGetInt64("Z", w));
  EXPECT_EQ(w, 31);
  EXPECT_THROW(s.TryGetInteger("A", v), EConvertError);
  EXPECT_THROW(s.TryGetInteger("B", v), EConvertError);
  EXPECT_THROW(s.TryGetInt64("L", w), EConvertError);
}

} // namespace

// Stands outside the unnamed namespace, whose members can still be named here, and has to follow
// the definition of TWalked.
QUIL_DEFINE_CLASSES(TWalked);

} // namespace quil
