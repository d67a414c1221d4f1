// Our documents against other parsers (xmllint, Python's), and their reformatting against ours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/data/WeekDays.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

// After the five characters with predefined entities come UTF-8 sequences of two, three and four
// bytes. The last, U+1F600, lies beyond the 16-bit range, so the UTF-16 variant has to carry it as
// a surrogate pair.
const std::string CSpecial = "<tag> & \"quoted\" 'single' \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80";
// An XML parser turns a raw CR LF into a single LF, so this text survives only if the carriage
// return is written as a character reference.
const std::string CWithBreaks = "line1\r\nline2\ttabbed";

void WriteRich(TXmlSerializer& s) {
  s.BeginObjectWrite("TRichRecord");
  // Attributes go to the element that is open at the time, here the root.
  s.AddStringAttributeToCurrentNode("version", "1 \"two\" <3>");
  s.AddString("Caption", CSpecial);
  s.AddString("Breaks", CWithBreaks);
  s.AddString("Empty", "");
  s.AddInteger("Count", -42);
  s.AddBoolean("Enabled", true);
  // One millisecond more would carry into the year 2000, so any rounding on the way shows in every
  // field.
  s.AddDateTime("Created", EncodeDateTime(1999, 12, 31, 23, 59, 59, 999));
  s.AddEnumSet("Days", TWeekDays{TWeekDay::wdMonday, TWeekDay::wdSunday});
  TStringList l;
  l.Add("first");
  // The empty line in the middle must come back as an entry of its own, or the list shrinks to
  // two.
  l.Add("");
  l.Add("x < y");
  s.AddStrings("Lines", &l);
  s.BeginObjectWrite("TPartList");
  for (const char* id : {"A", "B", "C"}) {
    s.BeginObjectWrite("TPart");
    s.AddString("Id", id);
    s.EndObjectWrite("TPart");
  }
  s.EndObjectWrite("TPartList");
  s.EndObjectWrite("TRichRecord");
}

// What a reader gets out of the document, as one text.
std::string Digest(TXmlSerializer& s, bool AWithBreaks = true) {
  // Each value is read with a fallback that differs from what was written, so a lost value shows
  // up in the text. The root is entered but not left again, so each call needs a freshly loaded
  // serializer.
  std::ostringstream o;
  if (!s.BeginObjectRead("TRichRecord"))
    return "no root";
  o << s.GetStringAttributeFromCurrentNode("version", "?") << '|' << s.GetString("Caption", "?") << '|';
  if (AWithBreaks)
    o << s.GetString("Breaks", "?") << '|';
  // An empty element yields the fallback, so <Empty/> and <Empty></Empty> both give "(empty)".
  o << s.GetString("Empty", "(empty)") << '|' << s.GetInteger("Count", 0) << '|' << s.GetBoolean("Enabled", false)
    << '|' << TSerializer::FormatDateTime(s.GetDateTime("Created", 0)) << '|';
  TWeekDays d;
  s.TryGetEnumSet("Days", d);
  o << d.ToBits() << '|';
  TStringList l;
  s.TryGetStrings("Lines", l);
  o << l.GetCommaText() << '|';
  if (s.BeginObjectRead("TPartList")) {
    auto it = s.GetIterator("");
    while (it->MoveNext()) {
      // Makes the iterator's item the one that the next BeginObjectRead enters; the matching
      // EndObjectRead goes back to the list.
      s.PrepareForIterator(*it);
      s.BeginObjectRead("TPart");
      o << s.GetString("Id", "?") << ',';
      s.EndObjectRead("TPart");
    }
    s.EndObjectRead("TPartList");
  }
  return o.str();
}

// Binary mode keeps CR LF as it is. The temporary stream is closed at the end of the statement, so
// the file is complete before a tool opens it.
void WriteFile(const std::filesystem::path& APath, const std::string& AText) {
  std::ofstream(APath, std::ios::binary) << AText;
}

// Zero means that the tool succeeded. Where the command already sends its output to a file, the
// added redirection sends the error messages there too.
int RunTool(const std::string& ACommand) {
  return std::system((ACommand + " 2>&1").c_str());
}

std::string Quote(const std::filesystem::path& APath) {
  return "'" + APath.string() + "'";
}

// Every test starts with the same document on disk in two layouts, and with the digest our own
// reader makes of it. The first test pins that digest to a literal; the others compare against it.
class XmlInterop : public ::testing::Test {
protected:
  void SetUp() override {
    WriteRich(FWriter);
    FWriter.SaveToFile(FDir / "readable.xml");
    WriteFile(FDir / "compact.xml", FWriter.GetXml());
    TXmlSerializer r;
    r.SetXml(FWriter.GetXml());
    FExpected = Digest(r);
    // A second serializer, because the first Digest has left its reader inside the root.
    TXmlSerializer r2;
    r2.SetXml(FWriter.GetXml());
    FExpectedNoBreaks = Digest(r2, false);
  }
  std::string DigestOfFile(const std::filesystem::path& APath, bool AWithBreaks = true) {
    TXmlSerializer s;
    s.LoadFromFile(APath.string());
    return Digest(s, AWithBreaks);
  }

