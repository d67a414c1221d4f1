#pragma once
// IP addresses of this computer and of named hosts, and socket addresses as text.

#include "platform/net/NameLookup.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sockaddr;

namespace quil::platform {

struct THostAddress {
  bool IsV6 = false;
  // Network order; an IPv4 address fills the first four bytes.
  std::array<std::uint8_t, 16> Bytes{};
  bool IsLoopback = false;
};

// The addresses of this computer's interfaces that are up, in the system's order.
std::vector<THostAddress> LocalAddresses();
// The addresses the name resolves to, in the resolver's order; empty when it resolves to none,
// or when the lookup ends first (see LookUpAddresses).
std::vector<THostAddress> ResolveHost(const std::string& AHost, TTimeout ATimeout = kNoTimeout);
// The address a text spells: dotted IPv4 or IPv6 without brackets; empty for anything else,
// names among them. Nothing is resolved.
std::optional<THostAddress> ParseHostAddress(const std::string& AText);

// An IPv4 socket address as "a.b.c.d" or "a.b.c.d:port", an IPv6 one as "addr", "addr%scope"
// or "[addr%scope]:port"; empty for anything else or a length too short for its family.
std::string SocketAddressToString(const sockaddr* AAddress, std::size_t ALength);

} // namespace quil::platform
