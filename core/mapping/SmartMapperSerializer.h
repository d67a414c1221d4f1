#pragma once
// The caching XML serializer that writes and reads whole objects through the serializer object
// mapper instead of the property walk.

#include <memory>

#include "core/serialization/SmartSerializers.h"

namespace quil {

class TSerializerObjectMapper;

class TSmartMapperXMLSerializer : public TSmartXmlSerializer {
  QUIL_CLASS(TSmartMapperXMLSerializer, TSmartXmlSerializer);

public:
  TSmartMapperXMLSerializer();
  ~TSmartMapperXMLSerializer() override;

  // The object's node named by its class inside an optional node of the same name. A write or
  // read the mapper cannot finish raises ESerializerError; what was written so far stays.
  void Serialize(TObject& AObject, bool AWriteObjectNode) override;
  void Deserialize(TObject& AObject, bool AReadObjectNode) override;

private:
  std::unique_ptr<TSerializerObjectMapper> FMapper;
};

} // namespace quil
