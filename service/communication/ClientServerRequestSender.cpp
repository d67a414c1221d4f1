#include "service/communication/ClientServerRequestSender.h"

#include "agentruntime/host/ClientIniSettings.h"
#include "agentruntime/results/UlvexCommunicationUtils.h"
#include "agentruntime/results/UlvexResultCodeUtils.h"
#include "agentruntime/xmlcalls/SendXMLServerCall.h"
#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"
#include "core/conversion/UlvexResultCodes.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "model/wire/SocketCommunicationConnection.h"
#include "platform/AgentNames.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/WaitSpread.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/Registry.h"

#include <random>

namespace quil {

namespace {

constexpr std::chrono::milliseconds kConsoleReadTimeout{10000};
constexpr std::chrono::milliseconds kReadTimeout{172800000};
constexpr std::chrono::milliseconds kIdleStep{100};
// Eleven characters hold every 32-bit number with its sign.
constexpr std::size_t kMaxCodeLength = 11;

TData TextField(std::string AText) {
  TData field;
  field.DataType = TDataType::dtString;
  field.AsString = std::move(AText);
  return field;
}

TData StreamField(std::shared_ptr<TStream> AStream) {
  TData field;
  field.DataType = TDataType::dtBlob;
  field.AsBlob = std::move(AStream);
  return field;
}

constexpr const char* kNoServerCondition = "management server";

// An error text as the event log may show it: a server's bytes may be in it.
std::string PlainText(const std::string& AText) {
  std::string text = AText.substr(0, 200);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F)
      c = ' ';
  return text;
}

std::string ServerText(const TServerEntry& AServer) {
  return fmt::format("{}:{} (ServerId: {})", AServer.Server, AServer.Port, AServer.ServerId);
}

// The result code up to the first blank or the end of the data; false when it is no number.
bool ReadResultCode(TCommunicationConnection& AConnection, int& ACode) {
  std::string text;
  for (;;) {
    char c = 0;
    try {
      c = AConnection.ReadChar();
    } catch (const EConnectionClosed&) {
      break;
    }
    if (c == ' ')
      break;
    if (text.size() == kMaxCodeLength)
      return false;
    text += c;
  }
  const std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
    return false;
  return TryStrToInt(text, ACode);
}

class TNullStateReporter final : public IServerRequestStateReporter {
public:
  void ReportRequestState(TRequestState) override {}
};

} // namespace

std::string SenderTypeCode(TSenderType AType) {
  switch (AType) {
  case TSenderType::stClient: return "2";
  case TSenderType::stConsole: return "1";
  case TSenderType::stServer: return "3";
  case TSenderType::stWebInterface: return "4";
  case TSenderType::stWebInterfaceSelfService: return "8";
  case TSenderType::stNetworkBootService: return "5";
  case TSenderType::stOsInstaller: return "6";
  case TSenderType::stAgentInRollout: return "7";
  default: return "9";
  }
}

TServerTlsOptions ReadServerTlsOptions() {
  TServerTlsOptions options;
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (registry.OpenKeyReadOnly(kAgentRegistryKey)) {
      options.CAFile = registry.ReadStringValue("ServerCAFile").value_or("");
      CheckServerCAFile(options.CAFile);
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
    const std::uint64_t bytesPerSecond = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(ABandWidth) / 8);
    handler.Throttle = std::make_shared<TBandwidthThrottle>(bytesPerSecond, [waits = FWaits](std::chrono::nanoseconds ADelay) {
      if (!waits->Wait(std::chrono::ceil<std::chrono::milliseconds>(ADelay)))
        throw ECommunicationAbort("Transmission has been terminated");
    });
  }
  return handler;
}

// ---- TServerRequestIdle -------------------------------------------------------------------

TServerRequestIdle::TServerRequestIdle(std::function<void()> AOnIdle, std::chrono::milliseconds AInterval)
    : FMilliSeconds(AInterval), FOnIdle(std::move(AOnIdle)) {}

void TServerRequestIdle::Check() {
  const auto now = SteadyNow();
  if (FLastCheck != std::chrono::steady_clock::time_point{} && now - FLastCheck < FMilliSeconds)
    return;
  FLastCheck = now;
  if (FOnIdle)
    FOnIdle();
}

