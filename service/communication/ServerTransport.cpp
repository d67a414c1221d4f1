/*
 * Opens and guards the connection of one exchange with a server. The transport holds what
 * successive connections share, and its handler provider supplies TLS settings and a throttle for
 * each of them. A connection fixes its deadline when constructed, Connect then retries with
 * growing pauses and creates the stream, and only after that may the stream or WaitForData be
 * used. A stop or a passed deadline leaves these steps as an exception, while plain connect
 * failures end in false.
 */
#include "service/communication/ServerTransport.h"

#include "agentruntime/host/ClientIniSettings.h"
#include "agentruntime/protocol/CommunicationProtocol.h"
#include "agentruntime/results/UlvexCommunicationUtils.h"
#include "core/logging/UlvexLogger.h"
#include "platform/AgentNames.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/WaitSpread.h"
#include "platform/windows/Registry.h"

namespace quil {

namespace {

constexpr std::chrono::milliseconds kIdleStep{100};
constexpr auto kNoDeadline = std::chrono::steady_clock::time_point::max();

[[noreturn]] void ThrowStopped() {
  throw ECommunicationAbort("Transmission has been terminated");
}

[[noreturn]] void ThrowOverrun() {
  throw ECallDeadlineError("The server call took longer than its deadline allows");
}

} // namespace

TServerTlsOptions ReadServerTlsOptions() {
  TServerTlsOptions options;
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (registry.OpenKeyReadOnly(kAgentRegistryKey)) {
      options.CAFile = registry.ReadStringValue("ServerCAFile").value_or("");
      // The file is checked before the verify switch is read, so an exception here leaves
      // VerifyPeer at true.
      CheckServerCAFile(options.CAFile);
      // A missing value counts as 0, so only exactly 1 turns the check off.
      options.VerifyPeer = registry.ReadDWordValue("DoNotVerifyServerCertificate").value_or(0) != 1;
    }
  } catch (const std::exception& e) {
    // the safe choice stands when the settings cannot be read
    UlvexLogger()->LogException(e, "ReadServerTlsOptions");
  }
  return options;
}

// ---- TUlvexSSLIOHandlerProvider -----------------------------------------------------------

TUlvexSSLIOHandlerProvider::TUlvexSSLIOHandlerProvider(TServerTlsOptions AOptions, IStoppableWaitPtr AWaits)
    : FOptions(std::move(AOptions)), FWaits(AWaits ? std::move(AWaits) : ServiceStopSignal()) {
  FCipherList = GetSecureCipherList({TIdSSLVersion::sslvTLSv1_2});
  // Made here, before the first call, which then only shakes hands.
  PrepareTlsClient(ServerTlsSettings(FCipherList, FOptions.CAFile, FOptions.VerifyPeer));
}

TServerIOHandler TUlvexSSLIOHandlerProvider::GetIOHandler(int ABandWidth) {
  TServerIOHandler handler;
  handler.Tls = ServerTlsSettings(FCipherList, FOptions.CAFile, FOptions.VerifyPeer);
  if (ABandWidth > 0) {
    // Bits become bytes: 1000000 gives 125000 per second. A limit below 8 would divide to 0, so 1
    // is the least.
    const std::uint64_t bytesPerSecond = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(ABandWidth) / 8);
    // The callback holds its own reference to the wait, so it does not depend on the provider's
    // lifetime. The delay is rounded up, as 300 microseconds to 1 ms, since rounding down would
    // let data through too early.
    handler.Throttle =
        std::make_shared<TBandwidthThrottle>(bytesPerSecond, [waits = FWaits](std::chrono::nanoseconds ADelay) {
          if (!waits->Wait(std::chrono::ceil<std::chrono::milliseconds>(ADelay)))
            ThrowStopped();
        });
  }
  return handler;
}

// ---- TServerTransport ---------------------------------------------------------------------

TServerTransport::TServerTransport(int AClientMaxBandWidth, std::chrono::milliseconds AReadTimeout,
                                   IStoppableWaitPtr AWaits, IUlvexIOHandlerProviderPtr AIOHandlers)
    : FClientMaxBandWidth(AClientMaxBandWidth), FReadTimeout(AReadTimeout),
      FWaits(AWaits ? std::move(AWaits) : ServiceStopSignal()) {
  // Passes on FWaits, not AWaits, which may have been moved from; the throttle thus obeys the same
  // stop signal as the connection.
  FSSLHandler = AIOHandlers ? std::move(AIOHandlers)
                            : std::make_shared<TUlvexSSLIOHandlerProvider>(ReadServerTlsOptions(), FWaits);
}

// ---- TServerConnection --------------------------------------------------------------------

