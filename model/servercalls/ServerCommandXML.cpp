#include "model/servercalls/ServerCommandXML.h"

#include <algorithm>

#include "model/servercalls/CallerInfo.h"

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

namespace quil {

int TCustomServerCommandXMLObj::AddBinaryReference(TStream* AStream) {
  FBinaryReferences.push_back(AStream);
  return static_cast<int>(FBinaryReferences.size()) - 1;
}

TStream* TCustomServerCommandXMLObj::GetBinaryReference(int AIndex) const {
  if (AIndex < 0 || AIndex >= GetBinaryReferenceCount())
    throw EListError::CreateFmt("List index out of bounds ({})", AIndex);
  return FBinaryReferences[static_cast<std::size_t>(AIndex)];
}

void TCustomServerCommandXMLObj::Serialize(TSerializer&) {}
void TCustomServerCommandXMLObj::Deserialize(TSerializer&) {}

TServerCommandXMLRequest::TServerCommandXMLRequest() : FFreeRequestObjects(IsQuilServer()) {}
TServerCommandXMLAnswer::TServerCommandXMLAnswer() : FFreeAnswerObjects(IsQuilServer()) {}

bool WriteMappedServerCommandObject(TObject& AObject, TSerializer& ASerializer) {
  return TSerializerObjectMapper::WriteToSerializer(AObject, ASerializer);
}

bool ReadMappedServerCommandObject(TObject& AObject, TSerializer& ASerializer, std::string_view ANodeName) {
  std::string LAlias = AObject.ClassName();
  std::replace(LAlias.begin(), LAlias.end(), '<', '_');
  std::replace(LAlias.begin(), LAlias.end(), '>', '_');
  if (!dynamic_cast<TXmlSerializer*>(&ASerializer) || ASerializer.IsValueAvailable(LAlias))
    return TSerializerObjectMapper::ReadFromSerializer(AObject, ASerializer);
  // The values stand in the action's element itself: it is left and entered again as an item,
  // so that the mapper takes it for the object's own element.
  ASerializer.EndObjectRead(ANodeName);
  bool LResult = false;
  {
    const auto LIterator = ASerializer.GetIterator(ANodeName);
    if (LIterator->MoveNext()) {
      ASerializer.PrepareForIterator(*LIterator);
      LResult = TSerializerObjectMapper::ReadFromSerializer(AObject, ASerializer);
    }
  }
  ASerializer.BeginObjectRead(ANodeName);
  return LResult;
}

void TActionIndependentRequestData::Serialize(TSerializer&) {}
void TActionIndependentRequestData::Deserialize(TSerializer&) {}

QUIL_DEFINE_CLASSES(
    TCustomServerCommandXMLObj, TServerCommandXMLRequest, TServerCommandXMLAnswer,
    TActionIndependentRequestData);

} // namespace quil
