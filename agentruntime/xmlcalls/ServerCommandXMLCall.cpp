/*
 * Maps action names to buffer-collection classes and builds the request and answer of the chosen
 * action from them. The first action that is not blank triggers the registration of the classes;
 * the lookup then fills FActionBuffers, which GetRequest and GetAnswer read. CreateSerializer does
 * not touch the buffers.
 */
#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"

#include "core/logging/UlvexLogger.h"
#include "core/simplexml/SimpleXmlSerializer.h"
#include "core/simplexml/XmlReader.h"
#include "core/simplexml/XmlWriter.h"

namespace quil {

void TServerCommandXMLCall::RegisterActionBufferCollection(const TBaseBufferCollectionClass& AClass) {
  // On a duplicate, emplace would keep the old entry and silently drop the new one.
  if (FBuffers.contains(AClass.Action))
    throw Exception::CreateFmt("Action \"{}\" already registered", AClass.Action);
  FBuffers.emplace(AClass.Action, AClass);
}

void TServerCommandXMLCall::CreateBuffersForAction(const std::string& AAction) {
  const auto log = UlvexLogger();
  const auto track = log->TrackMethod(this, "Create buffers for action");
  log->LogString("Action", AAction);
  if (Trim(AAction).empty()) {
    log->LogError("Parameter [AAction] is empty");
    return;
  }
  if (!FActionsRegistered) {
    // Set before registering, so that even a nested call cannot register twice and run into the
    // duplicate check.
    FActionsRegistered = true;
    RegisterAllActions();
  }
  // Looked up untrimmed: " Add " passes the blank test above but matches only a key with the same
  // spaces.
  const auto found = FBuffers.find(AAction);
  if (found == FBuffers.end())
    throw Exception("No buffer class for action: " + AAction);
  FActionBuffers = found->second.Create();
}

TServerCommandXMLRequest* TServerCommandXMLCall::GetRequest() const noexcept {
  return FActionBuffers ? FActionBuffers->GetRequest() : nullptr;
}

TServerCommandXMLAnswer* TServerCommandXMLCall::GetAnswer() const noexcept {
  return FActionBuffers ? FActionBuffers->GetAnswer() : nullptr;
}

std::unique_ptr<TSerializer> TServerCommandXMLCall::CreateSerializer(TStream& AStream, bool AForRead) const {
  if (FSerializerClass)
    return FSerializerClass();
  if (AForRead)
    return std::make_unique<TSimpleXmlSerializer>(std::make_shared<TXmlReader>(AStream), nullptr);
  return std::make_unique<TSimpleXmlSerializer>(nullptr, std::make_shared<TXmlWriter>(AStream));
}

QUIL_DEFINE_CLASSES(TServerCommandXMLCall);

} // namespace quil
