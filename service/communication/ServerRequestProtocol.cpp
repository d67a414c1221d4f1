/*
 * Runs one request against one server and turns the reply into a result code and answer records.
 * BuildRequest lays out the records, Exchange connects and maps failures to results, and Talk
 * holds the conversation in a fixed order: banner, request, result code, answer. The caller's
 * state and idle callbacks run inside the exchange, so their errors are logged there, and a
 * request that one of them starts on the same object is refused.
 */
#include "service/communication/ServerRequestProtocol.h"

#include "agentruntime/results/UlvexResultCodeUtils.h"
#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Clock.h"

namespace quil {

namespace {

// Eleven characters hold every 32-bit number with its sign.
constexpr std::size_t kMaxCodeLength = 11;

std::string ServerText(const TSrvConnInfo& AServer) {
  return fmt::format("{}:{} (ServerId: {})", AServer.GetServer(), AServer.GetPort(), AServer.GetServerId());
}

// The result code up to the first blank or the end of the data; false when it is no number.
bool ReadResultCode(TCommunicationConnection& AConnection, int& ACode) {
  // A closed connection ends the code just as a blank does, so a bare "5" before the close is
  // still read. A twelfth character other than a blank fails at once, which keeps data without
  // blanks from being read on and on.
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
  // Steps over one leading minus, so "-12" passes while a lone "-" or an empty text does not.
  const std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
    return false;
  return TryStrToInt(text, ACode);
}

// Takes the place of a reporter that was not given, so ReportState needs no null test.
class TNullStateReporter final : public IServerRequestStateReporter {
public:
  void ReportRequestState(TRequestState) override {}
};

} // namespace

std::string SenderTypeCode(TSenderType AType) {
  switch (AType) {
  case TSenderType::stClient:
    return "2";
  case TSenderType::stConsole:
    return "1";
  case TSenderType::stServer:
    return "3";
  case TSenderType::stWebInterface:
    return "4";
  case TSenderType::stWebInterfaceSelfService:
    return "8";
  case TSenderType::stNetworkBootService:
    return "5";
  case TSenderType::stOsInstaller:
    return "6";
  case TSenderType::stAgentInRollout:
    return "7";
  // A sender type without a case of its own, a newly added one included, ends up here.
  default:
    return "9";
  }
}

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

// Looks at the first field of the first stored record. The size tests come first, so an empty
// answer gives false instead of an access past the end.
bool HasAnswerDocument(const TUlvexBuffer& AAnswer) {
  return !AAnswer.RawBuffer.empty() && !AAnswer.RawBuffer[0].empty() &&
         AAnswer.RawBuffer[0][0].DataType == TDataType::dtBlob && AAnswer.RawBuffer[0][0].AsBlob;
}

// Field 0 is skipped and the index handed over counts from the field after it: field 3 goes out as
// 2. A field without a stream leaves a gap in the numbers. Each stream is rewound so that it is
// read from its start.
void ReadStreamAnswers(const IStreamAnswerReaderPtr& AReader, TObject* AObject, TBufferRecord& ARecord) {
  if (AReader)
    for (std::size_t f = 1; f < ARecord.size(); ++f)
      if (TData& field = ARecord[f]; field.AsBlob) {
        field.AsBlob->SetPosition(0);
        AReader->ReadStreamAnswer(AObject, *field.AsBlob, static_cast<int>(f - 1));
      }
}

// ---- TServerRequestIdle -------------------------------------------------------------------

TServerRequestIdle::TServerRequestIdle(std::function<void()> AOnIdle, std::chrono::milliseconds AInterval)
    : FMilliSeconds(AInterval), FOnIdle(std::move(AOnIdle)) {}

// The first call runs the callback at once, as FLastCheck is still unset. With an interval of 100
// ms, further calls after 40 ms and 120 ms give one more run, at 120 ms. The time is stored before
// the callback, so the interval counts from its start.
void TServerRequestIdle::Check() {
  const auto now = SteadyNow();
  if (FLastCheck != std::chrono::steady_clock::time_point{} && now - FLastCheck < FMilliSeconds)
    return;
  FLastCheck = now;
  if (FOnIdle)
    FOnIdle();
}

void TServerRequestIdle::ReceiveData(const void*, std::int64_t, std::int64_t, bool&) {
  Check();
}

void TServerRequestIdle::SendData(const void*, std::int64_t, std::int64_t, bool&) {
  Check();
}

// ---- TServerRequestProtocol ---------------------------------------------------------------

TServerRequestProtocol::TServerRequestProtocol(std::string AClientId, std::string AMacAddress,
                                               IServerRequestStateReporterPtr AStateReporter,
                                               TIdleCallback AIdleCallback, const IStoppableWaitPtr& AWaits)
    : FClientId(std::move(AClientId)), FMacAddress(std::move(AMacAddress)),
      FRequestStateReporter(AStateReporter ? std::move(AStateReporter) : std::make_shared<TNullStateReporter>()),
      FIdleCallback(std::move(AIdleCallback)) {
  // The listener holds a plain this and must not be called once this object is gone. AWaits is
  // kept by the lambda below and used without a null test, so a stop signal has to be given.
  FRequestIdle = std::make_shared<TServerRequestIdle>([this] { CallIdle(); });
  FProtocol.SetIsTerminatedCallback([waits = AWaits] { return waits->IsStopRequested(); });
}

void TServerRequestProtocol::ReportState(TRequestState AState) {
  try {
    FRequestStateReporter->ReportRequestState(AState);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ReportRequestState");
  }
}

// A std::exception from the callback is logged and does not end the exchange; a stop has to come
// through the stop signal given to the constructor.
void TServerRequestProtocol::CallIdle() {
  if (!FIdleCallback)
    return;
  try {
    FIdleCallback();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "IdleCallback");
  }
}

