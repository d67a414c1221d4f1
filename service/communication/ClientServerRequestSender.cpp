/*
 * Turns three kinds of request, raw buffers, XML calls and data-transfer commands, into records,
 * sends them to the management server and reads the answers back. Each public send runs inside
 * Bracket, which raises the events around it, and ends in WalkServers, where one exchange at a
 * time goes through the shared transport and protocol. Buffer requests and XML calls put the busy
 * retry around that walk, while commands walk the list once. Standard exceptions while building,
 * sending or reading are logged and come back as a result code.
 */
#include "service/communication/ClientServerRequestSender.h"

#include "agentruntime/xmlcalls/SendXMLServerCall.h"
#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"
#include "core/conversion/UlvexResultCodes.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"

namespace quil {

// Nagle: the TLS handler turns it off for every connection, which all go through it.
TClientServerRequestSender::TClientServerRequestSender(std::string AClientId, std::string AMacAddress,
                                                       IServerListProviderPtr AServerListProvider, int ABandWidth,
                                                       TSenderType ASenderType,
                                                       IServerRequestStateReporterPtr AStateReporter,
                                                       TIdleCallback AIdleCallback, bool /*AUseNagle*/,
                                                       IStoppableWaitPtr AWaits, IUlvexIOHandlerProviderPtr AIOHandlers)
    : TCustomServerRequestSender(SenderTypeCode(ASenderType)), FServerListProvider(std::move(AServerListProvider)),
      FTransport(ABandWidth,
                 ASenderType == TSenderType::stConsole ? TServerTransport::kConsoleReadTimeout
                                                       : TServerTransport::kReadTimeout,
                 std::move(AWaits), std::move(AIOHandlers)),
      FProtocol(std::move(AClientId), std::move(AMacAddress), std::move(AStateReporter), std::move(AIdleCallback),
                FTransport.Waits()),
      // the promotion when the provider offers one
      FRetry(FServerListProvider, std::dynamic_pointer_cast<IServerPromoter>(FServerListProvider), FTransport.Waits()) {
}

// The trailing bool picks the full constructor above; its value is not used there. The stop signal
// and the I/O handlers stay null and so take their defaults.
TClientServerRequestSender::TClientServerRequestSender(std::string AClientId, std::string AMacAddress,
                                                       IServerListProviderPtr AServerListProvider, int ABandWidth,
                                                       TSenderType ASenderType,
                                                       IServerRequestStateReporterPtr AStateReporter,
                                                       TIdleCallback AIdleCallback)
    : TClientServerRequestSender(std::move(AClientId), std::move(AMacAddress), std::move(AServerListProvider),
                                 ABandWidth, ASenderType, std::move(AStateReporter), std::move(AIdleCallback),
                                 ASenderType == TSenderType::stClient) {}

// Without a state reporter and an idle callback: both go to the protocol as null.
TClientServerRequestSender::TClientServerRequestSender(std::string AClientId, std::string AMacAddress,
                                                       IServerListProviderPtr AServerListProvider, int ABandWidth,
                                                       TSenderType ASenderType)
    : TClientServerRequestSender(std::move(AClientId), std::move(AMacAddress), std::move(AServerListProvider),
                                 ABandWidth, ASenderType, nullptr, nullptr) {}

// As stClient the transport gets kReadTimeout; only stConsole gets the console timeout.
TClientServerRequestSender::TClientServerRequestSender(std::string AClientId, std::string AMacAddress,
                                                       IServerListProviderPtr AServerListProvider, int ABandWidth)
    : TClientServerRequestSender(std::move(AClientId), std::move(AMacAddress), std::move(AServerListProvider),
                                 ABandWidth, TSenderType::stClient) {}

std::string TClientServerRequestSender::GetSenderTypeCode() const {
  return FSenderType;
}

void TClientServerRequestSender::SetClientId(std::string AValue) {
  FProtocol.SetClientId(std::move(AValue));
}

// FSenderType can be replaced by ChangeSenderType on another thread, so it is read under the lock.
// The lock is let go again before the walk starts.
TBuffer TClientServerRequestSender::BuildRequest(const std::string& AFunctionCode, const TBuffer& ARecords,
                                                 bool ADataTransfer) const {
  std::lock_guard lock(FSynchronizer);
  return FProtocol.BuildRequest(AFunctionCode, FSenderType, ARecords, ADataTransfer);
}

// FSendCount counts the sends that overlap, on any thread. BeforeSend is raised when it goes from
// 0 to 1 and AfterSend when it falls back to 0. If A starts (1), B joins (2), A ends (1) and B
// ends (0), then A raises BeforeSend and B raises AfterSend with B's own result code.
TServerCallResult TClientServerRequestSender::Bracket(TObject* ARequest,
                                                      const std::function<TServerCallResult()>& ASend) {
  TServerCallResult result(ResultCodes::UnspecifiedError);
  // The increment is atomic, so of two sends that start together just one sees 1 and asks the
  // handlers.
  if (++FSendCount == 1) {
    bool allowed = true;
    try {
      FBeforeSend.Invoke(this, ARequest, allowed);
    } catch (const std::exception& e) {
      // A handler that throws does not stop the request, unless it had cleared the flag before it
      // threw.
      UlvexLogger()->LogException(e, "BeforeSend");
    }
    if (!allowed) {
      // A refused request gives its count back, or no later one would reach 1 again. It still
      // raises AfterSend when it is the last, so that BeforeSend keeps its counterpart.
      if (--FSendCount == 0)
        FAfterSend.Invoke(this, result.Code());
      return result;
    }
  }
  // ASend has to turn its own exceptions into a result, as the lambdas in this class do for
  // standard ones: an exception that left it would skip the decrement below.
  result = ASend();
  // Unlike the two bracket events this one is raised for each successful send, also for one that
  // overlaps others, and before AfterSend.
  try {
    if (result.Succeeded())
      FAfterSucceeded.Invoke(this, result.Code());
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "AfterSucceeded");
  }
  if (--FSendCount == 0) {
    try {
      FAfterSend.Invoke(this, result.Code());
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "AfterSend");
    }
  }
  return result;
}

