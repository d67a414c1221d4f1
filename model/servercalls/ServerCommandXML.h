#pragma once
// The request and answer objects of XML server calls, the pair of them for one action, the
// data sent with every action of a call, and the reader of further streamed answer parts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/serialization/Serializers.h"
#include "model/wire/Communication.h"
#include "platform/rtl/Classes.h"

namespace quil {

// The stages a sender reports while a call runs.
enum class TRequestState { rsDone, rsPreparing, rsSending, rsServerProcessing, rsReceiving, rsProcessing };

QUIL_ENUM(TCallerType, std::uint8_t, ctConsole, ctClient, ctServer, ctWebInterface, ctWebInterfaceSelfService,
          ctNetworkBootService, ctOsInstaller, ctAgentInRollout);

// Holds the streams that travel with the object as further stream fields; they stay their
// owner's.
class TCustomServerCommandXMLObj : public TObject, public ISerializable {
  QUIL_CLASS(TCustomServerCommandXMLObj, TObject);

public:
  TCustomServerCommandXMLObj() = default;
  TCustomServerCommandXMLObj(const TCustomServerCommandXMLObj&) = delete;
  TCustomServerCommandXMLObj& operator=(const TCustomServerCommandXMLObj&) = delete;

  const std::string& GetAction() const noexcept { return FAction; }
  // Answers the new stream's index.
  int AddBinaryReference(TStream* AStream);
  // EListError for an index out of range.
  TStream* GetBinaryReference(int AIndex) const;
  int GetBinaryReferenceCount() const noexcept { return static_cast<int>(FBinaryReferences.size()); }

  // The base writes and reads nothing.
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // False when the content must not appear in logs.
  virtual bool IsEncryptionAvailable() const { return true; }

protected:
  std::string FAction;

private:
  std::vector<TStream*> FBinaryReferences;
};

class TServerCommandXMLRequest : public TCustomServerCommandXMLObj {
  QUIL_CLASS(TServerCommandXMLRequest, TCustomServerCommandXMLObj);

public:
  TServerCommandXMLRequest();
  // Whether the request frees the objects it holds: only inside the server.
  bool GetFreeRequestObjects() const noexcept { return FFreeRequestObjects; }

protected:
  bool FFreeRequestObjects;
};

class TServerCommandXMLAnswer : public TCustomServerCommandXMLObj {
  QUIL_CLASS(TServerCommandXMLAnswer, TCustomServerCommandXMLObj);

public:
  TServerCommandXMLAnswer();
  bool GetFreeAnswerObjects() const noexcept { return FFreeAnswerObjects; }

protected:
  bool FFreeAnswerObjects;
};

// The request and answer of one action; a subclass creates both in its constructor and names
// its action with a static GetAction().
class TBaseBufferCollection {
public:
  TBaseBufferCollection() = default;
  TBaseBufferCollection(const TBaseBufferCollection&) = delete;
  TBaseBufferCollection& operator=(const TBaseBufferCollection&) = delete;
  virtual ~TBaseBufferCollection() = default;

  TServerCommandXMLRequest* GetRequest() const noexcept { return FRequest.get(); }
  TServerCommandXMLAnswer* GetAnswer() const noexcept { return FAnswer.get(); }

protected:
  std::unique_ptr<TServerCommandXMLRequest> FRequest;
  std::unique_ptr<TServerCommandXMLAnswer> FAnswer;
};

// What registers a buffer collection: its action and its constructor.
struct TBaseBufferCollectionClass {
  std::string Action;
  std::function<std::unique_ptr<TBaseBufferCollection>()> Create;
};

template <class T>
requires std::is_base_of_v<TBaseBufferCollection, T> TBaseBufferCollectionClass BufferCollectionClass() {
  return {T::GetAction(), [] { return std::make_unique<T>(); }};
}

// A request or answer whose values are its mapped properties, written in an element named by its
// class alias inside the action's element. Servers may also put the values straight into the
// action's element (ANodeName, the element the reader stands in): both are read.
bool WriteMappedServerCommandObject(TObject& AObject, TSerializer& ASerializer);
bool ReadMappedServerCommandObject(TObject& AObject, TSerializer& ASerializer, std::string_view ANodeName);

// Data sent with every action of a call; the base writes and reads nothing.
class TActionIndependentRequestData : public TObject, public ISerializable {
  QUIL_CLASS(TActionIndependentRequestData, TObject);

public:
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
};

// Hears every streamed part of an answer beyond the first, AIndex counting them from 0.
class IStreamAnswerReader {
public:
  static constexpr TGUID IID{0xBDD9A3F2, 0x93C5, 0x4B02, {0xB0, 0x23, 0xE5, 0xD4, 0x8D, 0xC8, 0xED, 0x9D}};
  virtual ~IStreamAnswerReader() = default;
  virtual void ReadStreamAnswer(TObject* ACall, TStream& AStream, int AIndex) = 0;
};
using IStreamAnswerReaderPtr = std::shared_ptr<IStreamAnswerReader>;

class IDescribable {
public:
  static constexpr TGUID IID{0x4697C2A1, 0x77BA, 0x4B09, {0x95, 0xFF, 0xF7, 0x62, 0x67, 0x56, 0x86, 0x95}};
  virtual ~IDescribable() = default;
  virtual std::string GetDescription() = 0;
};

} // namespace quil
