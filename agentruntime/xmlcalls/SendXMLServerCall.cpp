#include "agentruntime/xmlcalls/SendXMLServerCall.h"

#include "core/conversion/UlvexResultCodes.h"
#include "core/logging/UlvexLogger.h"
#include "core/simplexml/SimpleXmlSerializer.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

void CheckCall(const TServerCommandXMLCall* ACall) {
  if (!ACall) throw EInvalidPointer("[ACall] is not assigned");
  if (!ACall->GetRequest()) throw EInvalidPointer("[ACall.Request] is not assigned");
  if (!ACall->GetAnswer()) throw EInvalidPointer("[ACall.Answer] is not assigned");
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
  const std::string& LName = ACall.ClassName();
  return LName.empty() ? LName : LName.substr(1);
}

std::unique_ptr<TMemoryStream> TSendXMLServerCall::WriteTextRequest(TServerCommandXMLCall* ACall) {
  const auto LLog = UlvexLogger();
  const auto LTrack = LLog->TrackMethod(TUlvexLevel::lvVerbose, "WriteTextRequest");
  try {
    CheckCall(ACall);
    TServerCommandXMLRequest& LRequest = *ACall->GetRequest();
    const std::string LAction = LRequest.GetAction();
    if (Trim(LAction).empty()) {
      LLog->LogError("[LRequest.Action] is empty");
      return nullptr;
    }
    auto LStream = std::make_unique<TMemoryStream>();
    bool LHoldsSecrets = false;
    {
      const auto LSerializer = ACall->CreateSerializer(*LStream, false);
      const std::string LRoot = RootElementName(*ACall);
      LSerializer->BeginObjectWrite(LRoot);
      if (auto* LData = ACall->GetActionIndependentRequestData()) LData->Serialize(*LSerializer);
      LSerializer->AddString("Action", LAction);
      LSerializer->BeginObjectWrite(LAction + "_Request");
      LRequest.Serialize(*LSerializer);
      LSerializer->EndObjectWrite(LAction + "_Request");
      LSerializer->EndObjectWrite(LRoot);
      LSerializer->SaveToStream(LStream.get());
      LHoldsSecrets = LSerializer->HoldsSecretValues();
    }
    LStream->SetPosition(0);
    // a secret value (a password on its way to the server) never reaches a log
    if (LRequest.IsEncryptionAvailable() && !LHoldsSecrets && LLog->IsOn(TUlvexLevel::lvDebug))
      LLog->LogSource(TUlvexLevel::lvDebug, fmt::format("XML Request [{}]", LAction), std::string(LStream->Bytes()),
                      TUlvexSourceId::siXml);
    return LStream;
  } catch (const std::exception& e) {
    // half a request must not reach the server
    LLog->LogException(e, "WriteTextRequest");
    return nullptr;
  }
}

void TSendXMLServerCall::ReadAnswerRequest(TStream* AStream, TServerCommandXMLCall* ACall) {
  const auto LLog = UlvexLogger();
  const auto LTrack = LLog->TrackMethod(TUlvexLevel::lvVerbose, "ReadAnswerRequest");
  try {
    CheckCall(ACall);
    if (!AStream) {
      LLog->LogError("Parameter [AStream] is not assigned");
      return;
    }
    TServerCommandXMLAnswer& LAnswer = *ACall->GetAnswer();
    const auto LSerializer = ACall->CreateSerializer(*AStream, true);
    LSerializer->LoadFromStream(AStream);
    const std::string LRoot = RootElementName(*ACall);
    if (!EnterElement(*LSerializer, LRoot)) {
      // an answer that is not this call's must not pass for success
      LLog->LogError("Answer without root element [{}]", LRoot);
      ACall->SetErrorCode(ResultCodes::InternalError);
      return;
    }
    if (auto* LData = ACall->GetActionIndependentRequestData()) LData->Deserialize(*LSerializer);
    const std::string LAction = LSerializer->GetString("Action", "");
    LLog->LogString("Found action", LAction);
    if (!SameText(LAction, LAnswer.GetAction())) {
      LLog->LogError("Wrong answer object for this action");
      throw Exception("Wrong answer object for this action");
    }
    const std::string LAnswerNode = LAnswer.GetAction() + "_Answer";
    if (EnterElement(*LSerializer, LAnswerNode)) {
      LAnswer.Deserialize(*LSerializer);
      LSerializer->EndObjectRead(LAnswerNode);
    }
    LSerializer->EndObjectRead(LRoot);
    if (LAnswer.IsEncryptionAvailable() && !LSerializer->HoldsSecretValues() && LLog->IsOn(TUlvexLevel::lvDebug))
      LLog->LogSource(TUlvexLevel::lvDebug, fmt::format("XML Answer [{}]", LAnswer.GetAction()),
                      LSerializer->GetDataAsString(), TUlvexSourceId::siXml);
  } catch (const std::exception& e) {
    LLog->LogException(e, "ReadAnswerRequest");
    if (ACall) ACall->SetErrorCode(ResultCodes::InternalError);
  }
}

} // namespace quil
