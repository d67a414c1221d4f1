#pragma once
// The agent's one road to the management server: a request goes behind a fixed header to the
// servers of the list in order, over TLS, with the stream command protocol; the server that
// answers moves to the head of the list.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "agentruntime/protocol/StreamBasedProtocol.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "model/wire/HostProtocol.h"
#include "platform/net/Tcp.h"
#include "service/communication/ServerListProvider.h"
#include "platform/rtl/StopSignal.h"

namespace quil {

enum class TSenderType {
  stClient,
  stConsole,
  stServer,
  stWebInterface,
  stWebInterfaceSelfService,
  stNetworkBootService,
  stOsInstaller,
  stAgentInRollout,
  stUnknown
};

// The code written into every request header.
std::string SenderTypeCode(TSenderType AType);

class IServerRequestStateReporter {
public:
  virtual ~IServerRequestStateReporter() = default;
  virtual void ReportRequestState(TRequestState AState) = 0;
};
using IServerRequestStateReporterPtr = std::shared_ptr<IServerRequestStateReporter>;

class IClientServerRequestSender {
public:
  static constexpr std::string_view IID = "{1E1B98C1-8209-466E-ACD8-4E9F495CED06}";
  virtual ~IClientServerRequestSender() = default;
  // A copy of the first server of the list; null when the list is empty.
  virtual std::unique_ptr<TSrvConnInfo> GetServerConnectionInfo() = 0;
  virtual void SetConnectionReadTimeOut(int ASeconds) = 0;
  virtual void SetSessionId(const std::string& ASessionId) = 0;
  virtual void ChangeSenderType(TSenderType ASenderType) = 0;
};
using IClientServerRequestSenderPtr = std::shared_ptr<IClientServerRequestSender>;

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

// Tells the idle handler at most once per interval while data moves.
class TServerRequestIdle final : public IServerRequestProgress {
public:
  explicit TServerRequestIdle(std::function<void()> AOnIdle, std::chrono::milliseconds AInterval = std::chrono::milliseconds(100));
  void ReceiveData(const void* ASender, std::int64_t ADataReceived, std::int64_t ADataTotal, bool& AAbort) override;
  void SendData(const void* ASender, std::int64_t ADataSent, std::int64_t ADataTotal, bool& AAbort) override;

private:
  void Check();

  std::chrono::milliseconds FMilliSeconds;
  std::chrono::steady_clock::time_point FLastCheck{};
  std::function<void()> FOnIdle;
};

class TCustomServerRequestSender : public TObject {
public:
  explicit TCustomServerRequestSender(std::string ASenderType) : FSenderType(std::move(ASenderType)) {}

protected:
  std::string FSenderType;
};

class TClientServerRequestSender final : public TCustomServerRequestSender,
                                         public IServerRequestSender,
                                         public IClientServerRequestSender {
public:
  using TIdleCallback = std::function<void()>;

  static constexpr int kDefaultPort = 2106;
  static constexpr int kConnectAttempts = 5;
  static constexpr int kBusyAttempts = 5;

  // AWaits: the stop signal every wait goes through; null takes the service's. AIOHandlers:
  // null takes TLS with the options in the registry.
  TClientServerRequestSender(std::string AClientId, std::string AMacAddress, IServerListProviderPtr AServerListProvider,
                             int ABandWidth, TSenderType ASenderType, IServerRequestStateReporterPtr AStateReporter,
                             TIdleCallback AIdleCallback, bool AUseNagle, IStoppableWaitPtr AWaits = nullptr,
                             IUlvexIOHandlerProviderPtr AIOHandlers = nullptr);
  TClientServerRequestSender(std::string AClientId, std::string AMacAddress, IServerListProviderPtr AServerListProvider,
                             int ABandWidth, TSenderType ASenderType, IServerRequestStateReporterPtr AStateReporter,
                             TIdleCallback AIdleCallback);
  TClientServerRequestSender(std::string AClientId, std::string AMacAddress, IServerListProviderPtr AServerListProvider,
                             int ABandWidth, TSenderType ASenderType);
  TClientServerRequestSender(std::string AClientId, std::string AMacAddress, IServerListProviderPtr AServerListProvider,
                             int ABandWidth);
  ~TClientServerRequestSender() override;

  // IServerRequestSender
  TBeforeSendEvent& GetBeforeSend() override { return FBeforeSend; }
  TAfterSendEvent& GetAfterSend() override { return FAfterSend; }
  int SendCall(TServerCommandXMLCall& ACall) override;
  int SendCall(TServerCommandXMLCall& ACall, const IServerRequestProgressPtr& ARequestProgress) override;
  int SendCall(TServerCommandXMLCall& ACall, const IStreamAnswerReaderPtr& AStreamAnswerReader) override;
  int SendCall(TServerCommandXMLCall& ACall, const IStreamAnswerReaderPtr& AStreamAnswerReader,
               const IServerRequestProgressPtr& ARequestProgress) override;
  int SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer) override;
  int SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                        const IServerRequestProgressPtr& ARequestProgress) override;
  int SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                        const IServerRequestProgressPtr& ARequestProgress, const std::string& ATempPath) override;
  int ExecuteCommand(TRequest& ARequest, TResponse& AResponse) override;
  int ExecuteCommand(TRequest& ARequest, TResponse& AResponse,
                     const IStreamAnswerReaderPtr& AStreamAnswerReader) override;
  int ExecuteCommand(TRequest& ARequest, TResponse& AResponse, const IStreamAnswerReaderPtr& AStreamAnswerReader,
                     const IServerRequestProgressPtr& ARequestProgress) override;
  std::string GetCurrentServerName() override;
  int GetCurrentServerPort() override;

  // IClientServerRequestSender
  std::unique_ptr<TSrvConnInfo> GetServerConnectionInfo() override;
  void SetConnectionReadTimeOut(int ASeconds) override;
  void SetSessionId(const std::string& ASessionId) override;
  void ChangeSenderType(TSenderType ASenderType) override;

  const std::string& GetClientId() const noexcept { return FClientId; }
  void SetClientId(std::string AValue) { FClientId = std::move(AValue); }
  std::chrono::milliseconds GetReadTimeout() const noexcept { return FReadTimeout; }
  // The code that header field 2 carries.
  std::string GetSenderTypeCode() const;
  // Off: a busy answer of a buffer request or call is returned at once, for callers that
  // retry it themselves.
  void SetBusyRetry(bool AValue) noexcept { FBusyRetry = AValue; }
  // Raised on the calling thread after each call that the server answered with 0.
  TAfterSendEvent& GetAfterSucceeded() { return FAfterSucceeded; }