// The lock covers one whole walk, since the transport and the protocol are shared by all requests
// of this sender. FRetry chooses the servers; the lambda talks to just the one it is given.
TServerCallResult TClientServerRequestSender::WalkServers(TBuffer& ARequest, TUlvexBuffer& AAnswer,
                                                          const IServerRequestProgressPtr& ARequestProgress,
                                                          const std::string& AFunctionCode) {
  std::lock_guard lock(FSynchronizer);
  return FRetry.WalkServers(
      [&](const TSrvConnInfo& AServer) {
        return FProtocol.Exchange(FTransport, AServer, ARequest, AAnswer, ARequestProgress, AFunctionCode);
      },
      AAnswer);
}

// The request is built once and used for each attempt. RetryWhileBusy is called without
// FSynchronizer, and each attempt takes it anew in WalkServers, so other threads can send between
// two attempts.
TServerCallResult TClientServerRequestSender::SendWithBusyRetry(const std::string& AFunctionCode,
                                                                TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                                                                const IServerRequestProgressPtr& ARequestProgress) {
  TServerCallResult result(ResultCodes::UnspecifiedError);
  try {
    TBuffer request = BuildRequest(AFunctionCode, ARequest.RawBuffer, false);
    result = FRetry.RetryWhileBusy([&] {
      // An attempt that ended busy may have left records behind, which must not mix with those of
      // the next.
      AAnswer.Clear();
      return WalkServers(request, AAnswer, ARequestProgress, AFunctionCode);
    });
  } catch (const std::exception& e) {
    // Whether building or sending threw, result still holds UnspecifiedError, because the
    // assignment did not take place.
    UlvexLogger()->LogException(e, "SendBufferRequest");
  }
  return result;
}

TServerCallResult TClientServerRequestSender::SendBufferRequest(const std::string& AFunctionCode,
                                                                TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer) {
  return SendBufferRequest(AFunctionCode, ARequest, AAnswer, nullptr);
}

TServerCallResult TClientServerRequestSender::SendBufferRequest(const std::string& AFunctionCode,
                                                                TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                                                                const IServerRequestProgressPtr& ARequestProgress) {
  // Handlers get a null request object, as a raw buffer has none. Capturing by reference is fine
  // because Bracket runs the lambda before it returns.
  return Bracket(nullptr, [&] { return SendWithBusyRetry(AFunctionCode, ARequest, AAnswer, ARequestProgress); });
}

// The last argument, the temp path, is ignored here.
TServerCallResult TClientServerRequestSender::SendBufferRequest(const std::string& AFunctionCode,
                                                                TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                                                                const IServerRequestProgressPtr& ARequestProgress,
                                                                const std::string&) {
  return SendBufferRequest(AFunctionCode, ARequest, AAnswer, ARequestProgress);
}

TServerCallResult TClientServerRequestSender::SendCall(TServerCommandXMLCall& ACall) {
  return SendCall(ACall, nullptr, nullptr);
}

