/*
 * Turns a call's request into XML for the server and reads the server's XML back into the call's
 * answer. Both directions share one layout: a root element named after the call's class, the
 * action-independent data, the Action string, and an element named after the action with
 * "_Request" or "_Answer" appended. Standard exceptions stay inside: WriteTextRequest logs them
 * and returns null, ReadAnswerRequest logs them and sets InternalError on the call. Callers have
 * to look at those results to learn of a failure.
 */
#include "agentruntime/xmlcalls/SendXMLServerCall.h"

#include "core/conversion/UlvexResultCodes.h"
#include "core/logging/UlvexLogger.h"
#include "core/simplexml/SimpleXmlSerializer.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

void CheckCall(const TServerCommandXMLCall* ACall) {
  // Must come first, since the next two checks dereference ACall. Request and answer are both
  // required in either direction, so a call without an answer object is refused before it is
  // written.
  if (!ACall)
    throw EInvalidPointer("[ACall] is not assigned");
  if (!ACall->GetRequest())
    throw EInvalidPointer("[ACall.Request] is not assigned");
  if (!ACall->GetAnswer())
    throw EInvalidPointer("[ACall.Answer] is not assigned");
}

// Enters the element when it comes next. A sequential reader is asked first, since a failed
// entry would consume the tag that is there.
bool EnterElement(TSerializer& ASerializer, const std::string& AName) {
  if (dynamic_cast<TSimpleXmlSerializer*>(&ASerializer) && !SameText(ASerializer.BeginObjectPeek(), AName))
    return false;
  return ASerializer.BeginObjectRead(AName);
}

} // namespace

std::string TSendXMLServerCall::RootElementName(const TServerCommandXMLCall& ACall) {
  const std::string& name = ACall.ClassName();
  // Drops the first letter of the class name, so "TPingCall" gives the root "PingCall". The empty
  // case is handled apart because substr(1) raises on an empty string.
  return name.empty() ? name : name.substr(1);
}

std::unique_ptr<TMemoryStream> TSendXMLServerCall::WriteTextRequest(TServerCommandXMLCall* ACall) {
  const auto log = UlvexLogger();
  const auto track = log->TrackMethod(TUlvexLevel::lvVerbose, "WriteTextRequest");
  try {
    CheckCall(ACall);
    TServerCommandXMLRequest& request = *ACall->GetRequest();
    const std::string action = request.GetAction();
    // The action names the request element, so a blank one would leave nothing but the suffix to
    // identify it.
    if (Trim(action).empty()) {
      log->LogError("[LRequest.Action] is empty");
      return nullptr;
    }
    auto stream = std::make_unique<TMemoryStream>();
    bool holdsSecrets = false;
    {
      // The serializer lives only in this block and is gone before the stream is rewound and
      // handed out. What is needed of it later is saved in holdsSecrets.
      const auto serializer = ACall->CreateSerializer(*stream, false);
      const std::string root = RootElementName(*ACall);
      serializer->BeginObjectWrite(root);
      // ReadAnswerRequest takes this data before Action as well. A sequential reader depends on
      // that order, so both methods must change together.
      if (auto* data = ACall->GetActionIndependentRequestData())
        data->Serialize(*serializer);
      serializer->AddString("Action", action);
      serializer->BeginObjectWrite(action + "_Request");
      request.Serialize(*serializer);
      serializer->EndObjectWrite(action + "_Request");
      serializer->EndObjectWrite(root);
      serializer->SaveToStream(stream.get());
      // Asked only after the data and the request were serialized, when their values have passed
      // through the serializer.
      holdsSecrets = serializer->HoldsSecretValues();
    }
    stream->SetPosition(0);
    // a secret value (a password on its way to the server) never reaches a log
    if (request.IsEncryptionAvailable() && !holdsSecrets && log->IsOn(TUlvexLevel::lvDebug))
      log->LogSource(TUlvexLevel::lvDebug, fmt::format("XML Request [{}]", action), std::string(stream->Bytes()),
                     TUlvexSourceId::siXml);
    return stream;
  } catch (const std::exception& e) {
    // half a request must not reach the server
    log->LogException(e, "WriteTextRequest");
    return nullptr;
  }
}

void TSendXMLServerCall::ReadAnswerRequest(TStream* AStream, TServerCommandXMLCall* ACall) {
  const auto log = UlvexLogger();
  const auto track = log->TrackMethod(TUlvexLevel::lvVerbose, "ReadAnswerRequest");
  try {
    CheckCall(ACall);
    if (!AStream) {
      log->LogError("Parameter [AStream] is not assigned");
      return;
    }
    TServerCommandXMLAnswer& answer = *ACall->GetAnswer();
    const auto serializer = ACall->CreateSerializer(*AStream, true);
    serializer->LoadFromStream(AStream);
    const std::string root = RootElementName(*ACall);
    if (!EnterElement(*serializer, root)) {
      // an answer that is not this call's must not pass for success
      log->LogError("Answer without root element [{}]", root);
      ACall->SetErrorCode(ResultCodes::InternalError);
      return;
    }
    if (auto* data = ACall->GetActionIndependentRequestData())
      data->Deserialize(*serializer);
    // A missing Action reads as empty text and so fails the comparison below unless the answer's
    // own action is empty too.
    const std::string action = serializer->GetString("Action", "");
    log->LogString("Found action", action);
    if (!SameText(action, answer.GetAction())) {
      log->LogError("Wrong answer object for this action");
      // Goes no further than the handler below, which sets InternalError. The answer object is not
      // filled from another action's element, though the action-independent data has been read by
      // now.
      throw Exception("Wrong answer object for this action");
    }
    const std::string answerNode = answer.GetAction() + "_Answer";
    // The element is optional. Without it the answer object keeps the values it had, and reading
    // goes on to close the root.
    if (EnterElement(*serializer, answerNode)) {
      answer.Deserialize(*serializer);
      serializer->EndObjectRead(answerNode);
    }
    serializer->EndObjectRead(root);
    if (answer.IsEncryptionAvailable() && !serializer->HoldsSecretValues() && log->IsOn(TUlvexLevel::lvDebug))
      log->LogSource(TUlvexLevel::lvDebug, fmt::format("XML Answer [{}]", answer.GetAction()),
                     serializer->GetDataAsString(), TUlvexSourceId::siXml);
  } catch (const std::exception& e) {
    log->LogException(e, "ReadAnswerRequest");
    // ACall can be null here, because CheckCall raises for a null call inside this same try block.
    if (ACall)
      ACall->SetErrorCode(ResultCodes::InternalError);
  }
}

} // namespace quil
