#pragma once
// The characters that value text carries as entities, and the declaration of a document.

#include <array>
#include <string_view>

namespace quil {

struct TXmlEntity {
  char Character;
  std::string_view Entity;
};

inline constexpr std::array<TXmlEntity, 5> XmlEntities{{
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'\'', "&apos;"},
    {'"', "&quot;"},
}};

inline constexpr std::string_view XmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

} // namespace quil
