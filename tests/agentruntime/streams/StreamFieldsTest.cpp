/*
 * Pins down the byte format of single stream fields and checks that the readers undo the writers.
 * Numbers are stored little-endian, while texts, lists and streams carry a four-byte count of the
 * bytes that follow. Fields have no type tag, so a reader must ask for them in the order they were
 * written and rewind the stream first. The later tests cover compression, damaged counts and the
 * encoding marker that may precede a text.
 */
#include "agentruntime/streams/StreamReadWriteFunctions.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace quil {
namespace {

// Gives two digits per byte with spaces between, so the bytes AB 01 become "AB 01". The loop
// variable is unsigned to keep bytes from 80 up from being sign-extended into more digits.
std::string Hex(std::string_view ABytes) {
  std::string text;
  for (unsigned char c : ABytes) {
    // Two digits, the space and the terminating NUL.
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X ", c);
    text += byte;
  }
  if (!text.empty())
    text.pop_back();
  return text;
}

// Runs one writer on a fresh stream. The bytes are copied out before the local stream is
// destroyed.
std::string Written(const std::function<void(TStream&)>& AWrite) {
  TMemoryStream stream;
  AWrite(stream);
  return std::string(stream.Bytes());
}

// Rewinds after writing, since the position would otherwise stand at the end and a reader would
// find nothing. The returned reference is the caller's own stream.
TMemoryStream& Load(TMemoryStream& AStream, std::string_view ABytes) {
  AStream.WriteBuffer(ABytes);
  AStream.SetPosition(0);
  return AStream;
}

TEST(StreamFieldsTest, GoldenBytes) {
  TStringList list;
  list.Add("a");
  list.Add("b");
  TStringList empty;
  TMemoryStream xyz;
  xyz.WriteBuffer(std::string_view("xyz"));
  TMemoryStream nothing;

  // The text list is stored as UTF-16 with a byte order mark and CR LF after each line: 2 bytes
  // for the mark plus 6 units of 2 bytes for "a", "b" and their line ends make 14, hex 0E. An
  // empty list still stores the mark. The marker "[Encoding:UTF8]" has 15 characters, hex 0F, and
  // stands as a text field of its own before the text it describes.
  const struct {
    const char* Name;
    std::function<void(TStream&)> Write;
    std::string Expected;
  } cases[] = {
      {"true", [](TStream& s) { AddField(true, s); }, "01 00 00 00"},
      {"false", [](TStream& s) { AddField(false, s); }, "00 00 00 00"},
      {"byte", [](TStream& s) { AddField(uint8_t{0xAB}, s); }, "AB"},
      {"word", [](TStream& s) { AddField(uint16_t{0x1234}, s); }, "34 12"},
      {"integer", [](TStream& s) { AddField(int32_t{-2}, s); }, "FE FF FF FF"},
      {"cardinal", [](TStream& s) { AddField(uint32_t{0x80000001u}, s); }, "01 00 00 80"},
      {"int64", [](TStream& s) { AddField(int64_t{0x0102030405060708}, s); }, "08 07 06 05 04 03 02 01"},
      {"float", [](TStream& s) { AddField(1.0, s); }, "00 00 00 00 00 00 F0 3F"},
      {"text", [](TStream& s) { AddField("\xC3\xA9", s); }, "02 00 00 00 C3 A9"},
      {"empty text", [](TStream& s) { AddField("", s); }, "00 00 00 00"},
      {"text list", [&](TStream& s) { AddField(list, s); }, "0E 00 00 00 FF FE 61 00 0D 00 0A 00 62 00 0D 00 0A 00"},
      {"empty text list", [&](TStream& s) { AddField(empty, s); }, "02 00 00 00 FF FE"},
      {"stream", [&](TStream& s) { AddField(xyz, s, false); }, "03 00 00 00 78 79 7A"},
      {"empty stream", [&](TStream& s) { AddField(nothing, s, false); }, "00 00 00 00"},
      {"marker", [](TStream& s) { AddEncodingMarker("UTF8", s); },
       "0F 00 00 00 5B 45 6E 63 6F 64 69 6E 67 3A 55 54 46 38 5D"},
      {"compressed text, uncompressed", [](TStream& s) { AddCompressedString("hi", s, false); },
       "0F 00 00 00 5B 45 6E 63 6F 64 69 6E 67 3A 55 54 46 38 5D 02 00 00 00 68 69"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Hex(Written(c.Write)), c.Expected) << c.Name;
}

TEST(StreamFieldsTest, ReadersReturnWhatWasWritten) {
  TMemoryStream stream;
  TStringList list;
  list.Add("eins");
  list.Add("zw\xC3\xB6lf");
  AddField(true, stream);
  AddField(uint8_t{7}, stream);
  AddField(uint16_t{65535}, stream);
  AddField(int32_t{-5}, stream);
  AddField(uint32_t{4000000000u}, stream);
  AddField(int64_t{-1234567890123}, stream);
  AddField(2.5, stream);
  AddField("\xE2\x82\xAC text", stream);
  AddField(list, stream);
  // Read back below as a bool: only a stored 1 may count as true.
  AddField(int32_t{2}, stream);
  stream.SetPosition(0);

  EXPECT_TRUE(ReadBool(stream));
  EXPECT_EQ(ReadByte(stream), 7);
  EXPECT_EQ(ReadWord(stream), 65535);
  EXPECT_EQ(ReadInteger(stream), -5);
  EXPECT_EQ(ReadCardinal(stream), 4000000000u);
  EXPECT_EQ(ReadInt64(stream), -1234567890123);
  EXPECT_EQ(ReadFloat(stream), 2.5);
  EXPECT_EQ(ReadString(stream), "\xE2\x82\xAC text");
  TStringList back;
  // An entry that must be gone after reading, which shows that ReadStrings replaces the list and
  // does not append to it.
  back.Add("old");
  EXPECT_TRUE(ReadStrings(stream, back));
  EXPECT_TRUE(back.Equals(list));
  EXPECT_FALSE(ReadBool(stream)) << "a stored 2 is not true";
  EXPECT_THROW(ReadInteger(stream), EReadError) << "past the end";
}

TEST(StreamFieldsTest, EmptyStreamFieldLeavesTheDestinationAsItWas) {
  TMemoryStream stream;
  TMemoryStream nothing;
  AddField(nothing, stream, false);
  stream.SetPosition(0);
  TMemoryStream dest;
  dest.WriteBuffer(std::string_view("keep"));
  // The field was written uncompressed but is read as compressed. This works because a count of
  // zero leaves nothing to decompress. The content stays, yet the position moves from 4 back to 0.
  ReadStream(stream, dest, true);
  EXPECT_EQ(dest.Bytes(), "keep");
  EXPECT_EQ(dest.GetPosition(), 0);
}

TEST(StreamFieldsTest, StreamsRoundTripPlainAndCompressed) {
  std::string data;
  for (int i = 0; i < 5000; ++i)
    data += "line " + std::to_string(i % 17) + "\n";
  TMemoryStream source;
  // Leaves the source positioned at its end. AddField must still write it from the start, and do
  // so again in the second round.
  source.WriteBuffer(data);

  for (bool compress : {false, true}) {
    TMemoryStream stream;
    AddField(source, stream, compress);
    // A guard value behind the field: it reads correctly only if ReadStream consumed exactly its
    // own bytes.
    AddField(int32_t{77}, stream);
    if (compress) {
      EXPECT_LT(stream.GetSize(), static_cast<int64_t>(data.size()) / 4);
    }
    stream.SetPosition(0);
    TMemoryStream dest;
    // Twice as long as the data, so a destination that is overwritten but not shortened would keep
    // a tail of z.
    dest.WriteBuffer(std::string(data.size() * 2, 'z'));
    ReadStream(stream, dest, compress);
    EXPECT_EQ(dest.Bytes(), data) << compress;
    EXPECT_EQ(dest.GetPosition(), 0);
    EXPECT_EQ(ReadInteger(stream), 77);
  }
}

TEST(StreamFieldsTest, CompressedFieldIsRawDeflateThatPythonReads) {
  test::TempDir dir;
  const std::string data(3000, 'q');
  TMemoryStream source;
  source.WriteBuffer(data);
  TMemoryStream stream;
  AddField(source, stream, true);
  const std::string file = (dir / "field.bin").string();
  stream.SaveToFile(file);
  // The count must equal the number of compressed bytes after it, not the 3000 bytes they expand
  // to. The window argument -15 makes zlib expect raw deflate without header or checksum.
  const std::string command = "/usr/bin/python3 -c \"import sys,zlib; d=open(sys.argv[1],'rb').read(); "
                              "n=int.from_bytes(d[:4],'little'); assert n==len(d)-4; "
                              "sys.exit(0 if zlib.decompress(d[4:],-15)==b'q'*3000 else 1)\" " +
                              file;
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(StreamFieldsTest, CorruptLengthsAreRefusedBeforeAllocating) {
  // The counts claim 2147483647, -2, 16 and 1073741824 bytes while a few follow; the deflate case
  // has a correct count but an invalid block type, and the last one has two of the four count
  // bytes. Lengths are given explicitly because of embedded NULs, and literals are split where a
  // following letter would be taken into the hex escape.
  const struct {
    const char* Name;
    std::string Bytes;
    std::function<void(TStream&)> Read;
  } cases[] = {
      {"text too long",
       std::string("\xFF\xFF\xFF\x7F"
                   "abc",
                   7),
       [](TStream& s) { ReadString(s); }},
      {"negative text",
       std::string("\xFE\xFF\xFF\xFF"
                   "abc",
                   7),
       [](TStream& s) { ReadString(s); }},
      {"list too long", std::string("\x10\x00\x00\x00\xFF\xFE", 6),
       [](TStream& s) {
         TStringList l;
         ReadStrings(s, l);
       }},
      {"stream too long", std::string("\x00\x00\x00\x40xyz", 7),
       [](TStream& s) {
         TMemoryStream d;
         ReadStream(s, d, false);
       }},
      {"not deflate", std::string("\x03\x00\x00\x00\xFF\xFF\xFF", 7),
       [](TStream& s) {
         TMemoryStream d;
         ReadStream(s, d, true);
       }},
      {"short count", std::string("\x01\x00", 2), [](TStream& s) { ReadString(s); }},
  };
  for (const auto& c : cases) {
    TMemoryStream stream;
    EXPECT_THROW(c.Read(Load(stream, c.Bytes)), EStreamError) << c.Name;
  }
}

TEST(StreamFieldsTest, EncodingMarkers) {
  TMemoryStream stream;
  AddField("abc", stream);
  stream.SetPosition(0);
  // The test only peeks: the position must not move, or the caller could no longer read the field
  // as ordinary text.
  EXPECT_FALSE(FieldIsEncodingMarker(stream));
  EXPECT_EQ(stream.GetPosition(), 0);
  std::string name = "x";
  // Without a marker the name is cleared, not left at its old value, and the field stays unread.
  ReadEncodingMarker(stream, name);
  EXPECT_EQ(name, "");
  EXPECT_EQ(stream.GetPosition(), 0);

  TMemoryStream marked;
  AddField("[encoding:Latin1]", marked);
  marked.SetPosition(0);
  EXPECT_TRUE(FieldIsEncodingMarker(marked)) << "the start is compared ignoring case";
  ReadEncodingMarker(marked, name);
  EXPECT_EQ(name, "Latin1");
  EXPECT_EQ(marked.GetPosition(), marked.GetSize());

  TMemoryStream limit;
  // The brackets and "Encoding:" take 11 characters, so a name of 244 gives exactly 255, stored
  // behind a four-byte count.
  EXPECT_NO_THROW(AddEncodingMarker(std::string(244, 'n'), limit));
  EXPECT_EQ(limit.GetSize(), 4 + 255);
  TMemoryStream over;
  try {
    AddEncodingMarker(std::string(245, 'n'), over);
    FAIL() << "an oversized marker was written";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "EncodingMarker exceeds sizelimit of 255");
  }
  // The limit is checked before writing, so not even the count is left in the stream.
  EXPECT_EQ(over.GetSize(), 0);
}

TEST(StreamFieldsTest, CompressedStringsAndTheirEncodings) {
  for (bool compress : {false, true}) {
    TMemoryStream stream;
    AddCompressedString("gr\xC3\xBC\xC3\x9F"
                        "e",
                        stream, compress);
    stream.SetPosition(0);
    std::string text;
    ReadCompressedString(stream, compress, text);
    EXPECT_EQ(text, "gr\xC3\xBC\xC3\x9F"
                    "e");
  }
  // Without a marker the bytes are Windows-1252.
  TMemoryStream legacy;
  TMemoryStream bytes;
  // The byte 80 is the telling one: it is the euro sign in Windows-1252 but a control character in
  // Latin-1.
  bytes.WriteBuffer(std::string_view("caf\xE9 \x80"));
  AddField(bytes, legacy, false);
  legacy.SetPosition(0);
  std::string text;
  ReadCompressedString(legacy, false, text);
  EXPECT_EQ(text, "caf\xC3\xA9 \xE2\x82\xAC");
}

} // namespace
} // namespace quil
