#pragma once
// The built-in cipher: obscures short texts (as hexadecimal) and whole streams (in place) with
// the one pass phrase that every module of an installation shares.

#include <cstddef>
#include <filesystem>
#include <string>

namespace quil {
class TStream;
}

namespace quil::dcuCrypter {

// Streams of this size and more are transformed through a private scratch file.
inline constexpr std::size_t ScratchThreshold = 0xA00000;
// The value under HKEY_LOCAL_MACHINE "Software\Ulvex\Quil" naming the pass-phrase file.
inline constexpr const char* PassPhraseSetting = "CrypterPassPhraseFile";
inline constexpr std::size_t PassPhraseLength = 64;

// The file that holds the pass phrase: 64 printable Windows-1252 characters, optionally
// followed by a line break, readable by its owner (root or the running user) only. Without
// it every call below raises platform::ESecretFileError.
std::filesystem::path PassPhraseFile();

// The UTF-8 bytes of the text, enciphered, as upper-case hexadecimal; "" stays "".
std::string EncryptString(const std::string& AText);
// The same for an 8-bit string, whose bytes are enciphered as they are.
std::string EncryptAnsiString(const std::string& AText);
// Reads hexadecimal of either case; raises EConvertError for text that is not hexadecimal
// or deciphers to bytes that are not UTF-8.
std::string DecryptString(const std::string& AText);

// Transform the whole content of the stream in place; its size and position stay. A failure
// leaves the content as it was unless it strikes while the result is copied back.
void EncryptStream(TStream& AStream);
void DecryptStream(TStream& AStream);

} // namespace quil::dcuCrypter
