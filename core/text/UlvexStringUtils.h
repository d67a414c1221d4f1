#pragma once
// Shared string and GUID routines. Positions are 1-based byte positions of the UTF-8 text.

#include "core/logging/UlvexFormat.h"
#include "platform/rtl/Guid.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quil {

class TStream;
class TStringList;

enum class TGuidFormat : uint8_t { gfDigits, gfHyphens, gfBraces };

enum class TReplaceFlag : uint8_t { rfReplaceAll, rfIgnoreCase };
// The flags of a replacement, as bits 1 << flag; StrReplace accepts and ignores them.
using TReplaceFlags = uint8_t;

// Every occurrence of AOldPattern, left to right and case-sensitively, replaced; an empty
// pattern leaves the text as it is.
std::string StrReplace(std::string_view AText, std::string_view AOldPattern, std::string_view ANewPattern,
                       TReplaceFlags AFlags = 0);
// Reads as a 32-bit signed integer, decimal or hexadecimal behind "$".
bool StrIsInteger(std::string_view AText) noexcept;
// "%NAME%": at least three characters, a "%" at both ends and none between.
bool StrIsVar(std::string_view AText) noexcept;
// Replaces the braced text of AOldGuid by that of ANewGuid wherever it stands in the stream.
void ReplaceGuidInStream(TStream& AStream, std::string_view AOldGuid, std::string_view ANewGuid);

std::string JoinStrings(std::span<const std::string> AStrings, std::string_view ASeparator);
std::string JoinStrings(const TStringList& AStrings, std::string_view ASeparator);
// Each element in single quotes, quotes inside doubled.
std::string JoinStringsQuoted(std::span<const std::string> AStrings, std::string_view ASeparator);
std::string JoinStringsQuoted(const TStringList& AStrings, std::string_view ASeparator);
template <typename TRange>
requires requires(const TRange& r) {
  std::string_view(*std::begin(r));
}
std::string JoinStrings(const TRange& AStrings, std::string_view ASeparator) {
  std::string result;
  bool first = true;
  for (const auto& item : AStrings) {
    if (!first)
      result += ASeparator;
    result += std::string_view(item);
    first = false;
  }
  return result;
}
template <typename TRange>
requires requires(const TRange& r) {
  std::string_view(*std::begin(r));
}
std::string JoinStringsQuoted(const TRange& AStrings, std::string_view ASeparator) {
  std::string result;
  bool first = true;
  for (const auto& item : AStrings) {
    if (!first)
      result += ASeparator;
    result += '\'';
    result += StrReplace(std::string_view(item), "'", "''");
    result += '\'';
    first = false;
  }
  return result;
}

// Two upper-case hexadecimal digits per byte of the whole stream; its position stays.
std::string StreamToHex(TStream& AStream);
// Writes the bytes of the hexadecimal text at the stream's position. A null stream is logged
// as an error; a pair that is not hexadecimal, or an odd last digit, raises EConvertError.
void HexToStream(std::string_view AText, TStream* ATargetStream);

// "DOMAIN\user" or "user@domain".
std::string ExtractDomain(std::string_view AAccount);
std::string ExtractUsername(std::string_view AAccount);
std::string ExtractComputerName(std::string_view AAccount);

// Every CR LF pair removed; single CRs and LFs stay.
std::string RemoveLineBreaks(std::string_view AText);
// Every "&" doubled, so that a control shows it instead of taking it as an accelerator.
std::string PrepareControlCaption(std::string_view AText);
// PrepareControlCaption, then cut to 30 characters and "..." when longer.
std::string PrepareTabCaption(std::string_view AText);

std::string GUIDToString(const TGUID& AGuid, TGuidFormat AFormat);
// Reads a braced (38) or hyphenated (36) GUID and writes it in AFormat. 32 digits raise
// ENotImplemented, any other length EArgumentException, a text that is no GUID EConvertError.
std::string ReformatGUID(std::string_view AText, TGuidFormat AFormat);
// True when the text, untrimmed, reads as a braced GUID.
bool IsGUID(std::string_view AText);

// lookup3's hashlittle over bytes.
uint32_t HashLittle(const void* AKey, size_t ALength, uint32_t AInitVal) noexcept;
// hashlittle of the text's UTF-16LE bytes, initial value 0; for in-memory hash codes only.
int32_t CalculateHash(std::string_view AText);

// Deletes, last to first, every line that is empty after trimming.
void RemoveEmptyLines(TStringList& AStrings);
void TrimLines(TStringList& AStrings);
// 1-based position of the last occurrence; 0 when there is none.
size_t LastPos(std::string_view APattern, std::string_view AText) noexcept;
std::string RemoveBraces(std::string_view AText);

// Adds the formatted text to the list and answers its index.
int AddFormatted(TStringList& AStrings, std::string_view AFormat, TVarRecs AArgs);
template <VarRecArgument... TArgs>
int AddFormatted(TStringList& AStrings, std::string_view AFormat, const TArgs&... AArgs) {
  const TVarRec args[] = {TVarRec(AArgs)..., TVarRec(nullptr)};
  return AddFormatted(AStrings, AFormat, TVarRecs(args, sizeof...(TArgs)));
}

} // namespace quil