TServerCallResult TClientServerRequestSender::SendCall(TServerCommandXMLCall& ACall,
                                                       const IServerRequestProgressPtr& ARequestProgress) {
  return SendCall(ACall, nullptr, ARequestProgress);
}

TServerCallResult TClientServerRequestSender::SendCall(TServerCommandXMLCall& ACall,
                                                       const IStreamAnswerReaderPtr& AStreamAnswerReader) {
  return SendCall(ACall, AStreamAnswerReader, nullptr);
}

// The request is a single record: field 0 is the XML document, and the call's binary references
// follow in their order. A call with two of them gives three fields. The outcome goes both into
// the returned result and into the call's error code, so each path that changes one must change
// the other.
TServerCallResult TClientServerRequestSender::SendCall(TServerCommandXMLCall& ACall,
                                                       const IStreamAnswerReaderPtr& AStreamAnswerReader,
                                                       const IServerRequestProgressPtr& ARequestProgress) {
  return Bracket(nullptr, [&] {
    TServerCallResult result(ResultCodes::UnspecifiedError);
    try {
      std::shared_ptr<TStream> document = TSendXMLServerCall::WriteTextRequest(&ACall);
      // Without a document nothing is sent, and the call carries UnspecifiedError.
      if (!document) {
        ACall.SetErrorCode(result);
        return result;
      }
      TUlvexBuffer request(true);
      TBufferRecord& record = request.RawBuffer.emplace_back();
      record.push_back(StreamField(std::move(document)));
      // The binary streams are wrapped as unowned: the call must keep them alive until the send is
      // over.
      if (TServerCommandXMLRequest* callRequest = ACall.GetRequest())
        for (int i = 0; i < callRequest->GetBinaryReferenceCount(); ++i)
          record.push_back(StreamField(UnownedStream(callRequest->GetBinaryReference(i))));
      TUlvexBuffer answer(true);
      result = SendWithBusyRetry(ACall.GetFunctionCode(), request, answer, ARequestProgress);
      // Set before the answer is looked at, so that a failed send shows in the call, too. Reading
      // the answer may then replace it.
      ACall.SetErrorCode(result);
      if (result.Succeeded()) {
        if (!HasAnswerDocument(answer)) {
          // The transfer worked but there is nothing to read, so success is turned into
          // UnspecifiedError.
          UlvexLogger()->LogError("The answer of the server call has no answer document");
          result = TServerCallResult(ResultCodes::UnspecifiedError);
          ACall.SetErrorCode(result);
          return result;
        }
        TStream& stream = *answer.RawBuffer[0][0].AsBlob;
        // Reading has to begin at the first byte, wherever receiving left the position.
        stream.SetPosition(0);
        TSendXMLServerCall::ReadAnswerRequest(&stream, &ACall);
        // an unreadable answer must not pass for success
        result = TServerCallResult(ACall.GetErrorCode());
        if (result.Succeeded())
          ReadStreamAnswers(AStreamAnswerReader, &ACall, answer.RawBuffer[0]);
      }
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "SendCall");
      // Also replaces a success, when the exception came while the answer was being read.
      result = TServerCallResult(ResultCodes::UnspecifiedError);
      ACall.SetErrorCode(result);
    }
    return result;
  });
}

TServerCallResult TClientServerRequestSender::ExecuteCommand(TRequest& ARequest, TResponse& AResponse) {
  return ExecuteCommand(ARequest, AResponse, nullptr, nullptr);
}

TServerCallResult TClientServerRequestSender::ExecuteCommand(TRequest& ARequest, TResponse& AResponse,
                                                             const IStreamAnswerReaderPtr& AStreamAnswerReader) {
  return ExecuteCommand(ARequest, AResponse, AStreamAnswerReader, nullptr);
}

