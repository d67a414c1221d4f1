#include "core/serialization/SmartSerializers.h"

#include <vector>

#include <pugixml.hpp>

#include "platform/rtl/TextCompare.h"

namespace quil {

std::string TSmartXmlSerializer::CalcNodePath(const pugi::xml_node& ANode) {
  if (!ANode) return "/";
  std::vector<const char*> LNames;
  for (auto n = ANode; n && n.type() == pugi::node_element; n = n.parent()) LNames.push_back(n.name());
  std::string LPath;
  for (auto It = LNames.rbegin(); It != LNames.rend(); ++It) {
    LPath += '/';
    LPath += UpperCase(*It);
  }
  return LPath;
}

pugi::xml_node TSmartXmlSerializer::FindNodeByName(std::string_view AName) {
  const auto LCurrent = CurrentNode();
  if (LCurrent.internal_object() != FPathFor || !LCurrent) {
    FPathOf = CalcNodePath(LCurrent);
    FPathFor = LCurrent.internal_object();
  }
  FPathKey.assign(FPathOf);
  FPathKey += '/';
  for (char c : AName) FPathKey += AsciiUpper(c);

  if (auto It = FNodeDict.find(FPathKey); It != FNodeDict.end()) {
    auto LChild = LCurrent.first_child();
    for (int i = 0; LChild && i < It->second; ++i) LChild = LChild.next_sibling();
    if (LChild && LChild.type() == pugi::node_element && SameText(LChild.name(), AName)) return LChild;
    return TXmlSerializer::FindNodeByName(AName);
  }
  auto LFound = TXmlSerializer::FindNodeByName(AName);
  if (LFound) {
    int LPosition = 0;
    for (auto c = LCurrent.first_child(); c != LFound; c = c.next_sibling()) ++LPosition;
    FNodeDict.emplace(FPathKey, LPosition);
  }
  return LFound;
}

QUIL_REGISTER_CLASSES(TSmartXmlSerializer);

} // namespace quil
