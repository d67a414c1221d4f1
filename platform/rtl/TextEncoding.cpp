/*
 * Converts text between UTF-8, UTF-16 and Windows-1252 by way of single code points. NextCodePoint
 * reads UTF-8 for every function that takes it, and AppendUtf8 writes it for every function that
 * returns it. Two templates hold the surrogate handling, so the forms with char16_t units and with
 * little-endian bytes differ only in the small functions passed in. DecodeText and EncodeText sit
 * on top and choose a conversion by byte-order mark or by the requested encoding.
 */
#include "platform/rtl/TextEncoding.h"

#include <cstdint>

namespace quil {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one code point at AIndex and moves past it. A bad sequence yields U+FFFD for its
// longest valid start (at least one byte), so that the next character survives; ABad tells
// it from a U+FFFD in the text.
char32_t NextCodePoint(std::string_view S, std::size_t& AIndex, bool& ABad) noexcept {
  // Set first, so that each early return below reports a bad sequence; only the two complete
  // decodes clear it.
  ABad = true;
  const auto b0 = static_cast<unsigned char>(S[AIndex++]);
  if (b0 < 0x80) {
    ABad = false;
    return b0;
  }
  std::size_t need;
  // The range allowed for the next byte. Some lead bytes narrow it for the second byte only.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  char32_t cp;
  // 0xC0 and 0xC1 are left out because they could only begin an overlong form of an ASCII
  // character.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // After 0xE0 a second byte below 0xA0 would encode a value under 0x800, which has a shorter
    // form.
    if (b0 == 0xE0)
      lo = 0xA0;
    else if (b0 == 0xED)
      hi = 0x9F; // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0)
      lo = 0x90;
    else if (b0 == 0xF4)
      hi = 0x8F; // nothing above U+10FFFF
  } else {
    // A stray continuation byte or an impossible lead byte; just this one byte is consumed.
    return Replacement;
  }
  for (std::size_t k = 0; k < need; ++k) {
    if (AIndex >= S.size())
      return Replacement;
    const auto b = static_cast<unsigned char>(S[AIndex]);
    // The offending byte is not consumed, so the next call starts with it: E2 82 41 gives U+FFFD
    // and then "A".
    if (b < lo || b > hi)
      return Replacement;
    lo = 0x80;
    hi = 0xBF;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    ++AIndex;
  }
  ABad = false;
  return cp;
}

char32_t NextCodePoint(std::string_view S, std::size_t& AIndex) noexcept {
  bool bad;
  return NextCodePoint(S, AIndex, bad);
}

