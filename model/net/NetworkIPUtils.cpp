/*
 * Formats, expands and classifies addresses given as text or raw bytes. The MAC and DUID functions
 * share JoinHexBytes and differ in the separator, and the link-local test first runs
 * ExpandIPv6Address so that it can compare a fixed prefix. Failure is reported through the result:
 * ExpandIPv6Address returns a text it cannot expand unchanged, while CalculateIPv4NetAddress and
 * SOCKET_ADDRESSToString return an empty one.
 */
#include "model/net/NetworkIPUtils.h"

#include "core/conversion/ConvertFunctions.h"
#include "core/conversion/TextParts.h"
#include "core/logging/UlvexLogger.h"
#include "model/net/NetworkIP.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

#include "platform/net/HostAddresses.h"

#include <algorithm>
#include <fmt/format.h>

#include <array>
#include <cstring>
#include <vector>

namespace quil {

namespace {

// Indexed by the value of TIPVersion, so the order must match that enumeration.
constexpr std::string_view IPVersionNames[] = {"IPv4", "IPv6", "UnknownIPVersion"};

std::string JoinHexBytes(std::span<const std::uint8_t> AArray, int AArrayLength, char ASeparator) {
  // Negative counts must end here too, because the cast below would turn them into huge sizes.
  if (AArrayLength <= 0) {
    UlvexLogger()->LogWarning("AArrayLength was 0");
    return {};
  }
  // A count beyond the array formats what the array holds, never what lies behind it.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(AArrayLength), AArray.size());
  std::string result;
  // Two digits and a separator for each byte, one character more than is used.
  result.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      result += ASeparator;
    result += fmt::format("{:02X}", AArray[i]);
  }
  return result;
}

// An empty side of "::" must yield no parts at all, since CountGroups answers an empty part with
// -1.
std::vector<std::string_view> SplitGroups(std::string_view AText) {
  return AText.empty() ? std::vector<std::string_view>() : textparts::Split(AText, ':');
}

// Groups a list of parts stands for (an IPv4 tail counts as two), or -1 for an empty part.
int CountGroups(const std::vector<std::string_view>& AParts) {
  int count = 0;
  for (const auto part : AParts) {
    if (part.empty())
      return -1;
    count += part.find('.') != std::string_view::npos ? 2 : 1;
  }
  return count;
}

// Pads "1a" to "001a" and copies a dotted IPv4 tail as it is. The size test also keeps 4 - size
// from wrapping around for longer parts.
void AppendPadded(std::string& AResult, std::string_view APart) {
  if (!AResult.empty())
    AResult += ':';
  if (APart.size() < 4 && APart.find('.') == std::string_view::npos)
    AResult.append(4 - APart.size(), '0');
  AResult += APart;
}

} // namespace

std::string GetMACAddress(std::span<const std::uint8_t> AArray, int AArrayLength) {
  return JoinHexBytes(AArray, AArrayLength, '-');
}

std::string GetDHCPv6ClientDUID(std::span<const std::uint8_t> AArray, int AArrayLength) {
  auto log = UlvexLogger();
  auto track = log->TrackMethod("GetDHCPv6ClientDUID");
  std::string result = JoinHexBytes(AArray, AArrayLength, ':');
  log->LogString("DHCP IPv6 client DUID", result);
  return result;
}

std::string CalculateIPv4NetAddress(std::string_view AIPAddress, std::string_view ANetmask) {
  if (AIPAddress.empty() || ANetmask.empty())
    return {};
  TIPv4 address, netmask;
  const std::string addressDigits = TranslateIP(AIPAddress);
  const std::string netmaskDigits = TranslateIP(ANetmask);
  // Both are twelve digits now, or no address at all.
  std::string dotted[2];
  for (int i = 0; i < 2; ++i) {
    const std::string& digits = i == 0 ? addressDigits : netmaskDigits;
    if (digits.size() == 12)
      dotted[i] = fmt::format("{}.{}.{}.{}", digits.substr(0, 3), digits.substr(3, 3), digits.substr(6, 3),
                              digits.substr(9, 3));
  }
  if (!TIPv4::TryParse(dotted[0], address) || !TIPv4::TryParse(dotted[1], netmask)) {
    UlvexLogger()->LogError("Could not calculate the network address of \"%s\" with netmask \"%s\"", AIPAddress,
                            ANetmask);
    return {};
  }
  return TIPv4(address.ToCardinal() & netmask.ToCardinal()).ToString();
}

