/*
 * Declares a pure interface through which callers send three kinds of call: XML call objects, raw
 * buffers under a function code, and request/response pairs. The wider overloads of each kind add
 * a progress listener, a reader for streamed answer parts or a temporary path. Failure comes back
 * as a result code that must be looked at, while the answer itself travels through the objects
 * passed by reference.
 */
#pragma once
// The contract of the component that sends calls to the management server (the agent service
// implements it). Every call answers a TServerCallResult.

#include <string>

#include "model/servercalls/ServerCallResult.h"
#include "model/servercalls/ServerCommandXML.h"
#include "platform/collections/Events.h"

namespace quil {

// Named only in references here, so the declarations are enough; code that creates or reads these
// objects needs their own headers.
class TRequest;
class TResponse;
class TServerCommandXMLCall;
class TUlvexBuffer;

// Clearing AAllowSend stops the send.
using TBeforeSendEvent = TMulticastEvent<TObject* /*Sender*/, TObject* /*ARequest*/, bool& /*AAllowSend*/>;
using TAfterSendEvent = TMulticastEvent<TObject* /*Sender*/, int /*AErrorCode*/>;

class IServerRequestSender {
public:
  // An interface derived by copying this one needs a new value, or the two could not be told apart
  // by it.
  static constexpr TGUID IID{0xA92EA2CE, 0x4240, 0x4A8A, {0xBE, 0xE1, 0x5F, 0x84, 0x11, 0xA3, 0xCB, 0x29}};
  virtual ~IServerRequestSender() = default;

  // The event comes back by reference so that handlers join the sender's own; take it as a
  // reference, not with plain auto.
  virtual TBeforeSendEvent& GetBeforeSend() = 0;
  virtual TAfterSendEvent& GetAfterSend() = 0;
  virtual TServerCallResult SendCall(TServerCommandXMLCall& ACall) = 0;
  virtual TServerCallResult SendCall(TServerCommandXMLCall& ACall,
                                     const IServerRequestProgressPtr& ARequestProgress) = 0;
  // Differs from the overload above only in the pointer type, so a bare nullptr as second argument
  // would fit both; pass a typed pointer or use the one-argument form.
  virtual TServerCallResult SendCall(TServerCommandXMLCall& ACall,
                                     const IStreamAnswerReaderPtr& AStreamAnswerReader) = 0;
  // The reader comes before the progress listener, as in ExecuteCommand.
  virtual TServerCallResult SendCall(TServerCommandXMLCall& ACall, const IStreamAnswerReaderPtr& AStreamAnswerReader,
                                     const IServerRequestProgressPtr& ARequestProgress) = 0;
  virtual TServerCallResult SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest,
                                              TUlvexBuffer& AAnswer) = 0;
  virtual TServerCallResult SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest,
                                              TUlvexBuffer& AAnswer,
                                              const IServerRequestProgressPtr& ARequestProgress) = 0;
  // A temporary path can be given only together with the progress argument.
  virtual TServerCallResult SendBufferRequest(const std::string& AFunctionCode, TUlvexBuffer& ARequest,
                                              TUlvexBuffer& AAnswer, const IServerRequestProgressPtr& ARequestProgress,
                                              const std::string& ATempPath) = 0;
  virtual TServerCallResult ExecuteCommand(TRequest& ARequest, TResponse& AResponse) = 0;
  virtual TServerCallResult ExecuteCommand(TRequest& ARequest, TResponse& AResponse,
                                           const IStreamAnswerReaderPtr& AStreamAnswerReader) = 0;
  virtual TServerCallResult ExecuteCommand(TRequest& ARequest, TResponse& AResponse,
                                           const IStreamAnswerReaderPtr& AStreamAnswerReader,
                                           const IServerRequestProgressPtr& ARequestProgress) = 0;
  // Name and port are asked for separately, so a change of server between the two calls would give
  // a pair that does not belong together.
  virtual std::string GetCurrentServerName() = 0;
  virtual int GetCurrentServerPort() = 0;
};
using IServerRequestSenderPtr = std::shared_ptr<IServerRequestSender>;

} // namespace quil
