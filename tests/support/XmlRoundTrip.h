#pragma once
// A record's document form through a serializer mapper, for the round-trip tests of the record
// families.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"

namespace quil::test {

// The XML that mapper M writes for AObject; a failed write fails the test.
template <class M = TSerializerObjectMapper>
std::string ToXml(TObject& AObject) {
  TXmlSerializer LSerializer;
  EXPECT_TRUE(M::WriteToSerializer(AObject, LSerializer));
  return LSerializer.GetXml();
}

// Reads AXml into AObject by mapper M; false when the read fails.
template <class M = TSerializerObjectMapper>
bool FromXml(TObject& AObject, std::string_view AXml) {
  TXmlSerializer LSerializer;
  LSerializer.SetXml(AXml);
  return M::ReadFromSerializer(AObject, LSerializer);
}

// The document form of AObject: its own serialization where it has one, else the mapper's;
// empty when the mapper's write fails.
inline std::string DocumentXml(TObject& AObject) {
  TXmlSerializer LSerializer;
  if (dynamic_cast<ISerializable*>(&AObject))
    LSerializer.Serialize(AObject, true);
  else if (!TSerializerObjectMapper::WriteToSerializer(AObject, LSerializer))
    return {};
  return LSerializer.GetXml();
}

} // namespace quil::test
