/*
 * Carries the shared parts of XML call objects: a list of borrowed streams addressed by index, and
 * the reading and writing of objects through the property mapper. Reading accepts two layouts,
 * values in an element of their own or directly in the action's element, and leaves the reader
 * inside the action's element either way.
 */
#include "model/servercalls/ServerCommandXML.h"

#include <algorithm>

#include "model/servercalls/CallerInfo.h"

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

namespace quil {

// The first stream gets index 0; the pointer is kept without taking ownership, so the stream must
// outlive its use here.
int TCustomServerCommandXMLObj::AddBinaryReference(TStream* AStream) {
  FBinaryReferences.push_back(AStream);
  return static_cast<int>(FBinaryReferences.size()) - 1;
}

TStream* TCustomServerCommandXMLObj::GetBinaryReference(int AIndex) const {
  // Tested while still signed: a negative index cast to size_t would become a huge one.
  if (AIndex < 0 || AIndex >= GetBinaryReferenceCount())
    throw EListError::CreateFmt("List index out of bounds ({})", AIndex);
  return FBinaryReferences[static_cast<std::size_t>(AIndex)];
}

void TCustomServerCommandXMLObj::Serialize(TSerializer&) {}
void TCustomServerCommandXMLObj::Deserialize(TSerializer&) {}

// The flag is settled once, at construction, for the program the object is created in.
TServerCommandXMLRequest::TServerCommandXMLRequest() : FFreeRequestObjects(IsQuilServer()) {}
TServerCommandXMLAnswer::TServerCommandXMLAnswer() : FFreeAnswerObjects(IsQuilServer()) {}

bool WriteMappedServerCommandObject(TObject& AObject, TSerializer& ASerializer) {
  return TSerializerObjectMapper::WriteToSerializer(AObject, ASerializer);
}

bool ReadMappedServerCommandObject(TObject& AObject, TSerializer& ASerializer, std::string_view ANodeName) {
  std::string alias = AObject.ClassName();
  // Angle brackets cannot stand in an XML element name, so a class name such as TList<TItem> is
  // looked up as TList_TItem_.
  std::replace(alias.begin(), alias.end(), '<', '_');
  std::replace(alias.begin(), alias.end(), '>', '_');
  if (!dynamic_cast<TXmlSerializer*>(&ASerializer) || ASerializer.IsValueAvailable(alias))
    return TSerializerObjectMapper::ReadFromSerializer(AObject, ASerializer);
  // The values stand in the action's element itself: it is left and entered again as an item,
  // so that the mapper takes it for the object's own element.
  ASerializer.EndObjectRead(ANodeName);
  // Stays false when no element of that name is found on the way back in.
  bool result = false;
  {
    const auto iterator = ASerializer.GetIterator(ANodeName);
    if (iterator->MoveNext()) {
      ASerializer.PrepareForIterator(*iterator);
      result = TSerializerObjectMapper::ReadFromSerializer(AObject, ASerializer);
    }
  }
  // The caller entered this element and will go on reading from it, so it is entered again even
  // when nothing was read; by now the iterator is out of scope.
  ASerializer.BeginObjectRead(ANodeName);
  return result;
}

void TActionIndependentRequestData::Serialize(TSerializer&) {}
void TActionIndependentRequestData::Deserialize(TSerializer&) {}

QUIL_DEFINE_CLASSES(TCustomServerCommandXMLObj, TServerCommandXMLRequest, TServerCommandXMLAnswer,
                    TActionIndependentRequestData);

} // namespace quil
