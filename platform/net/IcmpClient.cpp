/*
 * Sends one ICMP echo request to a host and waits for the reply that belongs to it, over IPv4 or
 * IPv6. Ping resolves the name, opens a datagram or raw ICMP socket, builds and sends the packet,
 * then reads packets until one matches or the deadline passes. The kind of socket decides where
 * the identifier comes from and whether an IP header must be skipped. Running out of time while
 * waiting for the reply is a normal result, rsTimeOut; lookup and socket failures raise EOSError.
 */
#include "platform/net/IcmpClient.h"

#include "platform/Posix.h"
#include "platform/net/NameLookup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WindowsErrors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace quil {

namespace {

constexpr std::uint8_t Icmp4EchoRequest = 8, Icmp4EchoReply = 0;
constexpr std::uint8_t Icmp6EchoRequest = 128, Icmp6EchoReply = 129;
constexpr std::size_t IcmpHeaderSize = 8;

[[noreturn]] void RaiseSocketError(const std::string& AWhat) {
  // errno is read before anything else, since building the message could change it.
  const int code = WindowsErrorFromErrno(errno);
  throw EOSError(AWhat + ": " + SysErrorMessage(code), code);
}

// Takes the first address the resolver lists and does not try the others. ALength receives the
// length that sendto needs for that family. A failed lookup raises WSAHOST_NOT_FOUND whatever the
// cause; the resolver's own reason is only in the message.
sockaddr_storage Resolve(const std::string& AHost, socklen_t& ALength, TTimeout ATimeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_RAW;
  TAddressInfo found;
  const int error = LookUpAddresses(AHost.c_str(), nullptr, hints, found, {.Timeout = ATimeout});
  if (error != 0 || !found)
    throw EOSError("Could not resolve host \"" + AHost + "\": " + gai_strerror(error), WSAHOST_NOT_FOUND);
  sockaddr_storage address{};
  ALength = std::min<socklen_t>(found->ai_addrlen, sizeof address);
  std::memcpy(&address, found->ai_addr, ALength);
  return address;
}

// The Internet checksum: the one's complement of the one's complement sum of big-endian 16-bit
// words. The checksum field must be zero while it runs. For the bytes 8 0 0 0 0 0 0 1 the sum is
// 0x0800 + 0x0001 = 0x0801 and the result 0xF7FE.
std::uint16_t Checksum(const std::uint8_t* AData, std::size_t ASize) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < ASize; i += 2)
    sum += static_cast<std::uint32_t>(AData[i] << 8 | AData[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero.
  if (ASize % 2 != 0)
    sum += static_cast<std::uint32_t>(AData[ASize - 1] << 8);
  // Folding can carry again, so one round is not enough: 0x1FFFF becomes 0x10000 and then 1.
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// The ICMP datagram socket where it is allowed, else a raw one.
int OpenIcmpSocket(int AFamily, bool& AIsRaw) {
  const int protocol = AFamily == AF_INET ? int{IPPROTO_ICMP} : int{IPPROTO_ICMPV6};
  int fd = ::socket(AFamily, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
  AIsRaw = fd < 0;
  if (fd < 0)
    fd = ::socket(AFamily, SOCK_RAW | SOCK_CLOEXEC, protocol);
  if (fd < 0)
    RaiseSocketError("Could not open an ICMP socket");
  return fd;
}

// Compares family and address only; ports and other fields may differ between the target and a
// reply's sender.
bool SameAddress(const sockaddr_storage& A, const sockaddr_storage& B) {
  if (A.ss_family != B.ss_family)
    return false;
  if (A.ss_family == AF_INET)
    return reinterpret_cast<const sockaddr_in&>(A).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in&>(B).sin_addr.s_addr;
  return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(A).sin6_addr,
                     &reinterpret_cast<const sockaddr_in6&>(B).sin6_addr, sizeof(in6_addr)) == 0;
}

std::string AddressText(const sockaddr_storage& AAddress) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  const void* raw = AAddress.ss_family == AF_INET
                        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(AAddress).sin_addr)
                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(AAddress).sin6_addr);
  return ::inet_ntop(AAddress.ss_family, raw, text.data(), text.size()) != nullptr ? text.data() : "";
}

std::uint16_t RandomIdentifier() {
  // One engine per thread, seeded once, needs no lock.
  static thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint16_t>(engine());
}

} // namespace

