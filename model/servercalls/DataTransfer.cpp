/*
 * Supplies what a data-transfer command needs around its request and response objects: the command
 * name, a serializer, an object mapper and the log entries. Both Create functions prefer the
 * factory set on the object and otherwise build the default. The default serializer is tied to a
 * stream and one direction, the mapper to the object itself. Requests and responses are logged
 * through one helper, which decides whether their content is shown.
 */
#include "model/servercalls/DataTransfer.h"

#include <regex>

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/simplexml/SimpleXmlSerializer.h"
#include "core/simplexml/XmlReader.h"
#include "core/simplexml/XmlWriter.h"

namespace quil {

// Copies nothing, not even the stream references; TRequest overrides it without calling it.
void TBaseDataTransfer::Assign(const TObject&) {}

void TBaseDataTransfer::Clear() {
  FReferencedBinaryStreams.clear();
}

void TBaseDataTransfer::AddStreamReference(TStream* AStream) {
  FReferencedBinaryStreams.push_back(AStream);
}

void TRequest::Assign(const TObject& ASource) {
  // A source of another class is ignored without an error, and the fields keep their values.
  if (const auto* source = dynamic_cast<const TRequest*>(&ASource)) {
    FCallerId = source->FCallerId;
    FCallerType = source->FCallerType;
    FCallerIpAddress = source->FCallerIpAddress;
    FCallerSessionId = source->FCallerSessionId;
  }
}

std::string TRequest::GetCommandId() const {
  // "TPingRequest_V2" becomes "TPing" and then "Ping". The check for an empty name is needed
  // because substr(1) throws on an empty string.
  static const std::regex suffix("Request$|Request_V[0-9]+$");
  const std::string name = std::regex_replace(ClassName(), suffix, "");
  return name.empty() ? name : name.substr(1);
}

std::unique_ptr<TSerializer> CreateSerializerForDataTransferObject(const TBaseDataTransfer& AObject,
                                                                   TSerializationMode AMode, TStream& AStream) {
  // The object's own factory receives neither AMode nor AStream, so whoever sets it has to provide
  // for both.
  if (AObject.GetSerializerClass())
    return AObject.GetSerializerClass()();
  if (AMode == TSerializationMode::smRead)
    return std::make_unique<TSimpleXmlSerializer>(std::make_shared<TXmlReader>(AStream), nullptr);
  return std::make_unique<TSimpleXmlSerializer>(nullptr, std::make_shared<TXmlWriter>(AStream));
}

std::unique_ptr<TSerializerObjectMapper> CreateObjectMapperForTransferObject(TBaseDataTransfer& AObject) {
  std::unique_ptr<TSerializerObjectMapper> result;
  if (AObject.GetObjectMapperClass()) {
    std::unique_ptr<TObjectMapper> mapper = AObject.GetObjectMapperClass()();
    if (auto* serializerMapper = dynamic_cast<TSerializerObjectMapper*>(mapper.get())) {
      // Ownership moves only after the cast succeeded; on the failing path the first pointer still
      // owns the mapper and frees it when the exception leaves.
      mapper.release();
      result.reset(serializerMapper);
    } else {
      const TObjectMapper* given = mapper.get();
      // A factory that returned no mapper ends here as well and is reported as "nil".
      const std::string name = given ? UlvexClassNameOf(typeid(*given)) : std::string("nil");
      throw EArgumentException::CreateFmt("CreateObjectMapperForTransferObject: Given object mapper class [{}] does "
                                          "not inherits from TSerializerObjectMapper",
                                          name);
    }
  } else {
    result = std::make_unique<TSerializerObjectMapperWithExplicitListName>();
  }
  result->SetMappedObject(&AObject);
  return result;
}

namespace {
void LogTransfer(bool AShowContent, const std::string& ATitle, std::string_view AHidden,
                 TAbstractSerializer& ASerializer) {
  const auto log = UlvexLogger();
  // Tested first, so that the data is not turned into a string when the level is off.
  if (!log->IsOn(TUlvexLevel::lvMessage))
    return;
  // a secret value (a password on its way to the server) never reaches a log
  if (AShowContent && !ASerializer.HoldsSecretValues())
    log->LogText(TUlvexLevel::lvMessage, ATitle, ASerializer.GetDataAsString());
  else
    log->LogText(TUlvexLevel::lvMessage, ATitle, AHidden);
}
} // namespace

void LogRequest(const TRequest& ARequest, std::string_view ACommandName, TAbstractSerializer& ASerializer) {
  // IsEncryptionAvailable serves as the switch for showing content. It is true by default; a class
  // that overrides it with false gets the fixed sentence logged instead.
  LogTransfer(ARequest.IsEncryptionAvailable(), fmt::format("Command Request [{}]", ACommandName),
              "Request content is not logged, because it contains uncrypted values", ASerializer);
}

void LogResponse(const TResponse& AResponse, std::string_view ACommandName, int AErrorCode,
                 TAbstractSerializer& ASerializer) {
  LogTransfer(AResponse.IsEncryptionAvailable(),
              fmt::format("Command Response [{}] (ErrorCode: {})", ACommandName, AErrorCode),
              "Content of response is not logged, because it contains uncrypted values", ASerializer);
}

QUIL_DEFINE_CLASSES(TBaseDataTransfer, TRequest, TResponse);

} // namespace quil
