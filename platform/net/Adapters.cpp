/*
 * Folds the kernel's interface records, which come one per address, into one TNetworkAdapter per
 * interface, and reads the local end of a socket through getsockname. Both use the same helpers to
 * turn binary addresses into text. A failed system call is raised as EOSError with a Windows error
 * code translated from errno.
 */
#include "platform/net/Adapters.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WindowsErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quil::platform {

namespace {

std::string IPv4Text(const in_addr& AAddress) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &AAddress, text, sizeof text);
  return text;
}

std::string IPv6Text(const in6_addr& AAddress) {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET6, &AAddress, text, sizeof text);
  return text;
}

// Call it straight after the failed system call, before another call can change errno.
[[noreturn]] void RaiseAdapterError(const char* AWhat) {
  const int code = WindowsErrorFromErrno(errno);
  throw EOSError(fmt::format("{}: {}", AWhat, SysErrorMessage(code)), code);
}

std::string MacText(const sockaddr_ll& ALink) {
  // A hardware address of any other length gives an empty text, as does one of six zero bytes.
  if (ALink.sll_halen != 6)
    return {};
  if (std::all_of(ALink.sll_addr, ALink.sll_addr + 6, [](unsigned char AByte) { return AByte == 0; }))
    return {};
  return fmt::format("{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}", ALink.sll_addr[0], ALink.sll_addr[1],
                     ALink.sll_addr[2], ALink.sll_addr[3], ALink.sll_addr[4], ALink.sll_addr[5]);
}

} // namespace

std::vector<TNetworkAdapter> ListNetworkAdapters() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    RaiseAdapterError("Cannot list the network adapters");
  std::vector<TNetworkAdapter> adapters;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || entry->ifa_name == nullptr)
      continue;
    // Zero means that the interface went away after the list was taken; its entry is skipped.
    const int index = static_cast<int>(::if_nametoindex(entry->ifa_name));
    if (index == 0)
      continue;
    // An interface with a packet, an IPv4 and two IPv6 entries turns up four times; the index
    // brings them together in one adapter.
    auto found = std::find_if(adapters.begin(), adapters.end(),
                              [&](const TNetworkAdapter& AAdapter) { return AAdapter.Index == index; });
    if (found == adapters.end()) {
      found = adapters.insert(adapters.end(), TNetworkAdapter{});
      found->Index = index;
      found->Name = entry->ifa_name;
    }
    found->Up = found->Up || (entry->ifa_flags & IFF_UP) != 0;
    // The adapter is already in the list here, so one without any address still appears with its
    // name and state.
    if (entry->ifa_addr == nullptr)
      continue;
    switch (entry->ifa_addr->sa_family) {
    case AF_PACKET:
      found->MacAddress = MacText(*reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr));
      break;
    case AF_INET:
      found->IPv4Addresses.push_back(IPv4Text(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr));
      break;
    case AF_INET6:
      found->IPv6Addresses.push_back(IPv6Text(reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr));
      break;
    default:
      break;
    }
  }
  ::freeifaddrs(list);
  std::sort(adapters.begin(), adapters.end(),
            [](const TNetworkAdapter& A, const TNetworkAdapter& B) { return A.Index < B.Index; });
  return adapters;
}

std::string LocalAddressOfSocket(int AHandle) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(AHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    RaiseAdapterError("Cannot read the local address of a connection");
  if (address.ss_family == AF_INET)
    return IPv4Text(reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
  if (address.ss_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      in_addr v4{};
      std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
      return IPv4Text(v4);
    }
    return IPv6Text(v6);
  }
  throw EOSError("The connection has no IP address", ERROR_NOT_SUPPORTED);
}

} // namespace quil::platform
