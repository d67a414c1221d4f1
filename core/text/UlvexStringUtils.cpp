/*
 * Text helpers for replacing, joining, hexadecimal and GUID conversion, account names, captions,
 * hashing and line lists. They keep no state between calls; results come back as new strings, or
 * in the stream or list passed in. Several build on others: the caption and line-break helpers go
 * through StrReplace, and CalculateHash feeds UTF-16LE bytes to HashLittle. Byte streams are
 * handled in fixed-size blocks, and malformed hexadecimal or GUID text is reported by exceptions.
 */
#include "core/text/UlvexStringUtils.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"

#include <charconv>
#include <climits>
#include <cstdio>

namespace quil {

std::string StrReplace(std::string_view AText, std::string_view AOldPattern, std::string_view ANewPattern,
                       TReplaceFlags) {
  // An empty pattern matches everywhere without advancing, so the loops below would never end.
  if (AOldPattern.empty())
    return std::string(AText);
  size_t count = 0;
  // Counts first, so that the result is allocated once. The search resumes behind each match, so
  // matches never overlap: "aa" occurs once in "aaa".
  for (size_t at = AText.find(AOldPattern); at != std::string_view::npos;
       at = AText.find(AOldPattern, at + AOldPattern.size()))
    ++count;
  std::string result;
  // The growth is added before the shrinkage because size_t cannot go negative: 4 characters with
  // one 2-character match replaced by nothing give 4 + 0 - 2 = 2.
  result.reserve(AText.size() + count * ANewPattern.size() - count * AOldPattern.size());
  size_t from = 0;
  for (size_t at = AText.find(AOldPattern); at != std::string_view::npos; at = AText.find(AOldPattern, from)) {
    result.append(AText.substr(from, at - from));
    result.append(ANewPattern);
    from = at + AOldPattern.size();
  }
  result.append(AText.substr(from));
  return result;
}

bool StrIsInteger(std::string_view AText) noexcept {
  int value = 0;
  return TryStrToInt(AText, value);
}

bool StrIsVar(std::string_view AText) noexcept {
  return AText.size() >= 3 && AText.front() == '%' && AText.back() == '%' &&
         AText.substr(1, AText.size() - 2).find('%') == std::string_view::npos;
}

void ReplaceGuidInStream(TStream& AStream, std::string_view AOldGuid, std::string_view ANewGuid) {
  AStream.SetPosition(0);
  std::string data;
  char buffer[4096];
  for (int64_t n; (n = AStream.Read(buffer, sizeof buffer)) > 0;)
    data.append(buffer, static_cast<size_t>(n));
  TMemoryStream result;
  constexpr size_t kGuidLength = 38;
  size_t i = 0;
  size_t copied = 0;
  while (i < data.size()) {
    // The comparison is exact, including the case of the digits, and AOldGuid must be the full
    // 38-character braced form to match at all.
    if (data[i] == '{' && data.size() - i >= kGuidLength && std::string_view(data).substr(i, kGuidLength) == AOldGuid) {
      // Unchanged bytes are written in one run, from the end of the previous match up to this one.
      result.WriteBuffer(std::string_view(data).substr(copied, i - copied));
      result.WriteBuffer(ANewGuid.substr(0, kGuidLength));
      i += kGuidLength;
      copied = i;
    } else {
      ++i;
    }
  }
  result.WriteBuffer(std::string_view(data).substr(copied));
  AStream.SetPosition(0);
  result.SetPosition(0);
  AStream.CopyFrom(result, result.GetSize());
}

std::string JoinStrings(std::span<const std::string> AStrings, std::string_view ASeparator) {
  // The explicit template argument selects the header's template; a plain call would pick this
  // overload again and recurse without end.
  return JoinStrings<std::span<const std::string>>(AStrings, ASeparator);
}

std::string JoinStrings(const TStringList& AStrings, std::string_view ASeparator) {
  std::string result;
  for (int i = 0; i < AStrings.Count(); ++i) {
    if (i > 0)
      result += ASeparator;
    result += AStrings[i];
  }
  return result;
}

std::string JoinStringsQuoted(std::span<const std::string> AStrings, std::string_view ASeparator) {
  return JoinStringsQuoted<std::span<const std::string>>(AStrings, ASeparator);
}

std::string JoinStringsQuoted(const TStringList& AStrings, std::string_view ASeparator) {
  std::vector<std::string> items;
  for (int i = 0; i < AStrings.Count(); ++i)
    items.push_back(AStrings[i]);
  return JoinStringsQuoted(std::span<const std::string>(items), ASeparator);
}

std::string StreamToHex(TStream& AStream) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int64_t position = AStream.GetPosition();
  const int64_t size = AStream.GetSize();
  // Checked before allocating, as the text takes twice the stream's size.
  if (size > INT32_MAX)
    throw EStreamError("Stream too large for its hexadecimal form");
  std::string result;
  result.reserve(static_cast<size_t>(size) * 2);
  AStream.SetPosition(0);
  unsigned char block[2048];
  for (int64_t n; (n = AStream.Read(block, sizeof block)) > 0;)
    for (int64_t i = 0; i < n; ++i) {
      // High half first: byte 0xAF gives digits 10 and 15, "AF".
      result += kDigits[block[i] >> 4];
      result += kDigits[block[i] & 15];
    }
  AStream.SetPosition(position);
  return result;
}