void TServerRequestIdle::ReceiveData(const void*, std::int64_t, std::int64_t, bool&) { Check(); }

void TServerRequestIdle::SendData(const void*, std::int64_t, std::int64_t, bool&) { Check(); }

// ---- TClientServerRequestSender -----------------------------------------------------------

TClientServerRequestSender::TClientServerRequestSender(std::string AClientId, std::string AMacAddress,
                                                       IServerListProviderPtr AServerListProvider, int ABandWidth,
                                                       TSenderType ASenderType,
                                                       IServerRequestStateReporterPtr AStateReporter,
                                                       TIdleCallback AIdleCallback, bool AUseNagle,
                                                       IStoppableWaitPtr AWaits, IUlvexIOHandlerProviderPtr AIOHandlers)
    : TCustomServerRequestSender(SenderTypeCode(ASenderType)),
      FReadTimeout(ASenderType == TSenderType::stConsole ? kConsoleReadTimeout : kReadTimeout),
      FServerListProvider(std::move(AServerListProvider)), FMacAddress(std::move(AMacAddress)),
      FClientId(std::move(AClientId)), FClientMaxBandWidth(ABandWidth),
      FRequestStateReporter(AStateReporter ? std::move(AStateReporter) : std::make_shared<TNullStateReporter>()),
      FIdleCallback(std::move(AIdleCallback)), FWaits(AWaits ? std::move(AWaits) : ServiceStopSignal()),
      FUseNagle(AUseNagle) {
  FSSLHandler = AIOHandlers ? std::move(AIOHandlers)
                            : std::make_shared<TUlvexSSLIOHandlerProvider>(ReadServerTlsOptions(), FWaits);
  FRequestIdle = std::make_shared<TServerRequestIdle>([this] { CallIdle(); });
  FProtocol.SetIsTerminatedCallback([waits = FWaits] { return waits->IsStopRequested(); });
}

TClientServerRequestSender::TClientServerRequestSender(std::string AClientId, std::string AMacAddress,
                                                       IServerListProviderPtr AServerListProvider, int ABandWidth,
                                                       TSenderType ASenderType,
                                                       IServerRequestStateReporterPtr AStateReporter,
                                                       TIdleCallback AIdleCallback)
    : TClientServerRequestSender(std::move(AClientId), std::move(AMacAddress), std::move(AServerListProvider),
                                 ABandWidth, ASenderType, std::move(AStateReporter), std::move(AIdleCallback),
                                 ASenderType == TSenderType::stClient) {}

TClientServerRequestSender::TClientServerRequestSender(std::string AClientId, std::string AMacAddress,
                                                       IServerListProviderPtr AServerListProvider, int ABandWidth,
                                                       TSenderType ASenderType)
    : TClientServerRequestSender(std::move(AClientId), std::move(AMacAddress), std::move(AServerListProvider),
                                 ABandWidth, ASenderType, nullptr, nullptr) {}

TClientServerRequestSender::TClientServerRequestSender(std::string AClientId, std::string AMacAddress,
                                                       IServerListProviderPtr AServerListProvider, int ABandWidth)
    : TClientServerRequestSender(std::move(AClientId), std::move(AMacAddress), std::move(AServerListProvider),
                                 ABandWidth, TSenderType::stClient) {}

TClientServerRequestSender::~TClientServerRequestSender() = default;

std::string TClientServerRequestSender::GetSenderTypeCode() const { return FSenderType; }

void TClientServerRequestSender::ReportState(TRequestState AState) {
  try {
    FRequestStateReporter->ReportRequestState(AState);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ReportRequestState");
  }
}

void TClientServerRequestSender::CallIdle() {
  if (!FIdleCallback)
    return;
  try {
    FIdleCallback();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "IdleCallback");
  }
}

TBuffer TClientServerRequestSender::BuildRequest(const std::string& AFunctionCode, const TBuffer& ARecords,
                                                 bool ADataTransfer) const {
  std::lock_guard lock(FSynchronizer);
  TBuffer buffer;
  buffer.reserve(ARecords.size() + 2);
  TBufferRecord& header = buffer.emplace_back();
  for (const char* value : {"", "0", "", "0", "4", ""})
    header.push_back(TextField(value));
  header[0].AsString = ADataTransfer ? std::string() : AFunctionCode;
  header[2].AsString = FSenderType;
  if (ADataTransfer)
    header.push_back(TextField("1"));
  buffer.push_back(TBufferRecord{TextField(FSessionId), TextField(FMacAddress), TextField(FClientId)});
  // Streams are shared with the caller's buffer, which keeps them for a second attempt.
  for (const TBufferRecord& record : ARecords)
    buffer.push_back(record);
  return buffer;
}

