#include "platform/rtl/TextEncoding.h"

#include <gtest/gtest.h>

using namespace quil;

namespace {

std::string Bytes(std::initializer_list<int> AValues) {
  std::string s;
  for (int v : AValues)
    s += static_cast<char>(v);
  return s;
}

const std::string Fffd = "\xEF\xBF\xBD";

} // namespace

TEST(TextEncoding, Utf8ToUtf16LEAndBack) {
  struct Case {
    std::string Utf8;
    std::string Utf16LE;
  };
  const Case cases[] = {
      {"", ""},
      {"A", Bytes({'A', 0})},
      {std::string("a\0b", 3), Bytes({'a', 0, 0, 0, 'b', 0})},
      {"\xC3\xA4", Bytes({0xE4, 0x00})},                     // ä
      {"\xE2\x82\xAC", Bytes({0xAC, 0x20})},                 // €
      {"\xEF\xBB\xBF", Bytes({0xFF, 0xFE})},                 // U+FEFF kept as a character
      {"\xF0\x9F\x98\x80", Bytes({0x3D, 0xD8, 0x00, 0xDE})}, // U+1F600, a surrogate pair
      {"\xF4\x8F\xBF\xBF", Bytes({0xFF, 0xDB, 0xFF, 0xDF})}, // U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16LE(c.Utf8), c.Utf16LE);
    EXPECT_EQ(Utf16LEToUtf8(c.Utf16LE), c.Utf8);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.Utf8)), c.Utf8);
    EXPECT_EQ(Utf16Length(c.Utf8), c.Utf16LE.size() / 2);
  }
}

TEST(TextEncoding, BadUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string Input;
    std::string Sanitized;
  };
  const Case cases[] = {
      {"\x80", Fffd},            // a lone continuation byte
      {"a\xC3", "a" + Fffd},     // cut short at the end
      {"\xC3(", Fffd + "("},     // the next character survives
      {"\xC0\xAF", Fffd + Fffd}, // overlong
      {"\xE0\x80\xAF", Fffd + Fffd + Fffd},
      {"\xED\xA0\x80", Fffd + Fffd + Fffd},            // an encoded surrogate
      {"\xF4\x90\x80\x80", Fffd + Fffd + Fffd + Fffd}, // above U+10FFFF
      {"\xF0\x9F\x98", Fffd},                          // one truncated sequence, one mark
      {"\xFF\xFE", Fffd + Fffd},
      {"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SanitizeUtf8(c.Input), c.Sanitized);
    EXPECT_EQ(IsValidUtf8(c.Input), c.Input == c.Sanitized);
    EXPECT_EQ(Utf16LEToUtf8(Utf8ToUtf16LE(c.Input)), c.Sanitized);
  }
  EXPECT_TRUE(IsValidUtf8(Fffd)); // a replacement character in the text is no error
}

TEST(TextEncoding, LoneSurrogatesAndOddBytesInUtf16) {
  EXPECT_EQ(Utf16LEToUtf8(Bytes({0x3D, 0xD8})), Fffd);                    // high alone at the end
  EXPECT_EQ(Utf16LEToUtf8(Bytes({0x3D, 0xD8, 'a', 0})), Fffd + "a");      // high before a letter
  EXPECT_EQ(Utf16LEToUtf8(Bytes({0x00, 0xDE, 'a', 0})), Fffd + "a");      // low alone
  EXPECT_EQ(Utf16LEToUtf8(Bytes({0x00, 0xDE, 0x3D, 0xD8})), Fffd + Fffd); // the wrong order
  EXPECT_EQ(Utf16LEToUtf8(Bytes({'a', 0, 'b'})), "a" + Fffd);             // an odd last byte
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800}), Fffd);
}

TEST(TextEncoding, Windows1252BothWays) {
  struct Case {
    std::string Utf8;
    std::string Cp1252;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\x80"}, // €
      {"\xE2\x80\x9A", "\x82"}, // ‚
      {"\xC6\x92", "\x83"},     // ƒ
      {"\xE2\x80\xA6", "\x85"}, // …
      {"\xC5\xA0", "\x8A"},     // Š
      {"\xE2\x80\x9C\xE2\x80\x9D", "\x93\x94"},
      {"\xE2\x84\xA2", "\x99"}, // ™
      {"\xC5\xB8", "\x9F"},     // Ÿ
      {"\xC2\x81", "\x81"},     // the unused bytes stand for C1 controls
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},
      {"\xC3\x84pfel", "\xC4pfel"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWin1252(c.Utf8), c.Cp1252) << c.Utf8;
    EXPECT_EQ(Win1252ToUtf8(c.Cp1252), c.Utf8) << c.Utf8;
  }
  // What the code page lacks becomes "?", as does bad input.
  EXPECT_EQ(Utf8ToWin1252("\xC4\x80 \xE4\xB8\xAD \xF0\x9F\x98\x80"), "? ? ?");
  EXPECT_EQ(Utf8ToWin1252("a\xC3"
                          "b\x80"),
            "a?b?");
  EXPECT_EQ(Utf8ToWin1252(Fffd), "?");
  // Every byte survives the trip through UTF-8.
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

TEST(TextEncoding, DecodeByByteOrderMarkElseAsAsked) {
  EXPECT_EQ(DecodeText("\xEF\xBB\xBFx", TTextEncoding::Ansi), "x");
  EXPECT_EQ(DecodeText(Bytes({0xFF, 0xFE, 'x', 0}), TTextEncoding::Utf8), "x");
  EXPECT_EQ(DecodeText(Bytes({0xFE, 0xFF, 0, 'x', 0x20, 0xAC}), TTextEncoding::Utf8), "x\xE2\x82\xAC");
  EXPECT_EQ(DecodeText("\xE4", TTextEncoding::Ansi), "\xC3\xA4");
  EXPECT_EQ(DecodeText("\xE4", TTextEncoding::Utf8), Fffd);
  EXPECT_EQ(DecodeText(Bytes({'x', 0}), TTextEncoding::Utf16LE), "x");
  EXPECT_EQ(EncodeText("x", TTextEncoding::Utf16LE), Bytes({0xFF, 0xFE, 'x', 0}));
  EXPECT_EQ(EncodeText("\xC3\xA4", TTextEncoding::Ansi), "\xE4");
  EXPECT_EQ(EncodeText("a\x80", TTextEncoding::Utf8), "a" + Fffd);
}