void HexToStream(std::string_view AText, TStream* ATargetStream) {
  if (ATargetStream == nullptr) {
    UlvexLogger()->LogError("Parameter [ATargetStream] is not assigned");
    return;
  }
  // Blank text writes nothing, but other text is not trimmed: a space within a pair raises the
  // conversion error below.
  if (Trim(AText).empty())
    return;
  // Sizes a memory stream once instead of growing it block by block; the maximum keeps a longer
  // stream from being cut.
  if (auto* memory = dynamic_cast<TMemoryStream*>(ATargetStream))
    memory->SetSize(std::max<int64_t>(memory->GetSize(), static_cast<int64_t>(AText.size() / 2)));
  unsigned char block[2048];
  size_t filled = 0;
  auto flush = [&] {
    ATargetStream->WriteBuffer(block, static_cast<int64_t>(filled));
    filled = 0;
  };
  for (size_t i = 0; i < AText.size(); i += 2) {
    std::string_view pair = AText.substr(i, 2);
    uint8_t value = 0;
    auto [end, ec] = std::from_chars(pair.data(), pair.data() + pair.size(), value, 16);
    // The end check catches half-valid pairs: "4G" parses as 4 but stops at the G. The size check
    // catches an odd last digit.
    if (pair.size() != 2 || ec != std::errc() || end != pair.data() + 2) {
      // Bytes decoded before the bad pair still reach the stream before the exception leaves.
      flush();
      throw EConvertError("'" + std::string(pair) + "' is not a valid integer value");
    }
    block[filled++] = value;
    if (filled == sizeof block)
      flush();
  }
  flush();
}

std::string ExtractDomain(std::string_view AAccount) {
  // The backslash wins over "@": "CORP\a@b" yields "CORP" here and "a@b" in ExtractUsername.
  // Without either separator the domain is empty and the username is the whole text.
  if (size_t slash = AAccount.find('\\'); slash != std::string_view::npos)
    return std::string(AAccount.substr(0, slash));
  if (size_t at = AAccount.find('@'); at != std::string_view::npos)
    return std::string(AAccount.substr(at + 1));
  return {};
}

std::string ExtractUsername(std::string_view AAccount) {
  if (size_t slash = AAccount.find('\\'); slash != std::string_view::npos)
    return std::string(AAccount.substr(slash + 1));
  if (size_t at = AAccount.find('@'); at != std::string_view::npos)
    return std::string(AAccount.substr(0, at));
  return std::string(AAccount);
}

std::string ExtractComputerName(std::string_view AAccount) {
  return ExtractUsername(AAccount);
}

std::string RemoveLineBreaks(std::string_view AText) {
  return StrReplace(AText, "\r\n", "");
}

std::string PrepareControlCaption(std::string_view AText) {
  return StrReplace(AText, "&", "&&");
}

std::string PrepareTabCaption(std::string_view AText) {
  // Length is measured in UTF-16 units after the doubling, so each "&" counts twice towards the
  // 30.
  std::u16string caption = Utf8ToUtf16(PrepareControlCaption(AText));
  if (caption.size() <= 30)
    return Utf16ToUtf8(caption);
  size_t cut = 30;
  // If unit 29, the last one kept, is a high surrogate, its partner would be cut off; 29 units are
  // kept instead.
  if (caption[cut - 1] >= 0xD800 && caption[cut - 1] <= 0xDBFF)
    --cut; // never half a surrogate pair
  return Utf16ToUtf8(std::u16string_view(caption).substr(0, cut)) + "...";
}

