#pragma once
// Blocking TCP client and server sockets with time-outs, IPv4 and IPv6, and TLS 1.2 on the
// client side. Every wait runs over poll, so no call blocks longer than its time-out.

#include "platform/Posix.h"
#include "platform/net/NameLookup.h"
#include "platform/rtl/SysUtils.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct ssl_st SSL;

namespace quil {

QUIL_DECLARE_EXCEPTION(ESocketError, Exception);
// The peer closed the connection: "Connection Closed Gracefully."
QUIL_DECLARE_EXCEPTION(EConnectionClosed, ESocketError);
// "Read timed out." / "Write timed out."
QUIL_DECLARE_EXCEPTION(EReadTimeout, ESocketError);
QUIL_DECLARE_EXCEPTION(EWriteTimeout, ESocketError);
QUIL_DECLARE_EXCEPTION(EConnectTimeout, ESocketError);
// Handshake refused, certificate not trusted, no common protocol or cipher.
QUIL_DECLARE_EXCEPTION(ETlsError, ESocketError);

enum class TSocketIPVersion { IPv4, IPv6 };

// Called after every transfer with the bytes moved; it may wait to keep a bandwidth limit.
class IBandwidthThrottle {
public:
  virtual ~IBandwidthThrottle() = default;
  virtual void Transferred(std::size_t ABytes) = 0;
};

struct TTlsSettings {
  bool Enabled = false;
  // OpenSSL cipher string for TLS 1.2; empty keeps OpenSSL's default.
  std::string CipherList;
  // The only trust when set; the system's certificate store otherwise.
  std::string CAFile;
  // Off only by an explicit setting; each connection then logs a warning through OnWarning.
  bool VerifyPeer = true;
  // The name the certificate must carry; empty means the host connected to.
  std::string HostName;
  std::function<void(const std::string& AText)> OnWarning;
};

// Makes the client context of these settings (their trust loaded) now, once for the process,
// so that the first connection with them does not wait for it. False when it cannot be made;
// a connection then raises the reason.
bool PrepareTlsClient(const TTlsSettings& ASettings) noexcept;

// One connected socket, plain or TLS, with a read buffer. Owned by one thread at a time.
class TTcpConnection {
public:
  // Takes the connected socket.
  explicit TTcpConnection(int ASocket);
  ~TTcpConnection();
  TTcpConnection(const TTcpConnection&) = delete;
  TTcpConnection& operator=(const TTcpConnection&) = delete;

  // Client side of TLS 1.2 over the connected socket; raises ETlsError when refused and
  // EReadTimeout when the handshake takes longer than ATimeout.
  void StartTls(const TTlsSettings& ASettings, const std::string& AHost, int APort, TTimeout ATimeout = kNoTimeout);

  // Blocks until at least one byte arrives; raises EReadTimeout or EConnectionClosed.
  std::size_t ReadSome(void* ABuffer, std::size_t AMaxCount);
  void ReadExact(void* ABuffer, std::size_t ACount);
  std::uint8_t ReadByte();
  void WriteAll(const void* ABuffer, std::size_t ACount);
  // From here on writes wait in memory and leave together, in pieces of 64 KiB, at Flush or
  // before the next read: a message of many small writes then costs one send (one TLS record)
  // instead of one each. Close drops what waits.
  void HoldWrites() noexcept;
  // Sends what waits and ends the holding.
  void Flush();
  // Drops what waits unsent and ends the holding.
  void DiscardHeldWrites() noexcept;
  // Looks once without waiting; true when received bytes wait to be read.
  bool HasBufferedData();
  // Waits up to ATimeout for received bytes; false when none came.
  bool WaitReadable(TTimeout ATimeout);
  // Raises EConnectionClosed when the connection was closed by either side.
  void CheckForDisconnect();
  bool Connected() const noexcept { return FSocket.Valid() && !FPeerClosed; }
  void Close() noexcept;

  TTimeout GetReadTimeout() const noexcept { return FReadTimeout; }
  void SetReadTimeout(TTimeout AValue) noexcept { FReadTimeout = AValue; }
  TTimeout GetWriteTimeout() const noexcept { return FWriteTimeout; }
  void SetWriteTimeout(TTimeout AValue) noexcept { FWriteTimeout = AValue; }
  void SetThrottle(std::shared_ptr<IBandwidthThrottle> AThrottle) { FThrottle = std::move(AThrottle); }
  void SetWaitHook(TWaitHook AHook) { FWaitHook = std::move(AHook); }

  bool IsTls() const noexcept { return FSsl != nullptr; }
  // "TLSv1.2" and the cipher's name; empty for plain connections.
  std::string TlsProtocol() const;
  std::string TlsCipher() const;
  // True when the handshake resumed an earlier session with the same peer.
  bool TlsResumed() const noexcept;
  int Handle() const noexcept { return FSocket.Get(); }

private:
  // Fills the read buffer; false when nothing came before the deadline (or at once, when
  // ATimeout is zero).
  bool Fill(TTimeout ATimeout);
  // One receive attempt: bytes read, 0 when it would block; raises on close and errors.
  std::size_t ReceiveOnce(void* ABuffer, std::size_t ACount, bool& AWantWrite);
  std::size_t SendOnce(const void* ABuffer, std::size_t ACount, bool& AWantRead);
  void SendAll(const std::uint8_t* ASource, std::size_t ACount);
  void WaitFor(short AEvents, TTimeout ATimeout, bool ARead);
  // poll on the socket, in slices that call the wait hook when one is set.
  int Poll(short AEvents, TTimeout ATimeout);
  void Throttle(std::size_t ABytes);