TServerConnection::TServerConnection(TServerTransport& ATransport, std::chrono::milliseconds ACallTimeout)
    : FTransport(ATransport) {
  const auto startedAt = SteadyNow();
  // A single time point serves the connect attempts, the wait hook and the stream, so each later
  // step gets only the time the earlier ones left.
  FDeadline = ACallTimeout >= kNoDeadline - startedAt ? kNoDeadline : startedAt + ACallTimeout;
  // The hook captures copies, not this, and ends a socket wait by throwing. The stop is tested
  // first, so it wins when the deadline has passed too.
  FClient.SetWaitHook([waits = FTransport.FWaits, deadline = FDeadline] {
    if (waits->IsStopRequested())
      ThrowStopped();
    if (deadline != kNoDeadline && SteadyNow() >= deadline)
      ThrowOverrun();
  });
}

void TServerConnection::ThrowIfStopped() const {
  if (FTransport.FWaits->IsStopRequested())
    ThrowStopped();
}

bool TServerConnection::Connect(const TSrvConnInfo& AServer) {
  const auto log = UlvexLogger();
  // A positive limit of the client replaces the server's own, even when the server's is lower.
  const int bandWidth = FTransport.FClientMaxBandWidth > 0 ? FTransport.FClientMaxBandWidth : AServer.GetMaxBandWidth();
  TServerIOHandler handler = FTransport.FSSLHandler->GetIOHandler(bandWidth);
  FClient.SetTls(std::move(handler.Tls));
  FClient.SetThrottle(std::move(handler.Throttle));
  FClient.SetHost(AServer.GetServer());
  FClient.SetPort(AServer.GetPort());
  FClient.SetReadTimeout(FTransport.FReadTimeout);
  // The back-off ends at the call's deadline as well as at a stop.
  bool overrun = false;
  // The last exchange of a stop tries once, without a pause: a refused connect means nobody
  // listens, and a server whose queue holds the connect gets the exchange's whole budget.
  const bool last = TServiceStopSignal::TGrace::Active();
  const TBackOff backOff{last ? 1 : TServerTransport::kConnectAttempts, [&](int ATry) {
                           if (last)
                             return std::chrono::milliseconds(0);
                           // A fleet that lost its server must not come back in the same second.
                           const auto pause = SpreadWait(std::chrono::seconds(1 << ATry));
                           const auto left = std::chrono::ceil<std::chrono::milliseconds>(FDeadline - SteadyNow());
                           overrun = pause > left;
                           // a pause that runs past the deadline ends the call instead
                           if (!overrun)
                             log->LogMessage(
                                 fmt::format("Will try again in {} seconds.", (pause.count() + 500) / 1000));
                           // With a pause of 4 s and 2.5 s left, overrun is set and the wait
                           // shrinks to 2.5 s; the next try then throws before it connects.
                           return std::min(pause, std::max(left, std::chrono::milliseconds(0)));
                         }};
  const TRetryOutcome outcome = RetryWithBackOff(*FTransport.FWaits, backOff, [&](int) {
    if (overrun)
      ThrowOverrun();
    ThrowIfStopped();
    try {
      EnsureIPVersion(FTransport.FHostProtocol, FClient);
      FClient.Connect();
      return true;
    } catch (const ECommunicationAbort&) {
      throw;
    } catch (const ECallDeadlineError&) {
      throw;
    } catch (const ESocketError& e) {
      log->LogException(e, "Connect");
      FFailure = e.what();
      // After a socket error the remembered IP version is dropped, so the next attempt chooses
      // afresh. The transport holds it, so this affects later connections as well.
      FTransport.FHostProtocol.reset();
    } catch (const std::exception& e) {
      log->LogException(e, "Connect");
      FFailure = e.what();
    }
    return false;
  });
  if (outcome == TRetryOutcome::roStopped)
    ThrowStopped();
  // Needed for the last attempt: when its pause overran, no further try follows that could throw.
  if (overrun)
    ThrowOverrun();
  if (outcome != TRetryOutcome::roDone)
    return false;
  // The stream points into FClient's connection, so it is created only once connected and must go
  // before the client disconnects.
  FStream.emplace(&FClient.Connection());
  FStream->SetDeadline(FDeadline);
  FStream->SetOnWait([this] { ThrowIfStopped(); });
  return true;
}

void TServerConnection::WaitForData(const std::function<void()>& AOnIdle) {
  TTcpConnection& io = FClient.Connection();
  const auto start = SteadyNow();
  const auto readTimeout = FTransport.FReadTimeout;
  try {
    while (io.Connected()) {
      // Data that is already there returns at once, without an idle call. A return does not
      // promise data, though: a lost connection also ends the loop quietly, and the caller finds
      // out when it reads.
      if (io.WaitReadable(kIdleStep))
        return;
      ThrowIfStopped();
      FStream->CheckDeadline();
      AOnIdle();
      // A negative time-out means no limit here. The test runs once per idle step, so a limit of
      // 10 s is noticed up to about one step late.
      if (readTimeout.count() >= 0 && SteadyNow() - start > readTimeout)
        throw EReadTimeout("Read timed out.");
    }
  } catch (const EConnectionClosed&) {
    // the result code reading sees the end of the data
  }
}

void TServerConnection::Close() noexcept {
  FStream.reset();
  FClient.Disconnect();
}

} // namespace quil