int TClientServerRequestSender::Bracket(TObject* ARequest, const std::function<int()>& ASend) {
  int result = ResultCodes::UnspecifiedError;
  if (++FSendCount == 1) {
    bool allowed = true;
    try {
      FBeforeSend.Invoke(this, ARequest, allowed);
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "BeforeSend");
    }
    if (!allowed) {
      if (--FSendCount == 0)
        FAfterSend.Invoke(this, result);
      return result;
    }
  }
  result = ASend();
  try {
    if (result == ResultCodes::OK)
      FAfterSucceeded.Invoke(this, result);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "AfterSucceeded");
  }
  if (--FSendCount == 0) {
    try {
      FAfterSend.Invoke(this, result);
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "AfterSend");
    }
  }
  return result;
}

bool TClientServerRequestSender::Connect(TTcpClient& AClient, const TServerEntry& AServer,
                                         std::chrono::steady_clock::time_point ADeadline) {
  const auto log = UlvexLogger();
  ReportState(TRequestState::rsPreparing);
  const int bandWidth = FClientMaxBandWidth > 0 ? FClientMaxBandWidth : AServer.MaxBandWidth;
  TServerIOHandler handler = FSSLHandler->GetIOHandler(bandWidth);
  AClient.SetTls(std::move(handler.Tls));
  AClient.SetThrottle(std::move(handler.Throttle));
  AClient.SetHost(AServer.Server);
  AClient.SetPort(AServer.Port);
  AClient.SetReadTimeout(FReadTimeout);
  // The back-off ends at the call's deadline as well as at a stop.
  bool overrun = false;
  const auto checkDeadline = [&overrun] {
    if (overrun)
      throw ECallDeadlineError("The server call took longer than its deadline allows");
  };
  // The last exchange of a stop tries once, without a pause: a refused connect means nobody
  // listens, and a server whose queue holds the connect gets the exchange's whole budget.
  const bool last = TServiceStopSignal::TGrace::Active();
  const TBackOff backOff{last ? 1 : kConnectAttempts, [&](int ATry) {
                           if (last)
                             return std::chrono::milliseconds(0);
                           // A fleet that lost its server must not come back in the same second.
                           const auto pause = SpreadWait(std::chrono::seconds(1 << ATry));
                           log->LogMessage(fmt::format("Will try again in {} seconds.", (pause.count() + 500) / 1000));
                           const auto left = std::chrono::ceil<std::chrono::milliseconds>(ADeadline - SteadyNow());
                           overrun = pause > left;
                           return std::min(pause, std::max(left, std::chrono::milliseconds(0)));
                         }};
  const TRetryOutcome outcome = RetryWithBackOff(*FWaits, backOff, [&](int) {
    checkDeadline();
    if (FWaits->IsStopRequested())
      throw ECommunicationAbort("Transmission has been terminated");
    try {
      EnsureIPVersion(FHostProtocol, AClient);
      AClient.Connect();
      return true;
    } catch (const ECommunicationAbort&) {
      throw;
    } catch (const ECallDeadlineError&) {
      throw;
    } catch (const ESocketError& e) {
      log->LogException(e, "Connect");
      FLastFailure = e.what();
      FHostProtocol.reset();
    } catch (const std::exception& e) {
      log->LogException(e, "Connect");
      FLastFailure = e.what();
    }
    return false;
  });
  if (outcome == TRetryOutcome::roStopped)
    throw ECommunicationAbort("Transmission has been terminated");
  checkDeadline();
  return outcome == TRetryOutcome::roDone;
}

void TClientServerRequestSender::WaitForAnswer(TTcpConnection& AConnection, const TCommunicationConnection& ACall) {
  const auto start = SteadyNow();
  try {
    while (AConnection.Connected()) {
      if (AConnection.WaitReadable(kIdleStep))
        return;
      if (FWaits->IsStopRequested())
        throw ECommunicationAbort("Transmission has been terminated");
      ACall.CheckDeadline();
      CallIdle();
      if (FReadTimeout.count() >= 0 && SteadyNow() - start > FReadTimeout)
        throw EReadTimeout("Read timed out.");
    }
  } catch (const EConnectionClosed&) {
    // the result code reading sees the end of the data
  }
}

