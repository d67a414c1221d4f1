#pragma once
// An ICMP echo client: one request, one matching reply. Uses the unprivileged ICMP datagram
// socket where the system allows it (net.ipv4.ping_group_range) and a raw socket otherwise.

#include <cstdint>
#include <string>

namespace quil {

enum class TReplyStatusTypes : std::uint8_t { rsEcho, rsError, rsTimeOut };

struct TReplyStatus {
  TReplyStatusTypes ReplyStatusType = TReplyStatusTypes::rsError;
  std::string FromIpAddress;
  std::uint16_t SequenceId = 0;
  int BytesReceived = 0;
};

class TIcmpClient {
public:
  void SetHost(std::string AHost) { FHost = std::move(AHost); }
  const std::string& GetHost() const noexcept { return FHost; }
  // Milliseconds; 0 or less looks only at what has arrived already.
  void SetReceiveTimeout(int AValue) noexcept { FReceiveTimeout = AValue; }
  int GetReceiveTimeout() const noexcept { return FReceiveTimeout; }
  // Bytes of data behind the ICMP header; the data are cut or padded with blanks to it.
  void SetPacketSize(int AValue) noexcept { FPacketSize = AValue; }
  int GetPacketSize() const noexcept { return FPacketSize; }

  // Sends one echo request to the host and waits for the reply that carries the request's
  // identifier and sequence number and comes from the host. Raises EOSError when the host
  // cannot be resolved or the request cannot be sent.
  TReplyStatus Ping(const std::string& AData, std::uint16_t ASequenceId);

private:
  std::string FHost;
  int FReceiveTimeout = 5000;
  int FPacketSize = 32;
};

} // namespace quil
