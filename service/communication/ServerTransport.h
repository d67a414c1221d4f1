#pragma once
// The way to one management server for one exchange: TCP with TLS 1.2 and the bandwidth limit,
// up to five connect attempts, one deadline over the whole exchange, and waits that end at a
// stop.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agentruntime/interfaces/ServerConnectionInfo.h"
#include "model/wire/HostProtocol.h"
#include "model/wire/SocketCommunicationConnection.h"
#include "platform/net/Tcp.h"
#include "platform/rtl/StopSignal.h"

namespace quil {

// How the server's certificate is checked. Read from the registry: HKLM "Software\Ulvex\Quil"
// "ServerCAFile" (trusted in place of the system's store) and "DoNotVerifyServerCertificate"
// (a DWORD; 1 turns the check off, which is logged as a warning on every connection).
struct TServerTlsOptions {
  std::string CAFile;
  bool VerifyPeer = true;
};
TServerTlsOptions ReadServerTlsOptions();

// What one connection needs besides host and port.
struct TServerIOHandler {
  TTlsSettings Tls;
  std::shared_ptr<IBandwidthThrottle> Throttle;
};

class IUlvexIOHandlerProvider {
public:
  virtual ~IUlvexIOHandlerProvider() = default;
  // ABandWidth in bits per second; 0 or less: no throttling.
  virtual TServerIOHandler GetIOHandler(int ABandWidth) = 0;
};
using IUlvexIOHandlerProviderPtr = std::shared_ptr<IUlvexIOHandlerProvider>;

// TLS 1.2 only, client mode, the agent's secure cipher list for TLS 1.2; a fresh throttle per
// connection whose waits a stop ends (the transfer is then aborted).
class TUlvexSSLIOHandlerProvider final : public IUlvexIOHandlerProvider {
public:
  TUlvexSSLIOHandlerProvider(TServerTlsOptions AOptions, IStoppableWaitPtr AWaits);
  TServerIOHandler GetIOHandler(int ABandWidth) override;

private:
  TServerTlsOptions FOptions;
  IStoppableWaitPtr FWaits;
  std::string FCipherList;
};

// What the connections of one sender share: the IO handlers, the bandwidth limit, the read
// time-out, the stop signal and the IP version that last worked. Used under the sender's lock.
class TServerTransport {
public:
  static constexpr int kConnectAttempts = 5;
  // A console waits for its answers 10 s; everyone else two days.
  static constexpr std::chrono::milliseconds kConsoleReadTimeout{10000};
  static constexpr std::chrono::milliseconds kReadTimeout{172800000};

  // AWaits: null takes the service's stop signal. AIOHandlers: null takes TLS with the options
  // in the registry.
  TServerTransport(int AClientMaxBandWidth, std::chrono::milliseconds AReadTimeout, IStoppableWaitPtr AWaits,
                   IUlvexIOHandlerProviderPtr AIOHandlers);

  const IStoppableWaitPtr& Waits() const noexcept { return FWaits; }
  std::chrono::milliseconds GetReadTimeout() const noexcept { return FReadTimeout; }
  void SetReadTimeout(std::chrono::milliseconds AValue) noexcept { FReadTimeout = AValue; }

private:
  friend class TServerConnection;

  int FClientMaxBandWidth;
  std::chrono::milliseconds FReadTimeout;
  IStoppableWaitPtr FWaits;
  IUlvexIOHandlerProviderPtr FSSLHandler;
  IHostProtocolPtr FHostProtocol;
};

// The connection of one exchange. Every wait on it ends at a stop (ECommunicationAbort) and at
// the exchange's deadline (ECallDeadlineError).
class TServerConnection {
public:
  // ACallTimeout: the most the whole exchange may take, from now.
  TServerConnection(TServerTransport& ATransport, std::chrono::milliseconds ACallTimeout);
  ~TServerConnection() { Close(); }
  TServerConnection(const TServerConnection&) = delete;
  TServerConnection& operator=(const TServerConnection&) = delete;

  // Up to five attempts with waits of 1, 2, 4, 8 and 16 s, each up to half longer at random;
  // one attempt in the grace of a stop. False when none got through; Failure() says why.
  bool Connect(const TSrvConnInfo& AServer);
  // The byte stream of the open connection.
  TCommunicationConnection& Stream() { return *FStream; }
  // Until data comes or the connection ends, in steps of 100 ms that call AOnIdle; raises
  // EReadTimeout after the read time-out.
  void WaitForData(const std::function<void()>& AOnIdle);
  void Close() noexcept;
  const std::string& Failure() const noexcept { return FFailure; }

private:
  void ThrowIfStopped() const;

  TServerTransport& FTransport;
  std::chrono::steady_clock::time_point FDeadline;
  TTcpClient FClient;
  std::optional<TSocketCommunicationConnection> FStream;
  std::string FFailure = "no connection";
};

} // namespace quil
