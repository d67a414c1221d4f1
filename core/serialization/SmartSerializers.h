#pragma once
// An XML serializer that remembers where it found child elements, for documents made of many
// records of the same shape.

#include <string>
#include <unordered_map>

#include "core/serialization/Serializers.h"

namespace quil {

class TSmartXmlSerializer : public TXmlSerializer {
  QUIL_CLASS(TSmartXmlSerializer, TXmlSerializer);

public:
  // Records of the same shape at the same path find each value at the position where it was
  // found in the first record, with one name comparison instead of a scan; a record whose
  // elements stand elsewhere falls back to the plain search.
  pugi::xml_node FindNodeByName(std::string_view AName) override;
  void ExpectValues(const TNameTable&) override {}
  // "/ROOT/CHILD": the names from the root down to the node, upper-cased; "/" for none.
  static std::string CalcNodePath(const pugi::xml_node& ANode);

private:
  std::unordered_map<std::string, int> FNodeDict;
  // the path of the element it was last computed for
  std::string FPathKey;
  std::string FPathOf;
  const void* FPathFor = nullptr;
};

} // namespace quil
