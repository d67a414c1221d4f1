#include "core/serialization/SmartSerializers.h"

#include <vector>

#include <pugixml.hpp>

#include "core/serialization/XmlDocumentWriter.h"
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

namespace {
// Positions count an element's own text as its first child, as they did while the parser kept
// that text in a node of its own.
int OwnTextOffset(const pugi::xml_node& AElement) { return xml::HasOwnText(AElement) ? 1 : 0; }
} // namespace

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
    const int LOffset = OwnTextOffset(LCurrent);
    auto LChild = It->second < LOffset ? pugi::xml_node() : LCurrent.first_child();
    for (int i = LOffset; LChild && i < It->second; ++i) LChild = LChild.next_sibling();
    if (LChild && LChild.type() == pugi::node_element && SameText(LChild.name(), AName)) return LChild;
    return TXmlSerializer::FindNodeByName(AName);
  }
  auto LFound = TXmlSerializer::FindNodeByName(AName);
  if (LFound) {
    int LPosition = OwnTextOffset(LCurrent);
    for (auto c = LCurrent.first_child(); c != LFound; c = c.next_sibling()) ++LPosition;
    FNodeDict.emplace(FPathKey, LPosition);
  }
  return LFound;
}

QUIL_DEFINE_AND_REGISTER_CLASSES(TSmartXmlSerializer);

} // namespace quil
