#pragma once
// Our writer of XML documents: the system's exact layout (declaration, CR LF line ends, tab
// indentation, short empty elements, the five entities), whatever the document model does.

#include <functional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace quil::xml {

enum class TXmlLayout {
  // no line breaks after the declaration's
  Compact,
  // every element on its own line, CR LF, one tab per level; text-only elements on one line
  Readable,
  // the nodes as they stand, white space included
  Preserve,
};

// Text for element content or attribute values: & < > " ' as entities, CR (and in attributes
// LF and tab) as character references; characters XML cannot hold become U+FFFD.
void AppendEscaped(std::string& AOut, std::string_view AText, bool AAttribute);

// With AFlush, the text is handed on in pieces of about 64 KiB as it grows, AOut serving as
// the buffer; the rest is left in AOut.
void WriteDocument(const pugi::xml_document& ADocument, TXmlLayout ALayout, bool AWithEncoding, std::string& AOut,
                   const std::function<void(std::string_view)>& AFlush = {});
// One element and its content, compact, without declaration.
void WriteElement(const pugi::xml_node& AElement, std::string& AOut);

} // namespace quil::xml
