/*
 * Tests the plain XML form from bytes up to whole records. TXmlWriter and TXmlReader work on a
 * memory stream, TSimpleXmlSerializer puts named values on top of them, and the object mapper
 * drives the serializer for records with nested parts. A golden file pins the written bytes and is
 * also the input of the reading test. Reading goes forward through the document, so the tests ask
 * for elements in the order in which they stand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/data/QuilData.h"
#include "core/data/WeekDays.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/simplexml/SimpleXmlSerializer.h"
#include "core/simplexml/XmlReader.h"
#include "core/simplexml/XmlWriter.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

// Binary mode keeps line ends as they are in the file, which a comparison byte for byte needs. A
// file that cannot be opened gives an empty string, so the comparison fails instead of the helper.
std::string Golden(const char* AName) {
  std::ifstream f(quil::test::SourcePath("tests/core/simplexml") / "golden" / AName, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A serializer reading the given document; the stream lives as long as the fixture.
struct TReading {
  explicit TReading(std::string_view AText) {
    // Nothing rewinds the stream after this write; the tests rely on the reader to begin at the
    // first byte.
    Stream.WriteBuffer(AText);
    Serializer = std::make_unique<TSimpleXmlSerializer>(std::make_shared<TXmlReader>(Stream), nullptr);
  }
  // Declared before Serializer, so it is destroyed after it: the reader inside the serializer
  // refers to this stream until the end.
  TMemoryStream Stream;
  std::unique_ptr<TSimpleXmlSerializer> Serializer;
};

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

TEST(SimpleXml, WritesTheFormByteForByte) {
  TMemoryStream LStream;
  {
    // The first argument is the reader and the second the writer; a serializer for one direction
    // gets null for the other.
    TSimpleXmlSerializer s(nullptr, std::make_shared<TXmlWriter>(LStream));
    s.BeginObjectWrite("Request");
    s.AddString("Name", "a<b & c's");
    s.AddString("Quote", "\"x\" > y");
    s.AddString("Empty", "");
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break the "e" would become part of the last escape.
    s.AddString("Umlaut", "Gr\xC3\xBC\xC3\x9F"
                          "e");
    s.AddInteger("Count", -3);
    s.AddBoolean("Enabled", true);
    s.AddDateTime("Created", EncodeDateTime(2024, 5, 17, 13, 45, 7, 123));
    TStringList LLines;
    LLines.Add("one");
    LLines.Add("two");
    s.AddStrings("Lines", &LLines);
    s.AddEnumSet("Days", TWeekDays{TWeekDay::wdMonday, TWeekDay::wdFriday});
    s.EndObjectWrite("Request");
    EXPECT_EQ(s.GetDataAsString(), LStream.Bytes());
  }
  EXPECT_EQ(Golden("Request.xml"), LStream.Bytes());
  EXPECT_TRUE(LStream.Bytes().starts_with(std::string(kDeclaration) + "<Request><Name>a&lt;b &amp; c&apos;s</Name>"));
}

TEST(SimpleXml, ReadsWhatItWrote) {
  TReading r(Golden("Request.xml"));
  auto& s = *r.Serializer;
  ASSERT_TRUE(s.BeginObjectRead("REQUEST")) << "names compare ignoring case";
  EXPECT_EQ(1, s.GetHierarchyLevel());
  // The default "?" differs from each text in the file, so a value that was not found cannot pass
  // for one that was read. This matters most for Empty, where an empty default would hide the
  // difference.
  EXPECT_EQ("a<b & c's", s.GetString("Name", "?"));
  EXPECT_EQ("\"x\" > y", s.GetString("Quote", "?"));
  EXPECT_EQ("", s.GetString("Empty", "?"));
  EXPECT_EQ("Gr\xC3\xBC\xC3\x9F"
            "e",
            s.GetString("Umlaut", "?"));
  EXPECT_EQ(-3, s.GetInteger("Count", 0));
  EXPECT_TRUE(s.GetBoolean("Enabled", false));
  EXPECT_EQ(EncodeDateTime(2024, 5, 17, 13, 45, 7, 123), s.GetDateTime("Created", 0));
  TStringList LLines;
  ASSERT_TRUE(s.TryGetStrings("Lines", LLines));
  ASSERT_EQ(2, LLines.Count());
  EXPECT_EQ("two", LLines[1]);
  TWeekDays LDays;
  ASSERT_TRUE(s.TryGetEnumSet("Days", LDays));
  EXPECT_EQ((TWeekDays{TWeekDay::wdMonday, TWeekDay::wdFriday}), LDays);
  s.EndObjectRead("Request");
  EXPECT_EQ(0, s.GetHierarchyLevel());
}

TEST(SimpleXml, ValuesAndTags) {
  // a byte-order mark before the declaration reads the same as none
  TReading r("\xEF\xBB\xBF" + std::string(kDeclaration) +
             "\r\n <Root>\n\t<Name/><Name></Name>"
             "<Text>  a &#65; &foo; b  </Text><Other>1</Other></Root>");
  auto& s = *r.Serializer;
  ASSERT_TRUE(s.BeginObjectRead("Root"));
  // Two Name elements stand in a row. The first call takes the self-closing one, answers false and
  // leaves "unset" in place; the second call finds the pair of tags with nothing between and
  // answers true with an empty text. A false answer therefore still moves past the element.
  std::string v = "unset";
  EXPECT_FALSE(s.TryGetString("Name", v)) << "a self-closing element holds no value";
  EXPECT_EQ("unset", v);
  EXPECT_TRUE(s.TryGetString("Name", v));
  EXPECT_EQ("", v);
  // A numeric reference such as the one for 65 is not turned into "A", and the unknown entity is
  // no error. The blanks at both ends belong to the value as well.
  EXPECT_EQ("  a &#65; &foo; b  ", s.GetString("Text", "")) << "only the five entities are replaced";
  try {
    s.TryGetString("Name", v);
    FAIL() << "another element where a value is expected";
  } catch (const EXmlReaderException& e) {
    EXPECT_STREQ("Expected tag [Name] but found [Other]", e.what());
  }
  // Attribute calls are refused with an exception rather than ignored; the text expected for the
  // read names the method that was called and the serializer class.
  EXPECT_THROW(s.AddStringAttributeToCurrentNode("a", "b"), ENotSupportedException);
  try {
    s.GetIntegerAttributeFromCurrentNode("a", 0);
  } catch (const ENotSupportedException& e) {
    EXPECT_STREQ("Method [GetIntegerAttributeFromCurrentNode] is not supported by TSimpleXmlSerializer", e.what());
  }
}

TEST(SimpleXml, ReaderTagResults) {
  TMemoryStream LStream;
  LStream.WriteBuffer(std::string_view("<a><b/></a x><c>"));
  TXmlReader LReader(LStream);
  std::string t;
  // Peeking does not consume: the ReadTag after it still delivers the same tag "a".
  EXPECT_EQ(TReadTagResult::rtSuccess, LReader.PeekTag(t));
  EXPECT_EQ(TReadTagResult::rtSuccess, LReader.ReadTag(t));
  EXPECT_EQ("a", t);
  // A self-closing tag answers rtFailed, but its text is handed out with the slash and the reader
  // has moved on, since the next call already sees the closing tag.
  EXPECT_EQ(TReadTagResult::rtFailed, LReader.ReadTag(t));
  EXPECT_EQ("b/", t);
  EXPECT_EQ(TReadTagResult::rtReadClosingTag, LReader.ReadTag(t));
  EXPECT_EQ("a x", t) << "the tag text is not split";
  // "c" is an ordinary opening tag, yet the answer is rtFailed because no byte follows it.
  // ReadValue then answers false, and a further ReadTag with nothing left to read raises.
  EXPECT_EQ(TReadTagResult::rtFailed, LReader.ReadTag(t)) << "the data ends right after the tag";
  EXPECT_FALSE(LReader.ReadValue(t));
  EXPECT_THROW(LReader.ReadTag(t), EXmlReaderException);
}

// Outside input: what the form does not hold is refused, never expanded or guessed at.
TEST(SimpleXml, RefusesMalformedInput) {
  const std::string LDecl(kDeclaration);
  for (const std::string& LDoc : {
           LDecl + "<!DOCTYPE r [<!ENTITY x \"y\">]><r>&x;</r>",
           LDecl + "<r><!-- note --></r>",
           LDecl + "<r><![CDATA[x]]></r>",
           LDecl + "<?xml version=\"1.0\"?><r></r>",
           LDecl + "<r><Name>abc",
           LDecl + "<r><Name",
           LDecl + "text<r></r>",
           std::string(),
       }) {
    // The documents fail at different stages, some possibly as soon as the reader starts, so
    // creating, reading and closing all stand inside the checked statement. Exceptions derived
    // from Exception count too.
    EXPECT_THROW(
        {
          TReading r(LDoc);
          auto& s = *r.Serializer;
          s.BeginObjectRead("r");
          s.GetString("Name", "");
          s.EndObjectRead("r");
          s.EndObjectRead("r");
        },
        Exception)
        << LDoc;
  }
}

TEST(SimpleXml, IteratorWalksTheItemsOfAList) {
  TReading r(std::string(kDeclaration) + "<R><Items><Value>1</Value><Value>2</Value></Items><Date>abc</Date></R>");
  auto& s = *r.Serializer;
  ASSERT_TRUE(s.BeginObjectRead("R"));
  ASSERT_TRUE(s.BeginObjectRead("Items"));
  std::vector<int> LValues;
  // The walk ends when the closing tag of Items comes up. Leaving the level stays the caller's
  // task, which is why EndObjectRead follows the loop.
  auto LIterator = s.GetIterator("Value");
  while (LIterator->MoveNext()) {
    EXPECT_EQ("Value", LIterator->GetCurrentName());
    LValues.push_back(LIterator->AsInteger());
  }
  EXPECT_EQ((std::vector<int>{1, 2}), LValues);
  s.EndObjectRead("Items");
  auto LDate = s.GetIterator("");
  ASSERT_TRUE(LDate->MoveNext());
  EXPECT_EQ("Date", LDate->GetCurrentName());
  // A text that is no date gives NoDateTime instead of an exception.
  EXPECT_EQ(NoDateTime, LDate->AsDateTime());
  EXPECT_EQ("abc", LDate->AsString()) << "the value is read once and kept";
  EXPECT_FALSE(LDate->MoveNext()) << "the closing tag of R ends the walk";
}

// The iterator's date-time of one value text.
TDateTime IteratedDate(const std::string& AText) {
  TReading r(std::string(kDeclaration) + "<R><D>" + AText + "</D></R>");
  auto& s = *r.Serializer;
  // EXPECT is used since ASSERT returns without a value and so does not compile in a function that
  // returns a date-time.
  EXPECT_TRUE(s.BeginObjectRead("R"));
  auto LIterator = s.GetIterator("D");
  EXPECT_TRUE(LIterator->MoveNext());
  return LIterator->AsDateTime();
}

TEST(SimpleXml, IteratorDatesAreIsoTextsWithTheirOffsetApplied) {
  const TDateTime LStamp = EncodeDateTime(2024, 5, 17, 13, 45, 7, 123);
  // One zone lies east of UTC and the other west. The expected values are the same in both, which
  // proves that a text without an offset, or with "Z", is taken as it stands and not shifted.
  for (const char* LZone : {quil::test::CentralEuropeTZ, "EST5EDT,M3.2.0,M11.1.0"}) {
    quil::test::TimeZoneOverride LOverride(LZone);
    // The fraction counts as a decimal part, so ".1" is 100 milliseconds, and digits after the
    // third are dropped: ".123456" gives 123. Wrong separators, trailing characters, an offset
    // with a single digit, a day missing from the calendar and hour 24 each give NoDateTime, so a
    // text is taken whole or not at all.
    struct {
      const char* Text;
      TDateTime Expected;
    } LCases[] = {
        {"2020-01-02", EncodeDate(2020, 1, 2)},
        {"2024-05-17T13:45", EncodeDateTime(2024, 5, 17, 13, 45, 0, 0)},
        {"2024-05-17T13:45:07", EncodeDateTime(2024, 5, 17, 13, 45, 7, 0)},
        {"2024-05-17T13:45:07.1", EncodeDateTime(2024, 5, 17, 13, 45, 7, 100)},
        {"2024-05-17T13:45:07.123456", LStamp},
        // what the serializers write: the local value, marked "Z"
        {"2024-05-17T13:45:07.123Z", LStamp},
        {"2020x01y02", NoDateTime},
        {"2024-05-17 13:45", NoDateTime},
        {"2024-05-17T13.45", NoDateTime},
        {"2024-05-17T13:45:07,123", NoDateTime},
        {"2024-05-17T13:45:07.123+02:00x", NoDateTime},
        {"2024-05-17T13:45+2", NoDateTime},
        {"2024-05-17T13:45Zx", NoDateTime},
        {"2024-02-30", NoDateTime},
        {"2024-05-17T24:00", NoDateTime},
        {"0000-00-00T00:00:00.000Z", NoDateTime},
        {"", NoDateTime},
    };
    for (const auto& c : LCases)
      EXPECT_EQ(IteratedDate(c.Text), c.Expected) << c.Text << " in " << LZone;
  }
  // an offset is converted from, across both changes of the summer time
  struct {
    // The text is brought to UTC and then to local time with the rule valid at that moment. 10:00
    // at -02:00 is 12:00 UTC, and the Central European summer adds two hours: 14:00. On 31 March
    // 01:30 UTC gives 03:30, because the local hour from 2 to 3 does not exist that night.
    const char* Zone;
    const char* Text;
    // In autumn one local hour happens twice, so two instants share a result: 00:30 and 01:30 UTC
    // on 27 October both give 02:30. The last row is 12:00 less 5:30, that is 06:30 UTC, which is
    // 01:30 five hours west.
    TDateTime Expected;
  } LOffsets[] = {
      {quil::test::CentralEuropeTZ, "2024-01-15T10:00:00+00:00", EncodeDateTime(2024, 1, 15, 11, 0, 0, 0)},
      {quil::test::CentralEuropeTZ, "2024-07-15T10:00:00-02:00", EncodeDateTime(2024, 7, 15, 14, 0, 0, 0)},
      {quil::test::CentralEuropeTZ, "2024-03-31T00:30:00+00:00", EncodeDateTime(2024, 3, 31, 1, 30, 0, 0)},
      {quil::test::CentralEuropeTZ, "2024-03-31T01:30:00+00:00", EncodeDateTime(2024, 3, 31, 3, 30, 0, 0)},
      {quil::test::CentralEuropeTZ, "2024-10-27T00:30:00+00:00", EncodeDateTime(2024, 10, 27, 2, 30, 0, 0)},
      {quil::test::CentralEuropeTZ, "2024-10-27T01:30:00+00:00", EncodeDateTime(2024, 10, 27, 2, 30, 0, 0)},
      {quil::test::CentralEuropeTZ, "2024-10-27T02:30:00+00:00", EncodeDateTime(2024, 10, 27, 3, 30, 0, 0)},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-03-10T06:30:00+00:00", EncodeDateTime(2024, 3, 10, 1, 30, 0, 0)},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-03-10T07:30:00+00:00", EncodeDateTime(2024, 3, 10, 3, 30, 0, 0)},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-11-03T05:30:00+00:00", EncodeDateTime(2024, 11, 3, 1, 30, 0, 0)},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-11-03T06:30:00+00:00", EncodeDateTime(2024, 11, 3, 1, 30, 0, 0)},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-11-03T12:00:00+05:30", EncodeDateTime(2024, 11, 3, 1, 30, 0, 0)},
  };
  for (const auto& c : LOffsets) {
    // The override must be in place before the text is read, because the conversion uses the zone
    // current at that time. It is made anew in each pass, as the rows differ in their zone.
    quil::test::TimeZoneOverride LOverride(c.Zone);
    EXPECT_EQ(IteratedDate(c.Text), c.Expected) << c.Text << " in " << c.Zone;
  }
}

// Records with nested records and lists go through the object mapper.
class TSimplePart : public TQuilData {
  QUIL_RECORD(TSimplePart, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Name, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Size, 0, Mapping{});
};
// Mixes the kinds of property the mapper has to handle: plain values, a set, a list of records and
// one nested record.
class TSimpleOrder : public TQuilData {
  QUIL_RECORD(TSimpleOrder, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Caption, {}, Mapping{});
  QUIL_PROPERTY(TWeekDays, Days, {}, Mapping{});
  QUIL_PROPERTY(double, Ratio, 0.0, Mapping{});
  QUIL_OBJECT(TObjectList<TSimplePart>, Parts, (true), Mapping{});
  // Takes a part handed over as a unique_ptr and is null until one is set; null is also what has
  // to come back when there was none.
  QUIL_OWNED(TSimplePart, Main, Mapping{});
};
QUIL_DEFINE_AND_REGISTER_CLASSES(TSimplePart, TSimpleOrder);

TEST(SimpleXml, RecordsRoundTripThroughTheObjectMapper) {
  TSimpleOrder LOrder;
  LOrder.SetCaption("x & y");
  LOrder.SetDays({TWeekDay::wdSunday});
  // A quarter has an exact binary form, so the value read back may be compared for equality.
  LOrder.SetRatio(0.25);
  for (const char* LName : {"first", "second"}) {
    auto LPart = std::make_unique<TSimplePart>();
    LPart->SetName(LName);
    LPart->SetSize(7);
    LOrder.GetParts().Add(std::move(LPart));
  }
  auto LMain = std::make_unique<TSimplePart>();
  LMain->SetName("main");
  LOrder.SetMain(std::move(LMain));
  TMemoryStream LStream;
  {
    TSimpleXmlSerializer LWriter(nullptr, std::make_shared<TXmlWriter>(LStream));
    ASSERT_TRUE(TSerializerObjectMapperWithExplicitListName::WriteToSerializer(LOrder, LWriter));
  }
  // No line break or tab was put into the texts above, so one found here could only be layout
  // added by the writer.
  EXPECT_EQ(std::string::npos, LStream.Bytes().find_first_of("\r\n\t")) << LStream.Bytes();

  TSimpleOrder LRead;
  TSimpleXmlSerializer LReader(std::make_shared<TXmlReader>(LStream), nullptr);
  ASSERT_TRUE(TSerializerObjectMapperWithExplicitListName::ReadFromSerializer(LRead, LReader)) << LStream.Bytes();
  EXPECT_EQ("x & y", LRead.GetCaption());
  EXPECT_EQ(TWeekDays{TWeekDay::wdSunday}, LRead.GetDays());
  EXPECT_EQ(0.25, LRead.GetRatio());
  ASSERT_EQ(2u, LRead.GetParts().Count());
  // Checking the second part shows both that the list went on after its first item and that the
  // order was kept.
  EXPECT_EQ("second", LRead.GetParts()[1]->GetName());
  EXPECT_EQ(7, LRead.GetParts()[1]->GetSize());
  ASSERT_NE(nullptr, LRead.GetMain());
  EXPECT_EQ("main", LRead.GetMain()->GetName());

  // an empty set and an empty list, followed by further values
  TSimpleOrder LEmpty;
  LEmpty.SetCaption("empty");
  // Ratio is declared between the empty set and the empty list. It comes back as 2 only if reading
  // the empty set stopped at the right place.
  LEmpty.SetRatio(2);
  TMemoryStream LEmptyStream;
  {
    TSimpleXmlSerializer LWriter(nullptr, std::make_shared<TXmlWriter>(LEmptyStream));
    ASSERT_TRUE(TSerializerObjectMapperWithExplicitListName::WriteToSerializer(LEmpty, LWriter));
  }
  // A second reader on its own stream; the writer's scope has closed before the data is read.
  TSimpleXmlSerializer LEmptyReader(std::make_shared<TXmlReader>(LEmptyStream), nullptr);
  TSimpleOrder LReadEmpty;
  ASSERT_TRUE(TSerializerObjectMapperWithExplicitListName::ReadFromSerializer(LReadEmpty, LEmptyReader))
      << LEmptyStream.Bytes();
  EXPECT_TRUE(LReadEmpty.GetDays().Empty());
  EXPECT_EQ(2.0, LReadEmpty.GetRatio());
  EXPECT_EQ(0u, LReadEmpty.GetParts().Count());
  // An owned record that was never set must stay null and not turn into an empty part.
  EXPECT_EQ(nullptr, LReadEmpty.GetMain());
}

} // namespace

} // namespace quil
