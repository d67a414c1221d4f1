#pragma once
// Two connected ends of a local stream socket: the connection under test and its peer.

#include "platform/net/Tcp.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>

namespace quil::test {

struct TSocketPair {
  TSocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error("socketpair");
    Near = std::make_unique<TTcpConnection>(fds[0]);
    Far = std::make_unique<TTcpConnection>(fds[1]);
    Near->SetReadTimeout(TTimeout(20000));
    Far->SetReadTimeout(TTimeout(20000));
  }
  // Everything the near end sent so far (the far end waits only for what is there).
  std::string Sent() {
    std::string bytes;
    while (Far->WaitReadable(TTimeout(0))) {
      char chunk[65536];
      bytes.append(chunk, Far->ReadSome(chunk, sizeof chunk));
    }
    return bytes;
  }
  void Send(const std::string& ABytes) { Far->WriteAll(ABytes.data(), ABytes.size()); }

  std::unique_ptr<TTcpConnection> Near;
  std::unique_ptr<TTcpConnection> Far;
};

} // namespace quil::test
