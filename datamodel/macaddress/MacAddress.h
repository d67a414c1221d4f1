#pragma once
// A 48-bit hardware (MAC) address: read from the usual text forms, written in four layouts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

enum class TAddressFormat : std::uint8_t {
  afHyphens, // 00-1A-2B-3C-4D-5E
  afColons,  // 00:1A:2B:3C:4D:5E
  afDots,    // 001A.2B3C.4D5E
  afPlain,   // 001A2B3C4D5E
};

class TMacAddress {
public:
  using TBytes = std::array<std::uint8_t, 6>;

  // The empty address (all bytes 0).
  constexpr TMacAddress() noexcept = default;
  constexpr explicit TMacAddress(const TBytes& AData) noexcept : FData(AData) {}
  // Reads the text; separators ".", "-" and ":" may stand anywhere and are dropped, the rest
  // must be twelve hexadecimal digits. Raises EConvertError otherwise.
  TMacAddress(std::string_view AMacAddress);
  TMacAddress(const std::string& AMacAddress) : TMacAddress(std::string_view(AMacAddress)) {}
  TMacAddress(const char* AMacAddress) : TMacAddress(std::string_view(AMacAddress)) {}

  static TMacAddress Parse(std::string_view AValue) { return TMacAddress(AValue); }
  // False on bad input, leaving AAddress as it was.
  static bool TryParse(std::string_view AValue, TMacAddress& AAddress) noexcept;

  static constexpr TMacAddress Broadcast() noexcept { return TMacAddress(TBytes{255, 255, 255, 255, 255, 255}); }
  static constexpr TMacAddress Empty() noexcept { return TMacAddress(); }

  // Upper-case hexadecimal digits, two per byte.
  std::string ToString(TAddressFormat AFormat = TAddressFormat::afHyphens) const;
  operator std::string() const { return ToString(TAddressFormat::afHyphens); }

  const TBytes& Data() const noexcept { return FData; }
  friend constexpr bool operator==(const TMacAddress&, const TMacAddress&) noexcept = default;

private:
  TBytes FData{};
};

TMacAddress StrToMacAddress(std::string_view AText);
bool TryStrToMacAddress(std::string_view AText, TMacAddress& AAddress) noexcept;
TMacAddress StrToMacAddressDef(std::string_view AText, const TMacAddress& ADefault) noexcept;

} // namespace quil
