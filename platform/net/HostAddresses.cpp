/*
 * Turns the entries of the system's interface list and of a name lookup into THostAddress values,
 * parses such a value from text, and writes a socket address as text. Take is the step both list
 * functions share: it converts one entry and passes over what is not IP, so the source's order and
 * any duplicates stay. A failed query, lookup or parse gives an empty result instead of an error
 * code.
 */
#include "platform/net/HostAddresses.h"

#include <arpa/inet.h>
#include <cstring>
#include <fmt/format.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

namespace quil::platform {

namespace {

bool Take(const sockaddr* AAddress, std::vector<THostAddress>& AList) {
  // An interface without an address has a null ifa_addr in the getifaddrs list.
  if (AAddress == nullptr)
    return false;
  THostAddress address;
  if (AAddress->sa_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in*>(AAddress)->sin_addr;
    std::memcpy(address.Bytes.data(), &in.s_addr, 4);
    // s_addr is in network order and INADDR_LOOPBACK in host order, hence the ntohl; the copied
    // bytes stay in network order.
    address.IsLoopback = ntohl(in.s_addr) == INADDR_LOOPBACK;
  } else if (AAddress->sa_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6*>(AAddress)->sin6_addr;
    address.IsV6 = true;
    std::memcpy(address.Bytes.data(), in6.s6_addr, 16);
    address.IsLoopback = IN6_IS_ADDR_LOOPBACK(&in6);
  } else {
    return false;
  }
  AList.push_back(address);
  return true;
}

} // namespace

std::vector<THostAddress> LocalAddresses() {
  std::vector<THostAddress> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    return result;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    if ((entry->ifa_flags & IFF_UP) != 0)
      Take(entry->ifa_addr, result);
  ::freeifaddrs(list);
  return result;
}

std::optional<THostAddress> ParseHostAddress(const std::string& AText) {
  THostAddress address;
  in_addr in{};
  in6_addr in6{};
  // inet_pton wants all four decimal parts, so "127.1" is no IPv4 address here; it fails the IPv6
  // attempt too and ends as nullopt.
  if (inet_pton(AF_INET, AText.c_str(), &in) == 1) {
    std::memcpy(address.Bytes.data(), &in.s_addr, 4);
    address.IsLoopback = ntohl(in.s_addr) == INADDR_LOOPBACK;
  } else if (inet_pton(AF_INET6, AText.c_str(), &in6) == 1) {
    address.IsV6 = true;
    std::memcpy(address.Bytes.data(), in6.s6_addr, 16);
    address.IsLoopback = IN6_IS_ADDR_LOOPBACK(&in6);
  } else {
    return std::nullopt;
  }
  return address;
}

std::vector<THostAddress> ResolveHost(const std::string& AHost, TTimeout ATimeout) {
  std::vector<THostAddress> result;
  addrinfo hints{};
  // Without a socket type the resolver may list each address once per type, and the result would
  // hold duplicates.
  hints.ai_socktype = SOCK_STREAM;
  TAddressInfo list;
  if (LookUpAddresses(AHost.c_str(), nullptr, hints, list, {.Timeout = ATimeout}) != 0)
    return result;
  for (addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next)
    Take(entry->ai_addr, result);
  return result;
}

std::string SocketAddressToString(const sockaddr* AAddress, std::size_t ALength) {
  char buffer[INET6_ADDRSTRLEN] = {};
  std::string result;
  if (AAddress != nullptr && ALength >= sizeof(sockaddr_in) && AAddress->sa_family == AF_INET) {
    sockaddr_in in{};
    // Copying into a typed local avoids relying on the alignment of the caller's buffer.
    std::memcpy(&in, AAddress, sizeof in);
    if (inet_ntop(AF_INET, &in.sin_addr, buffer, sizeof buffer) != nullptr) {
      result = buffer;
      if (in.sin_port != 0)
        result += fmt::format(":{}", ntohs(in.sin_port));
    }
  } else if (AAddress != nullptr && ALength >= sizeof(sockaddr_in6) && AAddress->sa_family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, AAddress, sizeof in6);
    if (inet_ntop(AF_INET6, &in6.sin6_addr, buffer, sizeof buffer) != nullptr) {
      result = buffer;
      // The scope goes in before the port, so that it lands inside the brackets: fe80::1 with
      // scope 2 and port 80 gives "[fe80::1%2]:80".
      if (in6.sin6_scope_id != 0)
        result += fmt::format("%{}", in6.sin6_scope_id);
      if (in6.sin6_port != 0)
        result = fmt::format("[{}]:{}", result, ntohs(in6.sin6_port));
    }
  }
  return result;
}

} // namespace quil::platform
