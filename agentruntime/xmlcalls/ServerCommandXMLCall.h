#pragma once
// One call to the management server: the server function, the chosen action with its request
// and answer, the data sent with every action, and the result code of the last send. A
// component derives one call class per server function and registers one buffer collection
// per action in RegisterAllActions.

#include <map>
#include <memory>
#include <string>

#include "model/servercalls/DataTransfer.h"
#include "model/servercalls/ServerCommandXML.h"

namespace quil {

class TServerCommandXMLCall : public TObject {
  QUIL_CLASS(TServerCommandXMLCall, TObject);

public:
  TServerCommandXMLCall() = default;
  TServerCommandXMLCall(const TServerCommandXMLCall&) = delete;
  TServerCommandXMLCall& operator=(const TServerCommandXMLCall&) = delete;

  const std::string& GetFunctionCode() const noexcept { return FFunctionCode; }
  void SetFunctionCode(std::string AValue) { FFunctionCode = std::move(AValue); }
  TActionIndependentRequestData* GetActionIndependentRequestData() const noexcept {
    return FActionIndependentRequestData.get();
  }
  void SetActionIndependentRequestData(std::unique_ptr<TActionIndependentRequestData> AValue) {
    FActionIndependentRequestData = std::move(AValue);
  }
  int GetErrorCode() const noexcept { return FErrorCode; }
  void SetErrorCode(int AValue) noexcept { FErrorCode = AValue; }
  const TSerializerClass& GetSerializerClass() const noexcept { return FSerializerClass; }
  void SetSerializerClass(TSerializerClass AValue) { FSerializerClass = std::move(AValue); }

  // Raises "Action "X" already registered" for an action registered before.
  void RegisterActionBufferCollection(const TBaseBufferCollectionClass& AClass);
  // Makes the request and answer of the action (once per call object); an empty action is
  // logged and changes nothing, an unknown one raises "No buffer class for action: X".
  virtual void CreateBuffersForAction(const std::string& AAction);
  // Null before CreateBuffersForAction.
  TServerCommandXMLRequest* GetRequest() const noexcept;
  TServerCommandXMLAnswer* GetAnswer() const noexcept;
  // The serializer the caller owns; AStream must outlive it.
  std::unique_ptr<TSerializer> CreateSerializer(TStream& AStream, bool AForRead) const;

protected:
  // Runs once, before the first action is looked up.
  virtual void RegisterAllActions() = 0;

private:
  std::string FFunctionCode;
  std::unique_ptr<TActionIndependentRequestData> FActionIndependentRequestData;
  int FErrorCode = 0;
  std::map<std::string, TBaseBufferCollectionClass> FBuffers;
  bool FActionsRegistered = false;
  std::unique_ptr<TBaseBufferCollection> FActionBuffers;
  TSerializerClass FSerializerClass;
};

} // namespace quil