// Record 0 is the header, record 1 carries session, MAC address and client id, and the caller's
// records follow from index 2. Header field 5 stays empty until Talk enters the server id, so one
// request can go to several servers in turn. A data transfer leaves the function code blank and
// adds a seventh field.
TBuffer TServerRequestProtocol::BuildRequest(const std::string& AFunctionCode, const std::string& ASenderType,
                                             const TBuffer& ARecords, bool ADataTransfer) const {
  TBuffer buffer;
  buffer.reserve(ARecords.size() + 2);
  TBufferRecord& header = buffer.emplace_back();
  for (const char* value : {"", "0", "", "0", "4", ""})
    header.push_back(TextField(value));
  header[0].AsString = ADataTransfer ? std::string() : AFunctionCode;
  header[2].AsString = ASenderType;
  if (ADataTransfer)
    header.push_back(TextField("1"));
  buffer.push_back(TBufferRecord{TextField(FSessionId), TextField(FMacAddress), TextField(FClientId)});
  // Streams are shared with the caller's buffer, which keeps them for a second attempt.
  for (const TBufferRecord& record : ARecords)
    buffer.push_back(record);
  return buffer;
}

// Reached is true after a finished talk, whatever its result code. An error other than a stop sets
// it to false, even when the connection already stood.
TServerExchange TServerRequestProtocol::Exchange(TServerTransport& ATransport, const TSrvConnInfo& AServer,
                                                 TBuffer& ARequest, TUlvexBuffer& AAnswer,
                                                 const IServerRequestProgressPtr& ARequestProgress,
                                                 const std::string& AFunctionCode) {
  TServerExchange exchange;
  // A callback that runs during an exchange could start another one on the same FProtocol; it is
  // turned away here. The guard below lowers the count on each way out, exceptions included.
  if (FNestedProgressCount != 0) {
    exchange.Result = TServerCallResult(ResultCodes::RequestInProgress);
    return exchange;
  }
  ++FNestedProgressCount;
  struct TNestGuard {
    int& Count;
    ~TNestGuard() { --Count; }
  } nest{FNestedProgressCount};

  const auto log = UlvexLogger();
  log->LogString("Connecting to Server", ServerText(AServer));
  log->LogString("AFunctionCode", AFunctionCode);
  log->LogString("ClientId", FClientId);

  // One deadline covers the whole exchange: connect, handshake, banner, request and answer.
  TServerConnection connection(ATransport, FProtocol.GetLimits().CallTimeout);
  bool connected = false;
  try {
    ReportState(TRequestState::rsPreparing);
    connected = connection.Connect(AServer);
    if (connected) {
      exchange.Result = Talk(connection, AServer, ARequest, AAnswer, ARequestProgress);
      exchange.Reached = true;
    } else {
      exchange.Failure = connection.Failure();
    }
  } catch (const ECommunicationAbort& e) {
    log->LogException(e, "TClientServerRequestSender.SendToServer");
    exchange.Result = TServerCallResult(ResultCodes::AbortedByUser);
    // a stop while still connecting reached nobody, though it ends the walk all the same
    exchange.Reached = connected;
  } catch (const std::exception& e) {
    log->LogException(e, "TClientServerRequestSender.SendToServer");
    exchange.Failure = e.what();
    exchange.Result = TServerCallResult(ResultCodes::UnspecifiedError);
    exchange.Reached = false;
  }
  connection.Close();
  ReportState(TRequestState::rsDone);
  return exchange;
}