int TClientServerRequestSender::SendToServer(const TServerEntry& AServer, TBuffer& ARequest, TUlvexBuffer& AAnswer,
                                             const IServerRequestProgressPtr& ARequestProgress,
                                             const std::string& AFunctionCode, bool& AReached) {
  AReached = false;
  if (FNestedProgressCount != 0)
    return ResultCodes::RequestInProgress;
  ++FNestedProgressCount;
  struct TNestGuard {
    int& Count;
    ~TNestGuard() { --Count; }
  } nest{FNestedProgressCount};

  const auto log = UlvexLogger();
  log->LogString("Connecting to Server", ServerText(AServer));
  log->LogString("AFunctionCode", AFunctionCode);
  log->LogString("ClientId", FClientId);

  int result = ResultCodes::UnspecifiedError;
  TTcpClient client;
  bool listening = false;
  // One deadline covers the whole exchange: connect, handshake, banner, request and answer;
  // every wait on the socket also ends at a stop.
  const auto callTimeout = FProtocol.GetLimits().CallTimeout;
  const auto startedAt = SteadyNow();
  const auto deadline = callTimeout >= std::chrono::steady_clock::time_point::max() - startedAt
                            ? std::chrono::steady_clock::time_point::max()
                            : startedAt + callTimeout;
  bool connected = false;
  const IStoppableWaitPtr waits = FWaits;
  client.SetWaitHook([waits, deadline] {
    if (waits->IsStopRequested())
      throw ECommunicationAbort("Transmission has been terminated");
    if (deadline != std::chrono::steady_clock::time_point::max() && SteadyNow() >= deadline)
      throw ECallDeadlineError("The server call took longer than its deadline allows");
  });
  try {
    if (Connect(client, AServer, deadline)) {
      connected = true;
      TTcpConnection& io = client.Connection();
      TSocketCommunicationConnection connection(&io);
      connection.SetDeadline(deadline);
      connection.SetOnWait([waits] {
        if (waits->IsStopRequested())
          throw ECommunicationAbort("Transmission has been terminated");
      });
      log->LogMessage("Reading server banner");
      // a server that says nothing, or trickles, must not outlast a stop or the deadline
      WaitForAnswer(io, connection);
      const std::string banner = Trim(connection.ReadLn());
      log->LogMessage("Server banner: " + banner);
      if (ARequestProgress)
        FProtocol.RegisterActivityListener(ARequestProgress);
      FProtocol.RegisterActivityListener(FRequestIdle);
      listening = true;

      log->LogMessage("Sending request");
      ReportState(TRequestState::rsSending);
      ARequest[0][5].AsString = AServer.ServerId;
      FProtocol.Write(connection, ARequest);
      ReportState(TRequestState::rsServerProcessing);
      WaitForAnswer(io, connection);

      int code = ResultCodes::UnspecifiedError;
      const bool converted = ReadResultCode(connection, code);
      if (!converted) {
        code = ResultCodes::UnspecifiedError;
        log->LogWarning("Failed to read Resultcode");
      }
      result = code;
      log->LogMessage(fmt::format("Server result: {} [{}]", code, ResultCodeMessage(code)));
      if (converted) {
        ReportState(TRequestState::rsReceiving);
        log->LogMessage("Reading answer");
        TBuffer answer;
        try {
          FProtocol.Read(connection, answer);
        } catch (const EConnectionClosed&) {
          // a refusal may come without an answer; a success may not
          if (code == ResultCodes::OK)
            throw;
          log->LogWarning(fmt::format("The server sent no answer with the result {}", code));
          answer.clear();
        }
        ReportState(TRequestState::rsProcessing);
        for (std::size_t r = 1; r < answer.size(); ++r)
          AAnswer.RawBuffer.push_back(std::move(answer[r]));
      }
      AReached = true;
    }
  } catch (const ECommunicationAbort& e) {
    log->LogException(e, "TClientServerRequestSender.SendToServer");
    result = ResultCodes::AbortedByUser;
    // a stop while still connecting reached nobody, though it ends the walk all the same
    AReached = connected;
  } catch (const std::exception& e) {
    log->LogException(e, "TClientServerRequestSender.SendToServer");
    FLastFailure = e.what();
    result = ResultCodes::UnspecifiedError;
    AReached = false;
  }
  if (listening) {
    if (ARequestProgress)
      FProtocol.UnRegisterActivityListener(ARequestProgress);
    FProtocol.UnRegisterActivityListener(FRequestIdle);
  }
  client.Disconnect();
  ReportState(TRequestState::rsDone);
  return result;
}