  test::TempDir FDir;
  TXmlSerializer FWriter;
  std::string FExpected, FExpectedNoBreaks;
};

TEST_F(XmlInterop, OurDocumentsReadBackUnchanged) {
  // The boolean prints as 1, and the days as 130 = 2 + 128, bits 1 and 7. The comma text leaves
  // the empty line bare and quotes the one with spaces.
  EXPECT_EQ(FExpected, "1 \"two\" <3>|" + CSpecial + "|" + CWithBreaks +
                           "|(empty)|-42|1|1999-12-31T23:59:59.999Z|130|first,,\"x < y\"|A,B,C,");
  EXPECT_EQ(DigestOfFile(FDir / "readable.xml"), FExpected);
}

TEST_F(XmlInterop, XmllintAndPythonAcceptOurDocuments) {
  for (const char* f : {"readable.xml", "compact.xml"}) {
    EXPECT_EQ(RunTool("xmllint --noout " + Quote(FDir / f)), 0) << f;
    EXPECT_EQ(RunTool("/usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " +
                      Quote(FDir / f)),
              0)
        << f;
  }
}

TEST_F(XmlInterop, ReformattedVariantsReadTheSame) {
  // These steps are assertions because the digests below need the files they produce.
  ASSERT_EQ(RunTool("xmllint --format " + Quote(FDir / "compact.xml") + " > " + Quote(FDir / "xmllint-format.xml")), 0);
  ASSERT_EQ(RunTool("xmllint --encode UTF-16 " + Quote(FDir / "compact.xml") + " > " + Quote(FDir / "utf16.xml")), 0);
  ASSERT_EQ(RunTool("/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; "
                    "open(sys.argv[2], \"w\", encoding=\"utf-8\").write(E.canonicalize(from_file=sys.argv[1]))' " +
                    Quote(FDir / "readable.xml") + " " + Quote(FDir / "c14n.xml")),
            0);
  // Starts from the compact file, since minidom keeps existing indentation as text and would add
  // its own to it.
  ASSERT_EQ(
      RunTool(
          "/usr/bin/python3 -c 'import sys, xml.dom.minidom as M; "
          "open(sys.argv[2], \"wb\").write(M.parse(sys.argv[1]).toprettyxml(indent=\"    \", encoding=\"utf-8\"))' " +
          Quote(FDir / "compact.xml") + " " + Quote(FDir / "pretty.xml")),
      0);
  EXPECT_EQ(DigestOfFile(FDir / "xmllint-format.xml"), FExpected);
  EXPECT_EQ(DigestOfFile(FDir / "utf16.xml"), FExpected);
  EXPECT_EQ(DigestOfFile(FDir / "c14n.xml"), FExpected);
  // the pretty printer writes a carriage return raw, which any parser reads as a line feed
  EXPECT_EQ(DigestOfFile(FDir / "pretty.xml", false), FExpectedNoBreaks);
}

TEST_F(XmlInterop, HandWrittenVariants) {
  // character references, CDATA, explicit empty elements, other white space, single quotes
  const std::string LText =
      "<?xml version='1.0' encoding='UTF-8'?>\n"
      "<!-- written by hand -->\n"
      "<TRichRecord   version = '1 &quot;two&quot; &#60;3>' >\n"
      "  <Caption><![CDATA[<tag> & \"quoted\" ]]>&#39;single&apos; &#xE4;\xC3\xB6&#252; &#8364; &#x1F600;</Caption>\n"
      "  <Breaks>line1&#13;&#10;line2&#9;tabbed</Breaks>\n"
      "  <Empty></Empty>\n"
      "  <Count>\n-42\n</Count>\n"
      "  <Enabled>TRUE</Enabled>\n"
      "  <Created>1999-12-31T23:59:59.999Z</Created>\n"
      "  <Days>\n    <option>wdMonday</option>\n    <option>wdSunday</option>\n  </Days>\n"
      "  <Lines><string>first</string><string/><string>x &lt; y</string></Lines>\n"
      "  <TPartList>\n\t<TPart><Id>A</Id></TPart>\n\t<TPart><Id>B</Id></TPart><TPart><Id>C</Id></TPart>\r\n  "
      "</TPartList>\n"
      "</TRichRecord>\n";
  WriteFile(FDir / "hand.xml", LText);
  // Shows that the text is well-formed by another parser's judgement, so a differing digest points
  // to our reader.
  ASSERT_EQ(RunTool("xmllint --noout " + Quote(FDir / "hand.xml")), 0);
  EXPECT_EQ(DigestOfFile(FDir / "hand.xml"), FExpected);
}

} // namespace
} // namespace quil
