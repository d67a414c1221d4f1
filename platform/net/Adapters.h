#pragma once
// The network adapters of this computer with their hardware and IP addresses, and the local
// address of a connected socket.

#include <string>
#include <vector>

namespace quil::platform {

struct TNetworkAdapter {
  // The kernel's interface index; adapters are listed in its order.
  int Index = 0;
  std::string Name;
  // Six upper-case hexadecimal pairs separated by "-"; empty for an adapter without one.
  std::string MacAddress;
  // Dotted decimal, in the order the kernel lists them.
  std::vector<std::string> IPv4Addresses;
  std::vector<std::string> IPv6Addresses;
  bool Up = false;
};

// Every adapter but the loopback ones. Raises EOSError when the list cannot be read.
std::vector<TNetworkAdapter> ListNetworkAdapters();

// The local address of the connected socket AHandle as text (dotted decimal for IPv4; an
// IPv4-mapped IPv6 address is given as IPv4). Raises EOSError when the socket has none.
std::string LocalAddressOfSocket(int AHandle);

} // namespace quil::platform