// Expects a request from BuildRequest, as field 5 of record 0 is written without a test. AAnswer
// is filled only at the end, so a talk that breaks off leaves it unchanged.
TServerCallResult TServerRequestProtocol::Talk(TServerConnection& AConnection, const TSrvConnInfo& AServer,
                                               TBuffer& ARequest, TUlvexBuffer& AAnswer,
                                               const IServerRequestProgressPtr& ARequestProgress) {
  const auto log = UlvexLogger();
  TCommunicationConnection& stream = AConnection.Stream();
  const auto idle = [this] { CallIdle(); };
  log->LogMessage("Reading server banner");
  // a server that says nothing, or trickles, must not outlast a stop or the deadline
  AConnection.WaitForData(idle);
  const std::string banner = Trim(stream.ReadLn());
  log->LogMessage("Server banner: " + banner);

  if (ARequestProgress)
    FProtocol.RegisterActivityListener(ARequestProgress);
  FProtocol.RegisterActivityListener(FRequestIdle);
  // FProtocol outlives this call, so the listeners must come off on each way out; one left behind
  // would still be registered in the next exchange.
  struct TListening {
    TStreamBasedProtocol& Protocol;
    const IServerRequestProgressPtr& Progress;
    const std::shared_ptr<TServerRequestIdle>& Idle;
    ~TListening() {
      if (Progress)
        Protocol.UnRegisterActivityListener(Progress);
      Protocol.UnRegisterActivityListener(Idle);
    }
  } listening{FProtocol, ARequestProgress, FRequestIdle};

  log->LogMessage("Sending request");
  ReportState(TRequestState::rsSending);
  ARequest[0][5].AsString = AServer.GetServerId();
  FProtocol.Write(stream, ARequest);
  ReportState(TRequestState::rsServerProcessing);
  AConnection.WaitForData(idle);

  int code = ResultCodes::UnspecifiedError;
  const bool converted = ReadResultCode(stream, code);
  if (!converted) {
    code = ResultCodes::UnspecifiedError;
    log->LogWarning("Failed to read Resultcode");
  }
  log->LogMessage(fmt::format("Server result: {} [{}]", code, ResultCodeMessage(code)));
  // Without a readable code it is unclear where the answer begins, so the rest of the stream is
  // left unread.
  if (!converted)
    return TServerCallResult(code);
  ReportState(TRequestState::rsReceiving);
  log->LogMessage("Reading answer");
  TBuffer answer;
  try {
    FProtocol.Read(stream, answer);
  } catch (const EConnectionClosed&) {
    // a refusal may come without an answer; a success may not
    if (code == ResultCodes::OK)
      throw;
    log->LogWarning(fmt::format("The server sent no answer with the result {}", code));
    answer.clear();
  }
  ReportState(TRequestState::rsProcessing);
  // Record 0 of the answer is not passed on: an answer of three records adds two. They are
  // appended, so AAnswer keeps what it already held.
  for (std::size_t r = 1; r < answer.size(); ++r)
    AAnswer.RawBuffer.push_back(std::move(answer[r]));
  return TServerCallResult(code);
}

} // namespace quil
