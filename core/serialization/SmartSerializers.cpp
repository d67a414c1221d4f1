/*
 * Finds child elements by remembered position. The key joins the current element's upper-cased
 * path with the wanted name; its first successful search stores a position, which later lookups
 * verify by name before use. A miss stores nothing, and a failed check falls back to the full
 * scan, leaving the stored position unchanged.
 */
#include "core/serialization/SmartSerializers.h"

#include <vector>

#include <pugixml.hpp>

#include "core/serialization/XmlDocumentWriter.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

std::string TSmartXmlSerializer::CalcNodePath(const pugi::xml_node& ANode) {
  if (!ANode)
    return "/";
  std::vector<const char*> names;
  for (auto n = ANode; n && n.type() == pugi::node_element; n = n.parent())
    names.push_back(n.name());
  std::string path;
  for (auto It = names.rbegin(); It != names.rend(); ++It) {
    path += '/';
    path += UpperCase(*It);
  }
  return path;
}

namespace {
// Positions count an element's own text as its first child, as they did while the parser kept
// that text in a node of its own.
int OwnTextOffset(const pugi::xml_node& AElement) {
  return xml::HasOwnText(AElement) ? 1 : 0;
}
} // namespace

pugi::xml_node TSmartXmlSerializer::FindNodeByName(std::string_view AName) {
  const auto current = CurrentNode();
  // A null node always recomputes, since it equals the initial FPathFor while FPathOf is still
  // empty.
  if (current.internal_object() != FPathFor || !current) {
    FPathOf = CalcNodePath(current);
    FPathFor = current.internal_object();
  }
  FPathKey.assign(FPathOf);
  FPathKey += '/';
  for (char c : AName)
    FPathKey += AsciiUpper(c);

  if (auto It = FNodeDict.find(FPathKey); It != FNodeDict.end()) {
    const int offset = OwnTextOffset(current);
    // With own text the offset is 1, so the third child node has position 3; a stored 0 then has
    // no node to match and goes to the scan.
    auto child = It->second < offset ? pugi::xml_node() : current.first_child();
    for (int i = offset; child && i < It->second; ++i)
      child = child.next_sibling();
    if (child && child.type() == pugi::node_element && SameText(child.name(), AName))
      return child;
    return TXmlSerializer::FindNodeByName(AName);
  }
  auto found = TXmlSerializer::FindNodeByName(AName);
  if (found) {
    int position = OwnTextOffset(current);
    for (auto c = current.first_child(); c != found; c = c.next_sibling())
      ++position;
    FNodeDict.emplace(FPathKey, position);
  }
  return found;
}

QUIL_DEFINE_AND_REGISTER_CLASSES(TSmartXmlSerializer);

} // namespace quil
