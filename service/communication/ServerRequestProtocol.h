#pragma once
// What goes over the connection to one server: the request behind its fixed header, the
// server's banner, the decimal result code and the answer records, with the request states and
// the idle calls on the way.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "agentruntime/protocol/StreamBasedProtocol.h"
#include "model/servercalls/ServerCallResult.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "service/communication/ServerTransport.h"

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

// Tells the idle handler at most once per interval while data moves.
class TServerRequestIdle final : public IServerRequestProgress {
public:
  explicit TServerRequestIdle(std::function<void()> AOnIdle,
                              std::chrono::milliseconds AInterval = std::chrono::milliseconds(100));
  void ReceiveData(const void* ASender, std::int64_t ADataReceived, std::int64_t ADataTotal, bool& AAbort) override;
  void SendData(const void* ASender, std::int64_t ADataSent, std::int64_t ADataTotal, bool& AAbort) override;

private:
  void Check();

  std::chrono::milliseconds FMilliSeconds;
  std::chrono::steady_clock::time_point FLastCheck{};
  std::function<void()> FOnIdle;
};

TData TextField(std::string AText);
TData StreamField(std::shared_ptr<TStream> AStream);
// The first field of the answer's first record holds the answer document.
bool HasAnswerDocument(const TUlvexBuffer& AAnswer);
// Fields 1..n of an answer record go to the caller's reader, numbered from 0.
void ReadStreamAnswers(const IStreamAnswerReaderPtr& AReader, TObject* AObject, TBufferRecord& ARecord);

// How an exchange with one server ended.
struct TServerExchange {
  TServerCallResult Result;
  // The server answered (whatever its code), or a stop ended the exchange once connected: no
  // further server is tried.
  bool Reached = false;
  // Why the server was not reached.
  std::string Failure;
};

// The values of every request header and the exchange with one server. Used under the
// sender's lock.
class TServerRequestProtocol {
public:
  using TIdleCallback = std::function<void()>;

  TServerRequestProtocol(std::string AClientId, std::string AMacAddress, IServerRequestStateReporterPtr AStateReporter,
                         TIdleCallback AIdleCallback, const IStoppableWaitPtr& AWaits);

  const std::string& GetClientId() const noexcept { return FClientId; }
  void SetClientId(std::string AValue) { FClientId = std::move(AValue); }
  void SetSessionId(std::string AValue) { FSessionId = std::move(AValue); }

  // The header records 0 and 1 followed by the caller's records; ASenderType is the code of
  // SenderTypeCode.
  TBuffer BuildRequest(const std::string& AFunctionCode, const std::string& ASenderType, const TBuffer& ARecords,
                       bool ADataTransfer) const;
  // Connects, reads the banner, writes ARequest with AServer's ID in the header and reads the
  // result code and the answer records into AAnswer. A second exchange while one runs on this
  // object (from a callback of the first) is refused with -3, reaching nobody.
  TServerExchange Exchange(TServerTransport& ATransport, const TSrvConnInfo& AServer, TBuffer& ARequest,
                           TUlvexBuffer& AAnswer, const IServerRequestProgressPtr& ARequestProgress,
                           const std::string& AFunctionCode);

private:
  // Banner, request, result code and answer over an open connection.
  TServerCallResult Talk(TServerConnection& AConnection, const TSrvConnInfo& AServer, TBuffer& ARequest,
                         TUlvexBuffer& AAnswer, const IServerRequestProgressPtr& ARequestProgress);
  void ReportState(TRequestState AState);
  void CallIdle();

  TStreamBasedProtocol FProtocol;
  std::string FClientId;
  std::string FMacAddress;
  std::string FSessionId;
  IServerRequestStateReporterPtr FRequestStateReporter;
  TIdleCallback FIdleCallback;
  std::shared_ptr<TServerRequestIdle> FRequestIdle;
  int FNestedProgressCount = 0;
};

} // namespace quil