TIPVersion GetIPVersion(std::string_view AIPAddress) {
  TIPVersion result = TIPVersion::UnknownIPVersion;
  if (AIPAddress.find('.') != std::string_view::npos)
    result = TIPVersion::IPv4;
  else if (AIPAddress.find(':') != std::string_view::npos)
    result = TIPVersion::IPv6;
  auto log = UlvexLogger();
  // The message is formatted only when logging is on.
  if (log->IsOn())
    log->LogEnum(fmt::format("IP address \"{}\" is IP protocol version", AIPAddress), IPVersionNames,
                 static_cast<int>(result));
  return result;
}

std::string ExpandIPv6Address(std::string_view AIPAddress) {
  std::string_view text = AIPAddress;
  std::string_view zone;
  if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
    // The zone keeps its "%", so it can be appended unchanged at the end.
    zone = text.substr(percent);
    text = text.substr(0, percent);
  }
  std::vector<std::string_view> head, tail;
  int missing = 0;
  if (const std::size_t gap = text.find("::"); gap != std::string_view::npos) {
    head = SplitGroups(text.substr(0, gap));
    tail = SplitGroups(text.substr(gap + 2));
    const int headCount = CountGroups(head), tailCount = CountGroups(tail);
    // A second "::" leaves an empty part in the tail, so such a text is returned as it came.
    if (headCount < 0 || tailCount < 0)
      return std::string(AIPAddress);
    // "fe80::1" has one group on each side, so six groups of zeros are put between them. The
    // groups are only counted here, not checked for hexadecimal digits.
    missing = 8 - headCount - tailCount;
    if (missing < 1)
      return std::string(AIPAddress);
  } else {
    head = SplitGroups(text);
    // Without "::" exactly eight groups are required; an empty text counts 0 and comes back empty.
    if (CountGroups(head) != 8)
      return std::string(AIPAddress);
  }
  std::string result;
  for (const auto part : head)
    AppendPadded(result, part);
  for (int i = 0; i < missing; ++i)
    AppendPadded(result, "0000");
  for (const auto part : tail)
    AppendPadded(result, part);
  result += zone;
  return result;
}

bool IsIPAddressLinkLocalIPv6(std::string_view AIPAddress) {
  // The closing colon ends the fourth group, so the whole first half of the address is compared:
  // "fe80::1" matches, "fe80:0:0:1::1" does not.
  constexpr std::string_view prefix = "fe80:0000:0000:0000:";
  const std::string expanded = ExpandIPv6Address(AIPAddress);
  return expanded.size() >= prefix.size() && SameText(std::string_view(expanded).substr(0, prefix.size()), prefix);
}

bool IsIPv4AddressValid(std::string_view AIPAddress) {
  TIPv4 address;
  return AIPAddress.empty() || TIPv4::TryParse(AIPAddress, address);
}

std::string FormatIPv6LiteralAddress(std::string_view AIPAddress) {
  std::string result(AIPAddress);
  // A colon cannot stand in a UNC host name, so "fe80::1%4" turns into "fe80--1s4" before the
  // suffix is added.
  for (char& c : result) {
    if (c == ':')
      c = '-';
    else if (c == '%')
      c = 's';
  }
  return result + ".ipv6-literal.net";
}

std::string SOCKET_ADDRESSToString(const SOCKET_ADDRESS& AAddress) {
  auto log = UlvexLogger();
  // A negative length is raised to 0 first, as the cast to an unsigned size would make it
  // enormous.
  std::string result = platform::SocketAddressToString(AAddress.lpSockaddr,
                                                       static_cast<std::size_t>(std::max(AAddress.iSockaddrLength, 0)));
  if (result.empty()) {
    log->LogError("Could not convert the socket address to a text");
    return {};
  }
  result = Trim(result);
  log->LogString("SOCKET_ADDRESSToString", result);
  return result;
}

} // namespace quil
