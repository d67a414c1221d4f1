#pragma once
// The call document: the call's request written as the first stream field of a request, and
// the first stream field of an answer read back into the call's answer.

#include <memory>

#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"

namespace quil {

class TSendXMLServerCall {
public:
  // The document, positioned at 0, or null after a logged error: a request that could not be
  // written whole is never handed out.
  static std::unique_ptr<TMemoryStream> WriteTextRequest(TServerCommandXMLCall* ACall);
  // Fills the call's answer; a document that cannot be read, names another action or lacks
  // the call's root element sets the call's ErrorCode to InternalError.
  static void ReadAnswerRequest(TStream* AStream, TServerCommandXMLCall* ACall);
  // The call class's name without its first letter.
  static std::string RootElementName(const TServerCommandXMLCall& ACall);
};

} // namespace quil
