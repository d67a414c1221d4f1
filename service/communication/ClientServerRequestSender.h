#pragma once
// The agent's one road to the management server: a request goes behind a fixed header to the
// servers of the list in order, over TLS, with the stream command protocol; the server that
// answers moves to the head of the list. The sender turns each kind of request into records and
// its answer back; the connection (ServerTransport), the exchange with one server
// (ServerRequestProtocol) and the choice of servers and retries (ServerRetryPolicy) are parts
// of their own.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/rtl/StopSignal.h"
#include "service/communication/ServerListProvider.h"
#include "service/communication/ServerRequestProtocol.h"
#include "service/communication/ServerRetryPolicy.h"
#include "service/communication/ServerTransport.h"

namespace quil {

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
  static constexpr int kConnectAttempts = TServerTransport::kConnectAttempts;
  static constexpr int kBusyAttempts = TServerRetryPolicy::kBusyAttempts;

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
  ~TClientServerRequestSender() override = default;

  // IServerRequestSender
  TBeforeSendEvent& GetBeforeSend() override { return FBeforeSend; }
  TAfterSendEvent& GetAfterSend() override { return FAfterSend; }
  TServerCallResult SendCall(TServerCommandXMLCall& ACall) override;
  TServerCallResult SendCall(TServerCommandXMLCall& ACall, const IServerRequestProgressPtr& ARequestProgress) override;
  TServerCallResult SendCall(TServerCommandXMLCall& ACall, const IStreamAnswerReaderPtr& AStreamAnswerReader) override;
  TServerCallResult SendCall(TServerCommandXMLCall& ACall, const IStreamAnswerReaderPtr& AStreamAnswerReader,
                             const IServerRequestProgressPtr& ARequestProgress) override;
  TServerCallResult SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest,
                                      TUlvexBuffer& AAnswer) override;
  TServerCallResult SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                                      const IServerRequestProgressPtr& ARequestProgress) override;
  TServerCallResult SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                                      const IServerRequestProgressPtr& ARequestProgress,
                                      const std::string& ATempPath) override;
  TServerCallResult ExecuteCommand(TRequest& ARequest, TResponse& AResponse) override;
  TServerCallResult ExecuteCommand(TRequest& ARequest, TResponse& AResponse,
                                   const IStreamAnswerReaderPtr& AStreamAnswerReader) override;
  TServerCallResult ExecuteCommand(TRequest& ARequest, TResponse& AResponse,
                                   const IStreamAnswerReaderPtr& AStreamAnswerReader,
                                   const IServerRequestProgressPtr& ARequestProgress) override;
  std::string GetCurrentServerName() override;
  int GetCurrentServerPort() override;

  // IClientServerRequestSender
  std::unique_ptr<TSrvConnInfo> GetServerConnectionInfo() override;
  void SetConnectionReadTimeOut(int ASeconds) override;
  void SetSessionId(const std::string& ASessionId) override;
  void ChangeSenderType(TSenderType ASenderType) override;

  const std::string& GetClientId() const noexcept { return FProtocol.GetClientId(); }
  void SetClientId(std::string AValue);
  std::chrono::milliseconds GetReadTimeout() const noexcept { return FTransport.GetReadTimeout(); }
  // The code that header field 2 carries.
  std::string GetSenderTypeCode() const;
  // Off: a busy answer of a buffer request or call is returned at once, for callers that
  // retry it themselves.
  void SetBusyRetry(bool AValue) noexcept { FRetry.SetBusyRetry(AValue); }
  // Raised on the calling thread after each call that the server answered with 0.
  TAfterSendEvent& GetAfterSucceeded() { return FAfterSucceeded; }

private:
  // Brackets a request with the before- and after-send events; -1 when a handler stops it.
  TServerCallResult Bracket(TObject* ARequest, const std::function<TServerCallResult()>& ASend);
  TServerCallResult SendWithBusyRetry(const std::string& AFunctionCode, TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                                      const IServerRequestProgressPtr& ARequestProgress);
  // One walk over the servers under the lock.
  TServerCallResult WalkServers(TBuffer& ARequest, TUlvexBuffer& AAnswer,
                                const IServerRequestProgressPtr& ARequestProgress, const std::string& AFunctionCode);
  TBuffer BuildRequest(const std::string& AFunctionCode, const TBuffer& ARecords, bool ADataTransfer) const;
  std::vector<TSrvConnInfo> Servers() const;

  // Held for the whole walk of one request; the same thread may enter again (and is refused
  // by the protocol with -3).
  mutable std::recursive_mutex FSynchronizer;
  IServerListProviderPtr FServerListProvider;
  TServerTransport FTransport;
  TServerRequestProtocol FProtocol;
  TServerRetryPolicy FRetry;
  std::atomic<int> FSendCount{0};
  TBeforeSendEvent FBeforeSend;
  TAfterSendEvent FAfterSend;
  TAfterSendEvent FAfterSucceeded;
};

} // namespace quil
