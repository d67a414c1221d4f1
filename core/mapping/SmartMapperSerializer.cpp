#include "core/mapping/SmartMapperSerializer.h"

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"

namespace quil {

namespace {
// The serializer mapper whose failures reach the caller: Serialize and Deserialize answer
// nothing, so a failed write or read must not look like success.
class TRaisingSerializerObjectMapper final : public TSerializerObjectMapper {
public:
  void Write(TObject& AObject) {
    Point(AObject);
    DoWrite();
  }
  void Read(TObject& AObject) {
    Point(AObject);
    DoRead();
  }

private:
  void Point(TObject& AObject) {
    // never keep a pointer to an object of an earlier call: a new object at the same address
    // must get its own class's mappings
    SetMappedObject(nullptr);
    SetMappedObject(&AObject);
  }
};
} // namespace

TSmartMapperXMLSerializer::TSmartMapperXMLSerializer() : FMapper(std::make_unique<TRaisingSerializerObjectMapper>()) {
  FMapper->SetSerializer(this);
}

TSmartMapperXMLSerializer::~TSmartMapperXMLSerializer() = default;

void TSmartMapperXMLSerializer::Serialize(TObject& AObject, bool AWriteObjectNode) {
  auto track = UlvexLogger()->TrackMethod(this, "Serialize");
  if (AWriteObjectNode)
    BeginObjectWrite(AObject.ClassName());
  static_cast<TRaisingSerializerObjectMapper&>(*FMapper).Write(AObject);
  if (AWriteObjectNode)
    EndObjectWrite(AObject.ClassName());
}

void TSmartMapperXMLSerializer::Deserialize(TObject& AObject, bool AReadObjectNode) {
  auto track = UlvexLogger()->TrackMethod(this, "Deserialize");
  if (AReadObjectNode)
    BeginObjectRead(AObject.ClassName());
  static_cast<TRaisingSerializerObjectMapper&>(*FMapper).Read(AObject);
  if (AReadObjectNode)
    EndObjectRead(AObject.ClassName());
}

QUIL_DEFINE_AND_REGISTER_CLASSES(TSmartMapperXMLSerializer);

} // namespace quil