int TClientServerRequestSender::WalkServers(TBuffer& ARequest, TUlvexBuffer& AAnswer,
                                            const IServerRequestProgressPtr& ARequestProgress,
                                            const std::string& AFunctionCode) {
  std::lock_guard lock(FSynchronizer);
  if (!FServerListProvider)
    return ResultCodes::UnspecifiedError;
  // Told once while it lasts, not at every retry; the first servers name why.
  std::string failures;
  int failed = 0;
  for (const TServerEntry& server : CopyServerList(*FServerListProvider)) {
    bool reached = false;
    FLastFailure = "no connection";
    const int result = SendToServer(server, ARequest, AAnswer, ARequestProgress, AFunctionCode, reached);
    if (reached) {
      platform::EndCondition(kNoServerCondition);
      if (auto promoter = std::dynamic_pointer_cast<IServerPromoter>(FServerListProvider)) {
        TSrvConnInfo entry;
        entry.SetServer(server.Server);
        entry.SetPort(server.Port);
        entry.SetServerId(server.ServerId);
        promoter->PromoteServerToPrimaryServer(entry);
      }
      return result;
    }
    if (result == ResultCodes::RequestInProgress || result == ResultCodes::AbortedByUser)
      return result;
    if (++failed <= 4)
      failures += fmt::format("{}{}:{} ({})", failures.empty() ? "" : "; ", server.Server, server.Port,
                              PlainText(FLastFailure));
    AAnswer.Clear();
  }
  if (failed > 0)
    platform::RaiseCondition(kNoServerCondition, "The agent cannot reach any management server: " + failures +
                                                     (failed > 4 ? fmt::format("; {} more", failed - 4) : ""));
  return ResultCodes::UnspecifiedError;
}

int TClientServerRequestSender::SendWithBusyRetry(const std::string& AFunctionCode, TUlvexBuffer& ARequest,
                                                  TUlvexBuffer& AAnswer,
                                                  const IServerRequestProgressPtr& ARequestProgress) {
  int result = ResultCodes::UnspecifiedError;
  try {
    TBuffer request = BuildRequest(AFunctionCode, ARequest.RawBuffer, false);
    thread_local std::mt19937 random{std::random_device{}()};
    const TBackOff backOff{kBusyAttempts, [](int) {
                             const int seconds = std::uniform_int_distribution<int>(2, 9)(random);
                             UlvexLogger()->LogMessage(fmt::format("Server is busy, will try again in {} seconds.", seconds));
                             return std::chrono::milliseconds(std::chrono::seconds(seconds));
                           }};
    const TRetryOutcome outcome = RetryWithBackOff(*FWaits, backOff, [&](int) {
      AAnswer.Clear();
      result = WalkServers(request, AAnswer, ARequestProgress, AFunctionCode);
      return result != ResultCodes::ServerBusy || !FBusyRetry;
    });
    if (outcome == TRetryOutcome::roStopped)
      result = ResultCodes::AbortedByUser;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "SendBufferRequest");
  }
  return result;
}

int TClientServerRequestSender::SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest,
                                                  TUlvexBuffer& AAnswer) {
  return SendBufferRequest(AFunctionCode, ARequest, AAnswer, nullptr);
}

int TClientServerRequestSender::SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest,
                                                  TUlvexBuffer& AAnswer,
                                                  const IServerRequestProgressPtr& ARequestProgress) {
  return Bracket(nullptr, [&] { return SendWithBusyRetry(AFunctionCode, ARequest, AAnswer, ARequestProgress); });
}

int TClientServerRequestSender::SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest,
                                                  TUlvexBuffer& AAnswer,
                                                  const IServerRequestProgressPtr& ARequestProgress,
                                                  const std::string&) {
  return SendBufferRequest(AFunctionCode, ARequest, AAnswer, ARequestProgress);
}

