// The answer reader of the stream command protocol over arbitrary bytes from the server.
// The protocol belongs to the agent runtime library; its two sources are built in here so
// that the target links the core library alone.

#include "agentruntime/protocol/CustomCommunicationProtocol.cpp"
#include "agentruntime/protocol/StreamBasedProtocol.cpp"
#include "model/wire/SocketCommunicationConnection.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connection whose peer has sent AData and gone.
struct TFedConnection {
  TFedConnection(const std::uint8_t* AData, std::size_t ASize) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      std::abort();
    {
      quil::TTcpConnection far(fds[1]);
      far.WriteAll(AData, ASize);
    }
    Socket = std::make_unique<quil::TTcpConnection>(fds[0]);
    Socket->SetReadTimeout(quil::TTimeout(5000));
    Connection = std::make_unique<quil::TSocketCommunicationConnection>(Socket.get());
  }
  std::unique_ptr<quil::TTcpConnection> Socket;
  std::unique_ptr<quil::TSocketCommunicationConnection> Connection;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  // More than the socket holds would need a writer thread; the reader's paths need far less.
  if (ASize > 64 * 1024)
    return 0;
  {
    TFedConnection fed(AData, ASize);
    quil::TStreamBasedProtocol protocol;
    quil::TBuffer answer;
    try {
      protocol.Read(*fed.Connection, answer);
    } catch (const quil::Exception&) {
    }
  }
  {
    TFedConnection fed(AData, ASize);
    try {
      quil::ReadServerResultCode(*fed.Connection);
    } catch (const quil::Exception&) {
    }
  }
  return 0;
}
