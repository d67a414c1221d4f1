/*
 * Tells who is at the other end of a connected socket, as bytes or as text, and ends a connection.
 * Both lookups ask getpeername anew on each call and keep no state; sockaddr_storage has room for
 * either address family.
 */
#include "platform/net/PeerAddress.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quil::platform {

std::optional<THostAddress> PeerAddressOf(int ASocket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(ASocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::nullopt;
  THostAddress result;
  if (address.ss_family == AF_INET) {
    std::memcpy(result.Bytes.data(), &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, 4);
  } else if (address.ss_family == AF_INET6) {
    result.IsV6 = true;
    std::memcpy(result.Bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, 16);
  } else {
    return std::nullopt;
  }
  return result;
}

std::string PeerTextOf(int ASocket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(ASocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return "?";
  return SocketAddressToString(reinterpret_cast<const sockaddr*>(&address), length);
}

// The descriptor stays open and must still be closed by its owner; a negative one is ignored.
void ShutdownSocket(int ASocket) noexcept {
  if (ASocket >= 0)
    ::shutdown(ASocket, SHUT_RDWR);
}

} // namespace quil::platform
