/*
 * Parses MAC address text into six bytes and formats them back in one of four layouts. Parsing
 * rests on the text constructor, which raises on bad input; TryParse turns that into a bool, and
 * the free functions forward to these two.
 */
#include "datamodel/macaddress/MacAddress.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"

namespace quil {

TMacAddress::TMacAddress(std::string_view AMacAddress) {
  // Counted and cut in UTF-16 units, so that a non-ASCII character is one character, not its
  // bytes, and fails as a digit rather than as a length.
  std::u16string digits = Utf8ToUtf16(AMacAddress);
  for (const char16_t separator : {u'.', u'-', u':'})
    std::erase(digits, separator);
  if (digits.size() != 12)
    throw EConvertError::CreateFmt("Lenght missmatch: Converted length value of {} was expected to be 12 but was {}",
                                   AMacAddress, digits.size());
  // Each pair of digits becomes one byte, the "$" marking it as hexadecimal: "001A.2B3C.4D5E" is
  // cut to "001A2B3C4D5E", and i = 1 takes "1A", giving 26.
  for (std::size_t i = 0; i < FData.size(); ++i)
    FData[i] = static_cast<std::uint8_t>(StrToInt("$" + Utf16ToUtf8(digits.substr(2 * i, 2))));
}

bool TMacAddress::TryParse(std::string_view AValue, TMacAddress& AAddress) noexcept {
  try {
    // The temporary is built in full before the assignment, so a failed parse never touches
    // AAddress.
    AAddress = TMacAddress(AValue);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TMacAddress::ToString(TAddressFormat AFormat) const {
  const auto& b = FData;
  switch (AFormat) {
  case TAddressFormat::afColons:
    return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", b[0], b[1], b[2], b[3], b[4], b[5]);
  case TAddressFormat::afDots:
    return fmt::format("{:02X}{:02X}.{:02X}{:02X}.{:02X}{:02X}", b[0], b[1], b[2], b[3], b[4], b[5]);
  case TAddressFormat::afPlain:
    return fmt::format("{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}", b[0], b[1], b[2], b[3], b[4], b[5]);
  case TAddressFormat::afHyphens:
    break;
  }
  // Hyphens are also the fallback for a value outside the enum.
  return fmt::format("{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}", b[0], b[1], b[2], b[3], b[4], b[5]);
}

TMacAddress StrToMacAddress(std::string_view AText) {
  return TMacAddress(AText);
}

bool TryStrToMacAddress(std::string_view AText, TMacAddress& AAddress) noexcept {
  return TMacAddress::TryParse(AText, AAddress);
}

TMacAddress StrToMacAddressDef(std::string_view AText, const TMacAddress& ADefault) noexcept {
  TMacAddress result = ADefault;
  TryStrToMacAddress(AText, result);
  return result;
}

} // namespace quil
