#pragma once
// Globally unique identifiers in the Windows layout: a 32-bit, two 16-bit parts and eight
// bytes; the text form is braced upper-case hexadecimal,
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quil {

struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};

  // A random (version 4) identifier from the secure random source.
  static TGUID NewGuid();
  static constexpr TGUID Empty() noexcept { return TGUID{}; }

  // The 38-character braced form or the 36-character form without braces, hexadecimal
  // digits in either case; nothing else (no blanks).
  static bool TryParse(std::string_view AText, TGUID& AValue) noexcept;
  // As TryParse; raises EConvertError "'text' is not a valid GUID value".
  static TGUID Parse(std::string_view AText);

  std::string ToString() const;
  bool IsEmpty() const noexcept { return *this == TGUID{}; }

  // The 16 bytes as Windows stores them: D1, D2 and D3 little-endian, then D4.
  std::array<std::uint8_t, 16> ToBytes() const noexcept;
  static TGUID FromBytes(std::span<const std::uint8_t, 16> ABytes) noexcept;

  friend constexpr auto operator<=>(const TGUID&, const TGUID&) = default;
};

// The run time's names: a new GUID, its braced text, and reading the braced form only.
TGUID CreateGUID();
std::string GUIDToString(const TGUID& AGuid);
TGUID StringToGUID(std::string_view AText);
// A new GUID in its braced text form.
std::string NewGuidString();

} // namespace quil

template <>
struct std::hash<quil::TGUID> {
  std::size_t operator()(const quil::TGUID& AGuid) const noexcept;
};
