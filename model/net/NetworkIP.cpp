/*
 * Converts addresses, networks and ranges to text and parses the first two back. Each TryParse
 * works on local values and writes its output only once the whole text has passed, so a failed
 * call leaves the caller's value as it was. The network parsers let SplitNet cut off the prefix
 * length and give the rest to the address parser. Each Parse runs the matching TryParse through
 * ParseOrRaise, which turns failure into an exception.
 */
#include "model/net/NetworkIP.h"

#include "core/conversion/TextParts.h"
#include "platform/rtl/SysUtils.h"

#include <fmt/format.h>

namespace quil {

using textparts::Split;
using textparts::TryDecimal;

namespace {

// The limit of four digits keeps the value within 0xFFFF, so the final cast loses nothing. "1F"
// gives 1 * 16 + 15 = 31.
bool TryHexGroup(std::string_view AText, std::uint16_t& AValue) noexcept {
  if (AText.empty() || AText.size() > 4)
    return false;
  unsigned value = 0;
  for (const char c : AText) {
    const int digit = HexDigitValue(c);
    if (digit < 0)
      return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  AValue = static_cast<std::uint16_t>(value);
  return true;
}

bool IsAsciiAlnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The prefix length behind the first "/" and the address text before it.
bool SplitNet(std::string_view AText, int AMaxPrefix, std::string_view& AAddress, int& APrefix) {
  const std::size_t slash = AText.find('/');
  if (slash == std::string_view::npos)
    return false;
  // The lower bound of 1 refuses a prefix length of 0.
  if (!TryDecimal(AText.substr(slash + 1), std::string_view::npos, 1, AMaxPrefix, APrefix))
    return false;
  AAddress = AText.substr(0, slash);
  return true;
}

// T needs a default constructor and a static TryParse; AWhat ends the message of the exception.
template <class T>
T ParseOrRaise(std::string_view AText, const char* AWhat) {
  T value;
  if (!T::TryParse(AText, value))
    throw EConvertError(std::string(AText) + " is not a valid " + AWhat);
  return value;
}

} // namespace

// ---- TIPv4 --------------------------------------------------------------------------------

std::string TIPv4::ToString() const {
  return fmt::format("{}.{}.{}.{}", Octets[0], Octets[1], Octets[2], Octets[3]);
}

bool TIPv4::TryParse(std::string_view AText, TIPv4& AAddress) noexcept {
  std::array<std::uint8_t, 4> octets{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The last part takes all the remaining text, so in "1.2.3.4.5" it is "4.5" and fails as a
    // number. Fewer than three dots fail in the search.
    const std::size_t end = i < 3 ? AText.find('.', start) : AText.size();
    if (end == std::string_view::npos)
      return false;
    int value = 0;
    if (!TryDecimal(AText.substr(start, end - start), 3, 0, 255, value))
      return false;
    octets[i] = static_cast<std::uint8_t>(value);
    // A found dot lies inside the text, so start is at most its length and substr cannot throw,
    // which this noexcept function depends on. After the fourth part the value is no longer used.
    start = end + 1;
  }
  AAddress = TIPv4(octets);
  return true;
}

TIPv4 TIPv4::Parse(std::string_view AText) {
  return ParseOrRaise<TIPv4>(AText, "IPv4-Address");
}

// ---- TIPv6 --------------------------------------------------------------------------------

std::string TIPv6::ToString() const {
  std::string result = fmt::format("{:X}:{:X}:{:X}:{:X}:{:X}:{:X}:{:X}:{:X}", Groups[0], Groups[1], Groups[2],
                                   Groups[3], Groups[4], Groups[5], Groups[6], Groups[7]);
  if (!Zone.empty())
    result += "%" + Zone;
  return result;
}

bool TIPv6::TryParse(std::string_view AText, TIPv6& AAddress) {
  std::string_view text = AText;
  std::string_view zone;
  if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
    zone = text.substr(percent + 1);
    // A "%" with nothing behind it is refused, and a second "%" fails the character check below.
    if (zone.empty())
      return false;
    for (const char c : zone)
      if (!IsAsciiAlnum(c))
        return false;
    text = text.substr(0, percent);
  }

