#pragma once
// The request and response objects of data-transfer commands, written with the object mapper;
// a command is named after its request class.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/serialization/ObjectMapperAttributes.h"
#include "core/serialization/Serializers.h"
#include "model/servercalls/ServerCommandXML.h"

namespace quil {

class TObjectMapper;
class TSerializerObjectMapper;

using TSerializerClass = std::function<std::unique_ptr<TSerializer>()>;
using TObjectMapperClass = std::function<std::unique_ptr<TObjectMapper>()>;

class TBaseDataTransfer : public TObject {
  QUIL_CLASS(TBaseDataTransfer, TObject);

public:
  TBaseDataTransfer() = default;
  TBaseDataTransfer(const TBaseDataTransfer&) = delete;
  TBaseDataTransfer& operator=(const TBaseDataTransfer&) = delete;

  virtual void Assign(const TObject& ASource);
  // Forgets the referenced streams.
  virtual void Clear();
  virtual bool IsEncryptionAvailable() const { return true; }

  // The stream travels with the object; it stays the caller's.
  void AddStreamReference(TStream* AStream);
  const std::vector<TStream*>& GetBinaryStreams() const noexcept { return FReferencedBinaryStreams; }

  // A serializer or mapper of the object's own; none means the simple XML form and the mapper
  // with explicit list names.
  const TSerializerClass& GetSerializerClass() const noexcept { return FSerializerClass; }
  void SetSerializerClass(TSerializerClass AValue) { FSerializerClass = std::move(AValue); }
  const TObjectMapperClass& GetObjectMapperClass() const noexcept { return FObjectMapperClass; }
  void SetObjectMapperClass(TObjectMapperClass AValue) { FObjectMapperClass = std::move(AValue); }

private:
  std::vector<TStream*> FReferencedBinaryStreams;
  TSerializerClass FSerializerClass;
  TObjectMapperClass FObjectMapperClass;
};

class TRequest : public TBaseDataTransfer {
  QUIL_CLASS(TRequest, TBaseDataTransfer, ObjectMapping{});
  QUIL_PROPERTY(std::string, CallerId, {}, Mapping{});
  QUIL_PROPERTY(TCallerType, CallerType, TCallerType::ctConsole, Mapping{});
  QUIL_PROPERTY(std::string, CallerIpAddress, {}, Mapping{});
  QUIL_PROPERTY(std::string, CallerSessionId, {}, Mapping{});

public:
  // From another request, the four caller fields.
  void Assign(const TObject& ASource) override;
  // The class name without a trailing "Request" or "Request_V<n>" and without its first letter.
  virtual std::string GetCommandId() const;
};

class TResponse : public TBaseDataTransfer {
  QUIL_CLASS(TResponse, TBaseDataTransfer);
};

enum class TSerializationMode { smRead, smWrite };

// The serializer the caller owns: the object's own class, else the simple XML form reading
// from or writing to AStream, which must outlive it.
std::unique_ptr<TSerializer> CreateSerializerForDataTransferObject(const TBaseDataTransfer& AObject,
                                                                   TSerializationMode AMode, TStream& AStream);
// The mapper the caller owns, bound to AObject; an own mapper class must be a serializer
// object mapper (else EArgumentException).
std::unique_ptr<TSerializerObjectMapper> CreateObjectMapperForTransferObject(TBaseDataTransfer& AObject);

// Logged at the message level, the content only when the class allows it.
void LogRequest(const TRequest& ARequest, std::string_view ACommandName, TAbstractSerializer& ASerializer);
void LogResponse(const TResponse& AResponse, std::string_view ACommandName, int AErrorCode,
                 TAbstractSerializer& ASerializer);

} // namespace quil
