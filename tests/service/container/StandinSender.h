/*
 * Carries buffer requests and commands to the server over a new TCP connection per call and
 * returns the server's result code. Both kinds end in Send, which puts the header records first,
 * skips the banner, writes the request and reads the code before any answer. A command is first
 * serialized into a stream field, and the stream in its answer is mapped back into the response
 * object. The XML calls send nothing and return -1, and the two events are only handed out, not
 * raised here.
 */
#pragma once
// A plain request sender for tests against the stand-in management server: one server, no
// TLS, no retries; the header records as the agent writes them.

#include "agentruntime/protocol/StreamBasedProtocol.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "model/servercalls/DataTransfer.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "model/wire/SocketCommunicationConnection.h"
#include "platform/net/Tcp.h"

namespace quil::test {

class TStandinSender : public IServerRequestSender {
public:
  explicit TStandinSender(int APort) : FPort(APort) {}

  TBeforeSendEvent& GetBeforeSend() override { return FBeforeSend; }
  TAfterSendEvent& GetAfterSend() override { return FAfterSend; }
  TServerCallResult SendCall(TServerCommandXMLCall&) override { return TServerCallResult(-1); }
  TServerCallResult SendCall(TServerCommandXMLCall&, const IServerRequestProgressPtr&) override {
    return TServerCallResult(-1);
  }
  TServerCallResult SendCall(TServerCommandXMLCall&, const IStreamAnswerReaderPtr&) override {
    return TServerCallResult(-1);
  }
  TServerCallResult SendCall(TServerCommandXMLCall&, const IStreamAnswerReaderPtr&,
                             const IServerRequestProgressPtr&) override {
    return TServerCallResult(-1);
  }
  // The function code travels in the header that Send builds, not in ARequest. AAnswer is replaced
  // only when the server returns 0 and a non-empty answer; otherwise it keeps what it held.
  TServerCallResult SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest,
                                      TUlvexBuffer& AAnswer) override {
    return TServerCallResult(Send(AFunctionCode, false, ARequest.RawBuffer, AAnswer.RawBuffer));
  }
  TServerCallResult SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                                      const IServerRequestProgressPtr&) override {
    return SendBufferRequest(AFunctionCode, ARequest, AAnswer);
  }
  TServerCallResult SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest, TUlvexBuffer& AAnswer,
                                      const IServerRequestProgressPtr&, const std::string&) override {
    return SendBufferRequest(AFunctionCode, ARequest, AAnswer);
  }
  TServerCallResult ExecuteCommand(TRequest& ARequest, TResponse& AResponse) override {
    auto LStream = std::make_unique<TMemoryStream>();
    {
      // The inner scope ends the mapper and the serializer, which work on *LStream, before the
      // stream is moved into the request.
      auto LSerializer = CreateSerializerForDataTransferObject(ARequest, TSerializationMode::smWrite, *LStream);
      auto LMapper = CreateObjectMapperForTransferObject(ARequest);
      LMapper->SetSerializer(LSerializer.get());
      (void)LMapper->UpdateDataSource();
    }
    TUlvexBuffer LRequest(true);
    LRequest.WriteFields(true, {ARequest.GetCommandId()});
    LRequest.WriteStreamField(false, std::move(LStream));
    TBuffer LAnswer;
    const int LCode = Send("", true, LRequest.RawBuffer, LAnswer);
    // A non-zero code, an answer of other than one record, or a first field without a stream
    // leaves AResponse as the caller passed it. The check also protects the indexing below.
    if (LCode != 0 || LAnswer.size() != 1 || LAnswer[0].empty() || !LAnswer[0][0].AsBlob)
      return TServerCallResult(LCode);
    TStream& LDocument = *LAnswer[0][0].AsBlob;
    // The mapper reads from the current position, so the document is rewound to its beginning
    // first.
    LDocument.SetPosition(0);
    auto LSerializer = CreateSerializerForDataTransferObject(AResponse, TSerializationMode::smRead, LDocument);
    auto LMapper = CreateObjectMapperForTransferObject(AResponse);
    LMapper->SetSerializer(LSerializer.get());
    (void)LMapper->ReadFromDatasource();
    return TServerCallResult(LCode);
  }
  TServerCallResult ExecuteCommand(TRequest& ARequest, TResponse& AResponse, const IStreamAnswerReaderPtr&) override {
    return ExecuteCommand(ARequest, AResponse);
  }
  TServerCallResult ExecuteCommand(TRequest& ARequest, TResponse& AResponse, const IStreamAnswerReaderPtr&,
                                   const IServerRequestProgressPtr&) override {
    return ExecuteCommand(ARequest, AResponse);
  }
  std::string GetCurrentServerName() override { return "127.0.0.1"; }
  int GetCurrentServerPort() override { return FPort; }

private:
  // Does one complete exchange on a connection that ends with the call, so no protocol state
  // passes from one call to the next. A non-zero code returns without touching AAnswer.
  int Send(const std::string& AFunctionCode, bool ACommand, TBuffer& ARequest, TBuffer& AAnswer) {
    TUlvexBuffer LFull(false);
    // This record has six fields for a buffer request. A command passes an empty function code and
    // appends "1" to the same record, making seven.
    LFull.WriteFields(true, {AFunctionCode, "0", "2", "0", "4", "server-1"});
    if (ACommand)
      LFull.WriteFields(false, {"1"});
    LFull.WriteFields(true, {"session", "00-11-22-33-44-55", "client-1"});
    for (auto& LRecord : ARequest)
      LFull.RawBuffer.push_back(LRecord);
    TTcpClient LClient("127.0.0.1", FPort);
    LClient.Connect();
    TSocketCommunicationConnection LConnection(&LClient);
    // The server speaks first. If this line were left unread, the result code would be read from
    // the banner.
    LConnection.ReadLn(); // the banner
    TStreamBasedProtocol LProtocol;
    LProtocol.Write(LConnection, LFull.RawBuffer);
    // The code precedes the answer, and after a non-zero code no answer is read.
    const int LCode = ReadServerResultCode(LConnection);
    if (LCode != 0)
      return LCode;
    TBuffer LAnswer;
    LProtocol.Read(LConnection, LAnswer);
    // The first answer record is dropped, so an answer of two records leaves the single one that
    // ExecuteCommand requires. The check for empty keeps begin() + 1 within the buffer.
    if (!LAnswer.empty())
      AAnswer.assign(LAnswer.begin() + 1, LAnswer.end());
    return LCode;
  }

  int FPort;
  TBeforeSendEvent FBeforeSend;
  TAfterSendEvent FAfterSend;
};

} // namespace quil::test