  platform::TFileDescriptor FSocket;
  SSL* FSsl = nullptr;
  bool FPeerClosed = false;
  // Not zeroed: a call uses a few hundred bytes of it, and zeroing faulted in every page.
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::size_t FStart = 0;
  std::size_t FEnd = 0;
  bool FHolding = false;
  std::vector<std::uint8_t> FHeld;
  // What ended a read-ahead after bytes that were still to be read; every later read raises it.
  std::exception_ptr FReadError;
  TTimeout FReadTimeout = kNoTimeout;
  TTimeout FWriteTimeout = kNoTimeout;
  std::shared_ptr<IBandwidthThrottle> FThrottle;
  TWaitHook FWaitHook;
};

// A TCP client: set host, port and time-outs, then Connect.
class TTcpClient {
public:
  TTcpClient() = default;
  TTcpClient(std::string AHost, int APort) : FHost(std::move(AHost)), FPort(APort) {}

  const std::string& GetHost() const noexcept { return FHost; }
  void SetHost(std::string AValue) { FHost = std::move(AValue); }
  int GetPort() const noexcept { return FPort; }
  void SetPort(int AValue) noexcept { FPort = AValue; }
  TSocketIPVersion GetIPVersion() const noexcept { return FIPVersion; }
  void SetIPVersion(TSocketIPVersion AValue) noexcept { FIPVersion = AValue; }
  TTimeout GetConnectTimeout() const noexcept { return FConnectTimeout; }
  void SetConnectTimeout(TTimeout AValue) noexcept { FConnectTimeout = AValue; }
  TTimeout GetReadTimeout() const noexcept { return FReadTimeout; }
  void SetReadTimeout(TTimeout AValue);
  const TTlsSettings& GetTls() const noexcept { return FTls; }
  void SetTls(TTlsSettings AValue) { FTls = std::move(AValue); }
  void SetThrottle(std::shared_ptr<IBandwidthThrottle> AThrottle);
  // Used while connecting and shaking hands, and handed to the connection.
  void SetWaitHook(TWaitHook AHook);
  const TWaitHook& GetWaitHook() const noexcept { return FWaitHook; }

  // Resolves the host for the IP version, connects and, when TLS is on, shakes hands; the
  // connect time-out covers the lookup too.
  void Connect();
  void Disconnect() noexcept;
  bool Connected() const noexcept { return FConnection && FConnection->Connected(); }
  // The open connection; raises ESocketError "Not Connected" without one.
  TTcpConnection& Connection();

private:
  std::string FHost;
  int FPort = 0;
  TSocketIPVersion FIPVersion = TSocketIPVersion::IPv4;
  TTimeout FConnectTimeout{30000};
  TTimeout FReadTimeout = kNoTimeout;
  TTlsSettings FTls;
  std::shared_ptr<IBandwidthThrottle> FThrottle;
  TWaitHook FWaitHook;
  std::unique_ptr<TTcpConnection> FConnection;
};

// A listening socket. Port 0 takes a free port; GetPort tells which.
class TTcpServer {
public:
  // AHost: an address to bind ("127.0.0.1", "::1"), empty for every IPv4 address.
  TTcpServer(const std::string& AHost, int APort, int ABacklog = 16);
  ~TTcpServer();
  TTcpServer(const TTcpServer&) = delete;
  TTcpServer& operator=(const TTcpServer&) = delete;

  int GetPort() const noexcept { return FPort; }
  // Waits up to ATimeout for a client; null when none came.
  std::unique_ptr<TTcpConnection> Accept(TTimeout ATimeout = kNoTimeout);
  // Ends a waiting Accept at once, from any thread: it and every later one answer null. A
  // loop can wait without a time-out and still stop.
  void Interrupt() noexcept;
  void Close() noexcept;

private:
  platform::TFileDescriptor FSocket;
  int FPort = 0;
  std::atomic<bool> FInterrupted{false};
};

// A throttle that keeps transfers at or below ABytesPerSecond (0: no limit). The waits go
// through AWait, so tests can record them instead of waiting.
class TBandwidthThrottle : public IBandwidthThrottle {
public:
  using TWait = std::function<void(std::chrono::nanoseconds)>;
  explicit TBandwidthThrottle(std::uint64_t ABytesPerSecond, TWait AWait = {});
  void Transferred(std::size_t ABytes) override;
  std::uint64_t GetBytesPerSecond() const noexcept { return FBytesPerSecond; }

private:
  std::uint64_t FBytesPerSecond;
  TWait FWait;
  bool FStarted = false;
  std::chrono::steady_clock::time_point FStart;
  std::uint64_t FBytes = 0;
};

} // namespace quil