// Does not check cp: callers must pass neither a surrogate nor a value above U+10FFFF, or the
// output is not valid UTF-8.
void AppendUtf8(std::string& AOut, char32_t cp) {
  if (cp < 0x80) {
    AOut += static_cast<char>(cp);
  } else if (cp < 0x800) {
    AOut += static_cast<char>(0xC0 | (cp >> 6));
    AOut += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    AOut += static_cast<char>(0xE0 | (cp >> 12));
    AOut += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | (cp >> 18));
    AOut += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    AOut += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// AUnitAt is called only with indexes below ACount, so it needs no bounds check of its own.
template <typename TUnitAt>
std::string Utf16UnitsToUtf8(std::size_t ACount, TUnitAt AUnitAt) {
  std::string result;
  result.reserve(ACount);
  for (std::size_t i = 0; i < ACount; ++i) {
    const char16_t u = AUnitAt(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < ACount) {
      const char16_t next = AUnitAt(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00: 0x3D shifted by ten is 0xF400, plus 0x10000 and 0x200 gives U+1F600.
        AppendUtf8(result, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD. The unit after it is not skipped and is
    // judged on its own in the next round.
    AppendUtf8(result, (u >= 0xD800 && u <= 0xDFFF) ? Replacement : u);
  }
  return result;
}

template <typename TPut>
void ForEachUtf16Unit(std::string_view AText, TPut APut) {
  std::size_t i = 0;
  while (i < AText.size()) {
    const char32_t cp = NextCodePoint(AText, i);
    if (cp >= 0x10000) {
      // The reverse split: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      APut(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      APut(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      APut(static_cast<char16_t>(cp));
    }
  }
}

// Windows-1252 from 0x80 to 0x9F; the five unused bytes stand for the C1 controls.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

std::u16string Utf8ToUtf16(std::string_view AText) {
  std::u16string result;
  // Enough for any input: a sequence of one to three bytes gives one unit, one of four bytes gives
  // two.
  result.reserve(AText.size());
  ForEachUtf16Unit(AText, [&](char16_t u) { result += u; });
  return result;
}

std::string Utf16ToUtf8(std::u16string_view AText) {
  return Utf16UnitsToUtf8(AText.size(), [&](std::size_t i) { return AText[i]; });
}

std::string Utf8ToUtf16LE(std::string_view AText) {
  std::string result;
  result.reserve(AText.size() * 2);
  ForEachUtf16Unit(AText, [&](char16_t u) {
    // Low byte first, whatever the byte order of the machine.
    result += static_cast<char>(u & 0xFF);
    result += static_cast<char>(u >> 8);
  });
  return result;
}

std::string Utf16LEToUtf8(std::string_view ABytes) {
  // The division drops an odd last byte, so that the lambda never reads past the end; it is
  // accounted for below.
  std::string result = Utf16UnitsToUtf8(ABytes.size() / 2, [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(ABytes[2 * i]) |
                                 (static_cast<unsigned char>(ABytes[2 * i + 1]) << 8));
  });
  if (ABytes.size() % 2 != 0)
    AppendUtf8(result, Replacement);
  return result;
}

std::string Utf8ToWin1252(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  std::size_t i = 0;
  while (i < AText.size()) {
    bool bad;
    const char32_t cp = NextCodePoint(AText, i, bad);
    if (bad) {
      result += '?';
      continue;
    }
    // These code points equal their Windows-1252 byte. U+0080 to U+009F must go through the table,
    // where only the five unused positions match themselves.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      result += static_cast<char>(cp);
      continue;
    }
    char out = '?';
    for (std::size_t k = 0; k < 32; ++k)
      if (Cp1252High[k] == cp) {
        // The position gives the byte: U+20AC stands at 0 and becomes 0x80.
        out = static_cast<char>(0x80 + k);
        break;
      }
    result += out;
  }
  return result;
}

std::string Win1252ToUtf8(std::string_view ABytes) {
  std::string result;
  result.reserve(ABytes.size());
  for (char c : ABytes) {
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(result, (b >= 0x80 && b <= 0x9F) ? Cp1252High[b - 0x80] : b);
  }
  return result;
}

std::string SanitizeUtf8(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  std::size_t i = 0;
  while (i < AText.size())
    AppendUtf8(result, NextCodePoint(AText, i));
  return result;
}

bool IsValidUtf8(std::string_view AText) noexcept {
  std::size_t i = 0;
  while (i < AText.size()) {
    bool bad;
    NextCodePoint(AText, i, bad);
    // Tested by the flag and not by the returned value, since a U+FFFD properly encoded in the
    // text is valid.
    if (bad)
      return false;
  }
  return true;
}

std::size_t Utf16Length(std::string_view AText) noexcept {
  std::size_t n = 0;
  std::size_t i = 0;
  // A bad sequence counts as one unit, in step with what Utf8ToUtf16 writes for it.
  while (i < AText.size())
    n += NextCodePoint(AText, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string DecodeText(std::string_view ABytes, TTextEncoding AEncoding) {
  // A mark outranks AEncoding and is dropped from the result.
  if (ABytes.starts_with("\xEF\xBB\xBF"))
    return SanitizeUtf8(ABytes.substr(3));
  if (ABytes.starts_with("\xFF\xFE"))
    return Utf16LEToUtf8(ABytes.substr(2));
  if (ABytes.starts_with("\xFE\xFF")) {
    // Swapped in a copy, since the view is read-only. An odd last byte stays in place and becomes
    // U+FFFD in Utf16LEToUtf8.
    std::string swapped(ABytes.substr(2));
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2)
      std::swap(swapped[i], swapped[i + 1]);
    return Utf16LEToUtf8(swapped);
  }
  switch (AEncoding) {
  case TTextEncoding::Utf16LE:
    return Utf16LEToUtf8(ABytes);
  case TTextEncoding::Ansi:
    return Win1252ToUtf8(ABytes);
  default:
    return SanitizeUtf8(ABytes);
  }
}

std::string EncodeText(std::string_view AText, TTextEncoding AEncoding) {
  switch (AEncoding) {
  case TTextEncoding::Utf16LE:
    // The mark is written even for an empty text.
    return "\xFF\xFE" + Utf8ToUtf16LE(AText);
  case TTextEncoding::Ansi:
    return Utf8ToWin1252(AText);
  default:
    return SanitizeUtf8(AText);
  }
}

} // namespace quil
