#pragma once
// The floor of a server call: a blocking TLS client as lean as OpenSSL allows, with the agent's
// protocol version, cipher list and certificate check. Like the agent it resumes its last
// session with the server. Header-only, OpenSSL alone.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace quil::bench {

class TLeanTlsClient {
public:
  TLeanTlsClient(const std::string& ACAFile, const char* ACipherList) : FCtx(SSL_CTX_new(TLS_client_method())) {
    // Its close may meet a server that has closed already.
    std::signal(SIGPIPE, SIG_IGN);
    SSL_CTX_set_min_proto_version(FCtx.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(FCtx.get(), TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(FCtx.get(), ACipherList);
    SSL_CTX_set_verify(FCtx.get(), SSL_VERIFY_PEER, nullptr);
    // It reads the answer to the server's close, which comes without a TLS close: taken as an
    // error, that would spoil the session for the next call.
    SSL_CTX_set_options(FCtx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (SSL_CTX_load_verify_locations(FCtx.get(), ACAFile.c_str(), nullptr) != 1)
      throw std::runtime_error("the CA file does not load");
  }

  // A handshake only, when ARequest is null; else the banner, the request in one write and
  // the answer up to the server's end. False when any step failed.
  bool Call(int APort, const std::string* ARequest) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(APort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return false;
    }
    SSL* ssl = SSL_new(FCtx.get());
    SSL_set_fd(ssl, fd);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
    if (FSession)
      SSL_set_session(ssl, FSession.get());
    bool ok = SSL_connect(ssl) == 1;
    FResumed = ok && SSL_session_reused(ssl) == 1;
    if (ok && !FResumed)
      FSession.reset(SSL_get1_session(ssl));
    if (ok && ARequest != nullptr) {
      char buffer[16384];
      std::string banner;
      while (ok && banner.find('\n') == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        ok = n > 0;
        if (ok)
          banner.append(buffer, static_cast<std::size_t>(n));
      }
      ok = ok &&
           SSL_write(ssl, ARequest->data(), static_cast<int>(ARequest->size())) == static_cast<int>(ARequest->size());
      std::size_t answer = 0;
      for (int n; ok && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;)
        answer += static_cast<std::size_t>(n);
      ok = ok && answer > 2;
    }
    // Freed without a close of its own, the session would be marked as not to be resumed.
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
    ERR_clear_error();
    return ok;
  }

  // Whether the last call resumed its session.
  bool Resumed() const { return FResumed; }

private:
  struct TCtxDeleter {
    void operator()(SSL_CTX* ACtx) const noexcept { SSL_CTX_free(ACtx); }
  };
  struct TSessionDeleter {
    void operator()(SSL_SESSION* ASession) const noexcept { SSL_SESSION_free(ASession); }
  };
  std::unique_ptr<SSL_CTX, TCtxDeleter> FCtx;
  std::unique_ptr<SSL_SESSION, TSessionDeleter> FSession;
  bool FResumed = false;
};

} // namespace quil::bench
