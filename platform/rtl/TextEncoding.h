#pragma once
// Conversions between the system's UTF-8 text and the encodings that formats demand:
// UTF-16 little-endian and the Windows-1252 code page. Every input may come from outside:
// bad sequences become U+FFFD (or "?" in the code page), never an error.

#include <cstddef>
#include <string>
#include <string_view>

namespace quil {

enum class TTextEncoding {
  Utf8,
  Utf16LE, // written with its byte-order mark
  Ansi,    // Windows-1252
};

// Byte strings hold the encoded bytes in a std::string.
std::u16string Utf8ToUtf16(std::string_view AText);
std::string Utf16ToUtf8(std::u16string_view AText);
std::string Utf8ToUtf16LE(std::string_view AText);
// An odd last byte is one U+FFFD.
std::string Utf16LEToUtf8(std::string_view ABytes);

std::string Utf8ToWin1252(std::string_view AText);
std::string Win1252ToUtf8(std::string_view ABytes);

// The text with every bad sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view AText);
bool IsValidUtf8(std::string_view AText) noexcept;
// The number of UTF-16 code units of the text.
std::size_t Utf16Length(std::string_view AText) noexcept;

// Text bytes with a byte-order mark (UTF-8, UTF-16LE or UTF-16BE) are read by it; others in
// AEncoding. The result is UTF-8.
std::string DecodeText(std::string_view ABytes, TTextEncoding AEncoding);
// The text in AEncoding, with the byte-order mark for UTF-16.
std::string EncodeText(std::string_view AText, TTextEncoding AEncoding);

} // namespace quil