int TClientServerRequestSender::SendCall(TServerCommandXMLCall& ACall) { return SendCall(ACall, nullptr, nullptr); }

int TClientServerRequestSender::SendCall(TServerCommandXMLCall& ACall,
                                         const IServerRequestProgressPtr& ARequestProgress) {
  return SendCall(ACall, nullptr, ARequestProgress);
}

int TClientServerRequestSender::SendCall(TServerCommandXMLCall& ACall,
                                         const IStreamAnswerReaderPtr& AStreamAnswerReader) {
  return SendCall(ACall, AStreamAnswerReader, nullptr);
}

int TClientServerRequestSender::SendCall(TServerCommandXMLCall& ACall,
                                         const IStreamAnswerReaderPtr& AStreamAnswerReader,
                                         const IServerRequestProgressPtr& ARequestProgress) {
  return Bracket(nullptr, [&] {
    int result = ResultCodes::UnspecifiedError;
    try {
      std::shared_ptr<TStream> document = TSendXMLServerCall::WriteTextRequest(&ACall);
      if (!document) {
        ACall.SetErrorCode(result);
        return result;
      }
      TUlvexBuffer request(true);
      TBufferRecord& record = request.RawBuffer.emplace_back();
      record.push_back(StreamField(std::move(document)));
      if (TServerCommandXMLRequest* callRequest = ACall.GetRequest())
        for (int i = 0; i < callRequest->GetBinaryReferenceCount(); ++i)
          record.push_back(StreamField(UnownedStream(callRequest->GetBinaryReference(i))));
      TUlvexBuffer answer(true);
      result = SendWithBusyRetry(ACall.GetFunctionCode(), request, answer, ARequestProgress);
      ACall.SetErrorCode(result);
      if (result == ResultCodes::OK) {
        const bool hasDocument = !answer.RawBuffer.empty() && !answer.RawBuffer[0].empty() &&
                                 answer.RawBuffer[0][0].DataType == TDataType::dtBlob && answer.RawBuffer[0][0].AsBlob;
        if (!hasDocument) {
          UlvexLogger()->LogError("The answer of the server call has no answer document");
          result = ResultCodes::UnspecifiedError;
          ACall.SetErrorCode(result);
          return result;
        }
        TStream& stream = *answer.RawBuffer[0][0].AsBlob;
        stream.SetPosition(0);
        TSendXMLServerCall::ReadAnswerRequest(&stream, &ACall);
        // an unreadable answer must not pass for success
        result = ACall.GetErrorCode();
        if (result == ResultCodes::OK && AStreamAnswerReader)
          for (std::size_t f = 1; f < answer.RawBuffer[0].size(); ++f)
            if (TData& field = answer.RawBuffer[0][f]; field.AsBlob) {
              field.AsBlob->SetPosition(0);
              AStreamAnswerReader->ReadStreamAnswer(&ACall, *field.AsBlob, static_cast<int>(f - 1));
            }
      }
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "SendCall");
      result = ResultCodes::UnspecifiedError;
      ACall.SetErrorCode(result);
    }
    return result;
  });
}

int TClientServerRequestSender::ExecuteCommand(TRequest& ARequest, TResponse& AResponse) {
  return ExecuteCommand(ARequest, AResponse, nullptr, nullptr);
}

int TClientServerRequestSender::ExecuteCommand(TRequest& ARequest, TResponse& AResponse,
                                               const IStreamAnswerReaderPtr& AStreamAnswerReader) {
  return ExecuteCommand(ARequest, AResponse, AStreamAnswerReader, nullptr);
}