std::string GUIDToString(const TGUID& AGuid, TGuidFormat AFormat) {
  // The layouts give 32, 36 and 38 characters, the lengths by which ReformatGUID tells its input
  // forms apart. Any format other than the first two gets braces.
  const char* layout = AFormat == TGuidFormat::gfDigits    ? "%.8x%.4x%.4x%.2x%.2x%.2x%.2x%.2x%.2x%.2x%.2x"
                       : AFormat == TGuidFormat::gfHyphens ? "%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x"
                                                           : "{%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x}";
  const auto& d4 = AGuid.D4;
  return UlvexFormat(layout, AGuid.D1, AGuid.D2, AGuid.D3, d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
}

std::string ReformatGUID(std::string_view AText, TGuidFormat AFormat) {
  switch (AText.size()) {
  case 38:
    return GUIDToString(StringToGUID(AText), AFormat);
  case 36:
    // Braces are added so that both accepted lengths go through the same braced parser.
    return GUIDToString(StringToGUID("{" + std::string(AText) + "}"), AFormat);
  case 32:
    throw ENotImplemented("Input format gfDigits for Guid is not supported.");
  default:
    throw EArgumentException("'" + std::string(AText) + "' is not a GUID in a known format");
  }
}

bool IsGUID(std::string_view AText) {
  if (Trim(AText).empty())
    return false;
  try {
    StringToGUID(AText);
    // Reached only if the parse did not raise. Exceptions other than EConvertError pass on to the
    // caller.
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

uint32_t HashLittle(const void* AKey, size_t ALength, uint32_t AInitVal) noexcept {
  auto rot = [](uint32_t x, int k) { return (x << k) | (x >> (32 - k)); };
  uint32_t a, b, c;
  // The length is part of the seed, so inputs that differ only in trailing zero bytes start from
  // different states although the tail is zero-padded.
  a = b = c = 0xdeadbeef + static_cast<uint32_t>(ALength) + AInitVal;
  const auto* k = static_cast<const uint8_t*>(AKey);
  auto word = [&](size_t i) {
    // Assembled byte by byte, so the hash depends on neither host byte order nor alignment: 01 02
    // 03 04 reads as 0x04030201.
    return uint32_t(k[i]) | uint32_t(k[i + 1]) << 8 | uint32_t(k[i + 2]) << 16 | uint32_t(k[i + 3]) << 24;
  };
  // clang-format off
  while (ALength > 12) {
    a += word(0);
    b += word(4);
    c += word(8);
    a -= c; a ^= rot(c, 4);  c += b;
    b -= a; b ^= rot(a, 6);  a += c;
    c -= b; c ^= rot(b, 8);  b += a;
    a -= c; a ^= rot(c, 16); c += b;
    b -= a; b ^= rot(a, 19); a += c;
    c -= b; c ^= rot(b, 4);  b += a;
    ALength -= 12;
    k += 12;
  }
  // The loop leaves 1 to 12 bytes of a longer input, so only an empty key gets here with 0 and
  // returns the seed unmixed.
  if (ALength == 0)
    return c;
  uint32_t tail[3] = {0, 0, 0};
  // Packs the rest little-endian into three words; with 5 bytes, the last lands in the low byte of
  // tail[1].
  for (size_t i = 0; i < ALength; ++i)
    tail[i / 4] |= uint32_t(k[i]) << (8 * (i % 4));
  a += tail[0];
  b += tail[1];
  c += tail[2];
  c ^= b; c -= rot(b, 14);
  a ^= c; a -= rot(c, 11);
  b ^= a; b -= rot(a, 25);
  c ^= b; c -= rot(b, 16);
  a ^= c; a -= rot(c, 4);
  b ^= a; b -= rot(a, 14);
  c ^= b; c -= rot(b, 24);
  // clang-format on
  return c;
}

int32_t CalculateHash(std::string_view AText) {
  std::string bytes = Utf8ToUtf16LE(AText);
  // Hash values from 0x80000000 upwards come out negative.
  return static_cast<int32_t>(HashLittle(bytes.data(), bytes.size(), 0));
}

void RemoveEmptyLines(TStringList& AStrings) {
  // Backwards, because a deletion shifts the later lines down and a forward loop would skip one.
  for (int i = AStrings.Count() - 1; i >= 0; --i)
    if (Trim(AStrings[i]).empty())
      AStrings.Delete(i);
}

void TrimLines(TStringList& AStrings) {
  // Lines that become empty stay in the list, so indices and count do not change.
  for (int i = 0; i < AStrings.Count(); ++i)
    AStrings.Put(i, Trim(AStrings[i]));
}

size_t LastPos(std::string_view APattern, std::string_view AText) noexcept {
  if (APattern.empty())
    return 0;
  size_t at = AText.rfind(APattern);
  // Turns the 0-based offset into a 1-based position: "a" in "banana" is found at 5 and gives 6,
  // leaving 0 free for "none".
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string RemoveBraces(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  // Drops braces wherever they stand, paired or not: "{a}{b" becomes "ab".
  for (char c : AText)
    if (c != '{' && c != '}')
      result += c;
  return result;
}

int AddFormatted(TStringList& AStrings, std::string_view AFormat, TVarRecs AArgs) {
  return AStrings.Add(UlvexFormat(AFormat, AArgs));
}

} // namespace quil