// The request is a single record: field 0 is the command ID, field 1 the serialized request, and
// the binary streams follow. With two binaries that makes four fields. There is no busy retry on
// this path, so a busy answer goes back to the caller as it is.
TServerCallResult TClientServerRequestSender::ExecuteCommand(TRequest& ARequest, TResponse& AResponse,
                                                             const IStreamAnswerReaderPtr& AStreamAnswerReader,
                                                             const IServerRequestProgressPtr& ARequestProgress) {
  return Bracket(&ARequest, [&] {
    const auto log = UlvexLogger();
    TServerCallResult result(ResultCodes::UnspecifiedError);
    try {
      const std::string commandId = ARequest.GetCommandId();
      TBuffer records(1);
      records[0].push_back(TextField(commandId));
      auto stream = std::make_shared<TMemoryStream>();
      {
        // Serializer and mapper live only in this block, so they are gone before the stream is
        // rewound and sent.
        auto serializer = CreateSerializerForDataTransferObject(ARequest, TSerializationMode::smWrite, *stream);
        auto mapper = CreateObjectMapperForTransferObject(ARequest);
        mapper->SetSerializer(serializer.get());
        // The exception is caught below, so a request that cannot be written is never sent and
        // yields UnspecifiedError.
        if (!mapper->UpdateDataSource())
          throw Exception("The request " + commandId + " could not be written");
        LogRequest(ARequest, commandId, *serializer);
      }
      stream->SetPosition(0);
      records[0].push_back(StreamField(stream));
      for (TStream* binary : ARequest.GetBinaryStreams())
        records[0].push_back(StreamField(UnownedStream(binary)));
      // The function code stays empty: field 0 of the record names the command.
      TBuffer request = BuildRequest("", records, true);
      TUlvexBuffer answer(true);
      result = WalkServers(request, answer, ARequestProgress, "");
      if (result.Succeeded()) {
        // Just one record with a document counts as a response. Anything else is an error only if
        // the response class has properties to fill; without properties the success stands.
        if (answer.RawBuffer.size() == 1 && HasAnswerDocument(answer)) {
          TStream& response = *answer.RawBuffer[0][0].AsBlob;
          response.SetPosition(0);
          auto serializer = CreateSerializerForDataTransferObject(AResponse, TSerializationMode::smRead, response);
          auto mapper = CreateObjectMapperForTransferObject(AResponse);
          mapper->SetSerializer(serializer.get());
          // A response without properties has nothing to read, which the mapper answers false.
          if (!mapper->ReadFromDatasource() && !AResponse.ClassInfo().Properties().empty())
            throw Exception("The response of " + commandId + " could not be read");
          LogResponse(AResponse, commandId, result, *serializer);
          ReadStreamAnswers(AStreamAnswerReader, &AResponse, answer.RawBuffer[0]);
        } else if (!AResponse.ClassInfo().Properties().empty()) {
          // the response stays untouched: that must not pass for an answer
          log->LogError("The server's answer to " + commandId + " carries no response");
          result = TServerCallResult(ResultCodes::UnspecifiedError);
        }
      }
    } catch (const std::exception& e) {
      log->LogException(e, "While executing Command");
      // A response that could not be read replaces the server's success, so the caller does not
      // use half-filled properties.
      result = TServerCallResult(ResultCodes::UnspecifiedError);
    }
    return result;
  });
}

// Each call takes a fresh copy of the list, so the callers work on a snapshot; without a provider
// it is empty.
std::vector<TSrvConnInfo> TClientServerRequestSender::Servers() const {
  return FServerListProvider ? CopyServerList(*FServerListProvider) : std::vector<TSrvConnInfo>{};
}

// Name and port come from separate copies, and the head of the list may change between the two
// calls. GetServerConnectionInfo gives both from one copy.
std::string TClientServerRequestSender::GetCurrentServerName() {
  const auto servers = Servers();
  return servers.empty() ? std::string() : servers.front().GetServer();
}

int TClientServerRequestSender::GetCurrentServerPort() {
  const auto servers = Servers();
  return servers.empty() ? kDefaultPort : servers.front().GetPort();
}

std::unique_ptr<TSrvConnInfo> TClientServerRequestSender::GetServerConnectionInfo() {
  auto servers = Servers();
  // The entry is moved out of the local copy, so the caller owns it and the provider's list is not
  // touched.
  return servers.empty() ? nullptr : std::make_unique<TSrvConnInfo>(std::move(servers.front()));
}

void TClientServerRequestSender::SetConnectionReadTimeOut(int ASeconds) {
  UlvexLogger()->LogInteger("Connection read timeout (seconds)", ASeconds);
  std::lock_guard lock(FSynchronizer);
  // Widened to 64 bits before multiplying: 3,000,000 seconds are 3,000,000,000 ms, more than a
  // 32-bit int holds. The lock makes the change wait for a walk in progress on another thread.
  FTransport.SetReadTimeout(std::chrono::milliseconds(static_cast<std::int64_t>(ASeconds) * 1000));
}

void TClientServerRequestSender::SetSessionId(const std::string& ASessionId) {
  std::lock_guard lock(FSynchronizer);
  FProtocol.SetSessionId(ASessionId);
}

// Affects requests built from now on; the read timeout chosen in the constructor stays as it is.
void TClientServerRequestSender::ChangeSenderType(TSenderType ASenderType) {
  std::lock_guard lock(FSynchronizer);
  FSenderType = SenderTypeCode(ASenderType);
}

} // namespace quil