int TClientServerRequestSender::ExecuteCommand(TRequest& ARequest, TResponse& AResponse,
                                               const IStreamAnswerReaderPtr& AStreamAnswerReader,
                                               const IServerRequestProgressPtr& ARequestProgress) {
  return Bracket(&ARequest, [&] {
    const auto log = UlvexLogger();
    int result = ResultCodes::UnspecifiedError;
    try {
      const std::string commandId = ARequest.GetCommandId();
      TBuffer records(1);
      records[0].push_back(TextField(commandId));
      auto stream = std::make_shared<TMemoryStream>();
      {
        auto serializer = CreateSerializerForDataTransferObject(ARequest, TSerializationMode::smWrite, *stream);
        auto mapper = CreateObjectMapperForTransferObject(ARequest);
        mapper->SetSerializer(serializer.get());
        if (!mapper->UpdateDataSource())
          throw Exception("The request " + commandId + " could not be written");
        LogRequest(ARequest, commandId, *serializer);
      }
      stream->SetPosition(0);
      records[0].push_back(StreamField(stream));
      for (TStream* binary : ARequest.GetBinaryStreams())
        records[0].push_back(StreamField(UnownedStream(binary)));
      TBuffer request = BuildRequest("", records, true);
      TUlvexBuffer answer(true);
      result = WalkServers(request, answer, ARequestProgress, "");
      if (result == ResultCodes::OK) {
        const bool hasResponse = answer.RawBuffer.size() == 1 && !answer.RawBuffer[0].empty() &&
                                 answer.RawBuffer[0][0].DataType == TDataType::dtBlob && answer.RawBuffer[0][0].AsBlob;
        if (hasResponse) {
          TStream& response = *answer.RawBuffer[0][0].AsBlob;
          response.SetPosition(0);
          auto serializer = CreateSerializerForDataTransferObject(AResponse, TSerializationMode::smRead, response);
          auto mapper = CreateObjectMapperForTransferObject(AResponse);
          mapper->SetSerializer(serializer.get());
          // A response without properties has nothing to read, which the mapper answers false.
          if (!mapper->ReadFromDatasource() && !AResponse.ClassInfo().Properties().empty())
            throw Exception("The response of " + commandId + " could not be read");
          LogResponse(AResponse, commandId, result, *serializer);
          if (AStreamAnswerReader)
            for (std::size_t f = 1; f < answer.RawBuffer[0].size(); ++f)
              if (TData& field = answer.RawBuffer[0][f]; field.AsBlob) {
                field.AsBlob->SetPosition(0);
                AStreamAnswerReader->ReadStreamAnswer(&AResponse, *field.AsBlob, static_cast<int>(f - 1));
              }
        } else if (!AResponse.ClassInfo().Properties().empty()) {
          // the response stays untouched: that must not pass for an answer
          log->LogError("The server's answer to " + commandId + " carries no response");
          result = ResultCodes::UnspecifiedError;
        }
      }
    } catch (const std::exception& e) {
      log->LogException(e, "While executing Command");
      result = ResultCodes::UnspecifiedError;
    }
    return result;
  });
}

std::string TClientServerRequestSender::GetCurrentServerName() {
  const auto servers = FServerListProvider ? CopyServerList(*FServerListProvider) : std::vector<TServerEntry>{};
  return servers.empty() ? std::string() : servers.front().Server;
}

int TClientServerRequestSender::GetCurrentServerPort() {
  const auto servers = FServerListProvider ? CopyServerList(*FServerListProvider) : std::vector<TServerEntry>{};
  return servers.empty() ? kDefaultPort : servers.front().Port;
}

std::unique_ptr<TSrvConnInfo> TClientServerRequestSender::GetServerConnectionInfo() {
  const auto servers = FServerListProvider ? CopyServerList(*FServerListProvider) : std::vector<TServerEntry>{};
  if (servers.empty())
    return nullptr;
  auto entry = std::make_unique<TSrvConnInfo>();
  entry->SetServer(servers.front().Server);
  entry->SetPort(servers.front().Port);
  entry->SetMaxBandWidth(servers.front().MaxBandWidth);
  entry->SetServerId(servers.front().ServerId);
  return entry;
}

void TClientServerRequestSender::SetConnectionReadTimeOut(int ASeconds) {
  UlvexLogger()->LogInteger("Connection read timeout (seconds)", ASeconds);
  std::lock_guard lock(FSynchronizer);
  FReadTimeout = std::chrono::milliseconds(static_cast<std::int64_t>(ASeconds) * 1000);
}

void TClientServerRequestSender::SetSessionId(const std::string& ASessionId) {
  std::lock_guard lock(FSynchronizer);
  FSessionId = ASessionId;
}

void TClientServerRequestSender::ChangeSenderType(TSenderType ASenderType) {
  std::lock_guard lock(FSynchronizer);
  FSenderType = SenderTypeCode(ASenderType);
}

} // namespace quil
