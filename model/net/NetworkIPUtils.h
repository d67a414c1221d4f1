#pragma once
// Free functions on address texts and on the byte forms of MAC addresses and DUIDs.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sockaddr;

namespace quil {

enum class TIPVersion : std::uint8_t { IPv4, IPv6, UnknownIPVersion };

// A socket address as the system hands it out: the address and its length in bytes.
struct SOCKET_ADDRESS {
  const sockaddr* lpSockaddr = nullptr;
  int iSockaddrLength = 0;
};

// The first AArrayLength bytes (at most all of them) as two-digit upper-case hexadecimal
// numbers joined by "-" (00-1A-2B) and by ":" (00:01:00:01).
std::string GetMACAddress(std::span<const std::uint8_t> AArray, int AArrayLength);
std::string GetDHCPv6ClientDUID(std::span<const std::uint8_t> AArray, int AArrayLength);

// The network address of an IPv4 address and netmask ("192.168.1.20", "255.255.255.0" ->
// "192.168.1.0"); empty when either is empty or no IPv4 address.
std::string CalculateIPv4NetAddress(std::string_view AIPAddress, std::string_view ANetmask);
// By the separator the text contains: "." IPv4, else ":" IPv6.
TIPVersion GetIPVersion(std::string_view AIPAddress);
// Every group in four digits and "::" spelled out; the letters keep their case.
std::string ExpandIPv6Address(std::string_view AIPAddress);
// fe80:0000:0000:0000: in front, ignoring case.
bool IsIPAddressLinkLocalIPv6(std::string_view AIPAddress);
// True for an empty text and for a dotted IPv4 address.
bool IsIPv4AddressValid(std::string_view AIPAddress);
// The host name that stands for an IPv6 address in UNC paths.
std::string FormatIPv6LiteralAddress(std::string_view AIPAddress);
// "192.168.1.2", "[fe80::1%2]:80" and the like; empty for an address that is no IPv4 or IPv6.
std::string SOCKET_ADDRESSToString(const SOCKET_ADDRESS& AAddress);

} // namespace quil
