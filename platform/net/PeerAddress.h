#pragma once
// The peer of a connected socket, and ending a connection from another thread.

#include "platform/net/HostAddresses.h"

#include <optional>
#include <string>

namespace quil::platform {

// Empty for a socket that is not connected over IPv4 or IPv6.
std::optional<THostAddress> PeerAddressOf(int ASocket);
// As SocketAddressToString; "?" when there is no peer.
std::string PeerTextOf(int ASocket);
// Both directions: a read blocked on the socket in another thread ends at once.
void ShutdownSocket(int ASocket) noexcept;

} // namespace quil::platform