TReplyStatus TIcmpClient::Ping(const std::string& AData, std::uint16_t ASequenceId) {
  socklen_t targetLength = 0;
  // The lookup and the later wait for the reply each get FReceiveTimeout, so a call can last about
  // twice that long. A negative value counts as 0.
  const sockaddr_storage target = Resolve(FHost, targetLength, TTimeout(std::max(FReceiveTimeout, 0)));
  const int family = target.ss_family;
  if (family != AF_INET && family != AF_INET6)
    throw EOSError("Host \"" + FHost + "\" is no IP host", ERROR_NOT_SUPPORTED);
  bool isRaw = false;
  const platform::TFileDescriptor socket(OpenIcmpSocket(family, isRaw));

  // A datagram socket gets its identifier from the kernel (the socket's port) and the kernel
  // hands it only the replies that carry it; a raw socket sees every ICMP packet.
  std::uint16_t identifier = isRaw ? RandomIdentifier() : 0;
  // The payload is exactly FPacketSize bytes: AData is cut to fit or filled up with spaces. With a
  // size of 32 and "abc" the packet has 8 + 32 = 40 bytes, 29 of them spaces.
  std::vector<std::uint8_t> request(IcmpHeaderSize + static_cast<std::size_t>(std::max(FPacketSize, 0)), ' ');
  request[0] = family == AF_INET ? Icmp4EchoRequest : Icmp6EchoRequest;
  request[1] = 0;
  request[2] = request[3] = 0;
  std::memcpy(&request[4], &identifier, 2);
  // The sequence number goes out high byte first and is put together the same way from the reply.
  request[6] = static_cast<std::uint8_t>(ASequenceId >> 8);
  request[7] = static_cast<std::uint8_t>(ASequenceId);
  std::memcpy(request.data() + IcmpHeaderSize, AData.data(), std::min(AData.size(), request.size() - IcmpHeaderSize));
  // ICMPv6 checksums cover a pseudo header; the kernel computes them.
  if (family == AF_INET) {
    const std::uint16_t sum = Checksum(request.data(), request.size());
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);
  }
  if (::sendto(socket.Get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
               targetLength) < 0)
    RaiseSocketError("Could not send the echo request to " + FHost);
  // The port is read after sendto, because by then the kernel has given the socket its identifier.
  // It stays in network order, as it stands in the packet, so the reply's two bytes compare
  // without conversion.
  if (!isRaw) {
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&local), &localLength) < 0)
      RaiseSocketError("Could not read the ICMP socket's identifier");
    identifier = family == AF_INET ? reinterpret_cast<const sockaddr_in&>(local).sin_port
                                   : reinterpret_cast<const sockaddr_in6&>(local).sin6_port;
  }

  const std::uint8_t replyType = family == AF_INET ? Icmp4EchoReply : Icmp6EchoReply;
  // The deadline is fixed once, so unrelated packets cannot prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(FReceiveTimeout, 0));
  std::vector<std::uint8_t> buffer(65536);
  TReplyStatus status;
  status.ReplyStatusType = TReplyStatusTypes::rsTimeOut;
  for (;;) {
    pollfd waitFor{socket.Get(), POLLIN, 0};
    const int ready = platform::RetryOnInterrupt([&] {
      // The time left is worked out inside the lambda, so a repeated poll waits only for the
      // remainder. Rounding up keeps 0.4 ms from becoming 0 and ending early; the floor of 0
      // matters because poll takes a negative time-out as no limit.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      return ::poll(&waitFor, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    });
    if (ready < 0)
      RaiseSocketError("Could not wait for the echo reply");
    if (ready == 0)
      return status;
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received =
        ::recvfrom(socket.Get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      RaiseSocketError("Could not receive the echo reply");
    }
    std::size_t offset = 0;
    // Raw IPv4 sockets deliver the IP header too.
    if (isRaw && family == AF_INET) {
      if (received < 20)
        continue;
      // The low four bits of the first byte give the header length in 32-bit words: 0x45 means 5 *
      // 4 = 20 bytes, more when there are IP options.
      offset = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
    }
    if (static_cast<std::size_t>(received) < offset + IcmpHeaderSize)
      continue;
    const std::uint8_t* icmp = buffer.data() + offset;
    std::uint16_t replyIdentifier;
    std::memcpy(&replyIdentifier, icmp + 4, 2);
    const auto replySequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
    // A raw socket also gets replies meant for other programs and, when pinging loopback, the
    // request itself; type, identifier, sequence number and sender together single out the answer.
    // Anything else is dropped and the wait goes on.
    if (icmp[0] != replyType || icmp[1] != 0 || replyIdentifier != identifier || replySequence != ASequenceId ||
        !SameAddress(from, target))
      continue;
    status.ReplyStatusType = TReplyStatusTypes::rsEcho;
    status.FromIpAddress = AddressText(from);
    status.SequenceId = replySequence;
    // Counts the ICMP header and payload without the IP header, so both kinds of socket report the
    // same size: 40 for a payload of 32.
    status.BytesReceived = static_cast<int>(static_cast<std::size_t>(received) - offset);
    return status;
  }
}

} // namespace quil
