#include "model/servercalls/ServerCommandXML.h"

#include "model/servercalls/CallerInfo.h"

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

void TActionIndependentRequestData::Serialize(TSerializer&) {}
void TActionIndependentRequestData::Deserialize(TSerializer&) {}

QUIL_DEFINE_CLASSES(
    TCustomServerCommandXMLObj, TServerCommandXMLRequest, TServerCommandXMLAnswer,
    TActionIndependentRequestData);

} // namespace quil