private:
  // The header records 0 and 1 followed by the caller's records.
  TBuffer BuildRequest(const std::string& AFunctionCode, const TBuffer& ARecords, bool ADataTransfer) const;
  // Brackets a request with the before- and after-send events; -1 when a handler stops it.
  int Bracket(TObject* ARequest, const std::function<int()>& ASend);
  int SendWithBusyRetry(const std::string& AFunctionCode, TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                        const IServerRequestProgressPtr& ARequestProgress);
  int WalkServers(TBuffer& ARequest, TUlvexBuffer& AAnswer, const IServerRequestProgressPtr& ARequestProgress,
                  const std::string& AFunctionCode);
  int SendToServer(const TServerEntry& AServer, TBuffer& ARequest, TUlvexBuffer& AAnswer,
                   const IServerRequestProgressPtr& ARequestProgress, const std::string& AFunctionCode,
                   bool& AReached);
  // Up to five attempts with waits of 1, 2, 4, 8 and 16 s, each up to half longer at random;
  // one attempt in the grace of a stop. False when none got through. Raises
  // ECommunicationAbort when a stop ends a wait and ECallDeadlineError at ADeadline.
  bool Connect(TTcpClient& AClient, const TServerEntry& AServer, std::chrono::steady_clock::time_point ADeadline);
  // Until data comes or the connection ends, in steps of 100 ms that call the idle callback;
  // raises ECommunicationAbort on a stop, ECallDeadlineError at the call's deadline and
  // EReadTimeout after the read time-out.
  void WaitForAnswer(TTcpConnection& AConnection, const TCommunicationConnection& ACall);
  void ReportState(TRequestState AState);
  void CallIdle();

  mutable std::recursive_mutex FSynchronizer;
  bool FBusyRetry = true;
  std::chrono::milliseconds FReadTimeout;
  IServerListProviderPtr FServerListProvider;
  TStreamBasedProtocol FProtocol;
  std::string FMacAddress;
  std::string FClientId;
  int FClientMaxBandWidth;
  IUlvexIOHandlerProviderPtr FSSLHandler;
  std::string FSessionId;
  IServerRequestStateReporterPtr FRequestStateReporter;
  TIdleCallback FIdleCallback;
  std::shared_ptr<TServerRequestIdle> FRequestIdle;
  std::atomic<int> FSendCount{0};
  TBeforeSendEvent FBeforeSend;
  TAfterSendEvent FAfterSend;
  TAfterSendEvent FAfterSucceeded;
  int FNestedProgressCount = 0;
  // Why the last server of a walk was not reached.
  std::string FLastFailure;
  IHostProtocolPtr FHostProtocol;
  IStoppableWaitPtr FWaits;
  bool FUseNagle;
};

} // namespace quil
