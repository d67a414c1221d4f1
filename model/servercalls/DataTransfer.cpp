#include "model/servercalls/DataTransfer.h"

#include <regex>

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/simplexml/SimpleXmlSerializer.h"
#include "core/simplexml/XmlReader.h"
#include "core/simplexml/XmlWriter.h"

namespace quil {

void TBaseDataTransfer::Assign(const TObject&) {}

void TBaseDataTransfer::Clear() { FReferencedBinaryStreams.clear(); }

void TBaseDataTransfer::AddStreamReference(TStream* AStream) { FReferencedBinaryStreams.push_back(AStream); }

void TRequest::Assign(const TObject& ASource) {
  if (const auto* LSource = dynamic_cast<const TRequest*>(&ASource)) {
    FCallerId = LSource->FCallerId;
    FCallerType = LSource->FCallerType;
    FCallerIpAddress = LSource->FCallerIpAddress;
    FCallerSessionId = LSource->FCallerSessionId;
  }
}

std::string TRequest::GetCommandId() const {
  static const std::regex LSuffix("Request$|Request_V[0-9]+$");
  const std::string LName = std::regex_replace(ClassName(), LSuffix, "");
  return LName.empty() ? LName : LName.substr(1);
}

std::unique_ptr<TSerializer> CreateSerializerForDataTransferObject(const TBaseDataTransfer& AObject,
                                                                   TSerializationMode AMode, TStream& AStream) {
  if (AObject.GetSerializerClass()) return AObject.GetSerializerClass()();
  if (AMode == TSerializationMode::smRead)
    return std::make_unique<TSimpleXmlSerializer>(std::make_shared<TXmlReader>(AStream), nullptr);
  return std::make_unique<TSimpleXmlSerializer>(nullptr, std::make_shared<TXmlWriter>(AStream));
}

std::unique_ptr<TSerializerObjectMapper> CreateObjectMapperForTransferObject(TBaseDataTransfer& AObject) {
  std::unique_ptr<TSerializerObjectMapper> LResult;
  if (AObject.GetObjectMapperClass()) {
    std::unique_ptr<TObjectMapper> LMapper = AObject.GetObjectMapperClass()();
    if (auto* LSerializerMapper = dynamic_cast<TSerializerObjectMapper*>(LMapper.get())) {
      LMapper.release();
      LResult.reset(LSerializerMapper);
    } else {
      const TObjectMapper* LGiven = LMapper.get();
      const std::string LName = LGiven ? UlvexClassNameOf(typeid(*LGiven)) : std::string("nil");
      throw EArgumentException::CreateFmt("CreateObjectMapperForTransferObject: Given object mapper class [{}] does "
                                          "not inherits from TSerializerObjectMapper",
                                          LName);
    }
  } else {
    LResult = std::make_unique<TSerializerObjectMapperWithExplicitListName>();
  }
  LResult->SetMappedObject(&AObject);
  return LResult;
}

namespace {
void LogTransfer(bool AShowContent, const std::string& ATitle, std::string_view AHidden,
                 TAbstractSerializer& ASerializer) {
  const auto LLog = UlvexLogger();
  if (!LLog->IsOn(TUlvexLevel::lvMessage)) return;
  // a secret value (a password on its way to the server) never reaches a log
  if (AShowContent && !ASerializer.HoldsSecretValues())
    LLog->LogText(TUlvexLevel::lvMessage, ATitle, ASerializer.GetDataAsString());
  else
    LLog->LogText(TUlvexLevel::lvMessage, ATitle, AHidden);
}
} // namespace

void LogRequest(const TRequest& ARequest, std::string_view ACommandName, TAbstractSerializer& ASerializer) {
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