  std::vector<std::string_view> parts = Split(text, ':');
  // The shortest valid text, "::", already splits into three empty parts.
  if (parts.size() < 3)
    return false;
  // A leading "::" yields two empty parts; one is dropped so that the gap remains as a single
  // empty part. A lone leading colon is refused.
  if (parts.front().empty()) {
    if (!parts[1].empty())
      return false;
    parts.erase(parts.begin());
  }
  // The same for the end of the text. At least two parts are left here, so the index below stays
  // in range.
  if (parts.back().empty()) {
    if (!parts[parts.size() - 2].empty())
      return false;
    parts.pop_back();
  }

  // Groups other than the "::" gap; an IPv4 tail counts as two.
  std::size_t explicitGroups = 0;
  for (const auto part : parts)
    if (!part.empty())
      explicitGroups += part.find('.') != std::string_view::npos ? 2 : 1;

  std::array<std::uint16_t, 8> groups{};
  std::size_t g = 0;
  bool gapSeen = false;
  for (const auto part : parts) {
    // A dotted part is accepted only where it fills the last two groups; anywhere else it reaches
    // TryHexGroup, which refuses the dot.
    if (g == 6 && part.find('.') != std::string_view::npos) {
      TIPv4 tail;
      if (!TIPv4::TryParse(part, tail))
        return false;
      // Two octets form one group: 192 and 168 give 0xC0A8.
      groups[6] = static_cast<std::uint16_t>(tail.Octets[0] << 8 | tail.Octets[1]);
      groups[7] = static_cast<std::uint16_t>(tail.Octets[2] << 8 | tail.Octets[3]);
      g = 8;
    } else if (part.empty() && !gapSeen) {
      // Only the first gap gets here; a second empty part goes on to TryHexGroup and fails there.
      gapSeen = true;
      // "::" stands for at least one zero group.
      if (explicitGroups >= 8)
        return false;
      g += 8 - explicitGroups; // the groups are zero already
    } else {
      // The bound is tested first, since groups[g] may only be formed for g below 8.
      if (g >= 8 || !TryHexGroup(part, groups[g]))
        return false;
      ++g;
    }
    if (g > 8)
      return false;
  }
  // Without a gap all eight groups must be written out; "1:2:3" stops at 3.
  if (g != 8)
    return false;
  AAddress.Groups = groups;
  // Also clears a zone the target held before when the text has none.
  AAddress.Zone = std::string(zone);
  return true;
}

TIPv6 TIPv6::Parse(std::string_view AText) {
  return ParseOrRaise<TIPv6>(AText, "IPv6-Address");
}

// ---- Networks -----------------------------------------------------------------------------

std::string TIPv4Net::ToString() const {
  return Address.ToString() + "/" + std::to_string(PrefixLength);
}

bool TIPv4Net::TryParse(std::string_view AText, TIPv4Net& ANet) noexcept {
  std::string_view addressText;
  int prefix = 0;
  TIPv4 address;
  if (!SplitNet(AText, 32, addressText, prefix) || !TIPv4::TryParse(addressText, address))
    return false;
  ANet.Address = address;
  ANet.PrefixLength = static_cast<std::uint8_t>(prefix);
  return true;
}

TIPv4Net TIPv4Net::Parse(std::string_view AText) {
  return ParseOrRaise<TIPv4Net>(AText, "IPv4-Net");
}

std::string TIPv6Net::ToString() const {
  return Address.ToString() + "/" + std::to_string(PrefixLength);
}

bool TIPv6Net::TryParse(std::string_view AText, TIPv6Net& ANet) {
  std::string_view addressText;
  int prefix = 0;
  TIPv6 address;
  if (!SplitNet(AText, 128, addressText, prefix) || !TIPv6::TryParse(addressText, address) || !address.Zone.empty())
    return false;
  ANet.Address = std::move(address);
  ANet.PrefixLength = static_cast<std::uint8_t>(prefix);
  return true;
}

TIPv6Net TIPv6Net::Parse(std::string_view AText) {
  return ParseOrRaise<TIPv6Net>(AText, "IPv6-Net");
}

// ---- TIPv4Range ---------------------------------------------------------------------------

std::vector<std::string> TIPv4Range::ToStringArray() const {
  std::vector<std::string> result;
  // When last is below first the count is 0 and end() equals begin(), so the result is empty.
  result.reserve(static_cast<std::size_t>(GetCount()));
  for (const TIPv4 address : *this)
    result.push_back(address.ToString());
  return result;
}

} // namespace quil
