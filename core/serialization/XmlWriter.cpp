/*
 * Turns a pugixml tree into XML text appended to the caller's string. WriteDocument writes the
 * declaration and passes the top-level nodes it keeps to WriteNode, which recurses through
 * elements and leaves text, comments and the like to WriteLeaf. Text nodes and attribute values go
 * through AppendEscaped, which relies on ValidSequence to reject malformed UTF-8. No state is kept
 * between calls, and AOut is not cleared first, so earlier content stays in front.
 */
#include "core/serialization/XmlWriter.h"

#include <cstdint>

namespace quil::xml {

namespace {
constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view CReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of s that XML 1.0 allows, or 0.
std::size_t ValidSequence(std::string_view s) noexcept {
  // s must not be empty, since its first byte is read unchecked. E2 82 AC, for example, gives n =
  // 3 and cp = 2, then 0x82, then 0x20AC, which passes the range tests, so 3 is returned.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n;
  std::uint32_t cp;
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) n = 2, cp = b0 & 0x1F;
  else if ((b0 & 0xF0) == 0xE0) n = 3, cp = b0 & 0x0F;
  else if ((b0 & 0xF8) == 0xF0) n = 4, cp = b0 & 0x07;
  else return 0;
  // A sequence cut off by the end of the text counts as invalid.
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // overlong forms, surrogates, the two non-characters XML excludes, beyond Unicode
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF) return 0;
  return n;
}

// True for an empty string too, so WriteNode also drops an empty text node that stands beside
// elements.
bool IsWhitespaceOnly(const char* s) noexcept {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
  return true;
}

bool IsText(pugi::xml_node_type t) noexcept { return t == pugi::node_pcdata || t == pugi::node_cdata; }

void Indent(std::string& AOut, int ADepth) { AOut.append(static_cast<std::size_t>(ADepth), '\t'); }

void WriteAttributes(const pugi::xml_node& AElement, std::string& AOut) {
  for (auto a : AElement.attributes()) {
    AOut += ' ';
    AOut += a.name();
    AOut += "=\"";
    AppendEscaped(AOut, a.value(), true);
    AOut += '"';
  }
}

void WriteLeaf(const pugi::xml_node& ANode, std::string& AOut) {
  switch (ANode.type()) {
  case pugi::node_pcdata: AppendEscaped(AOut, ANode.value(), false); break;
  // CDATA, comments and instructions go out unescaped, as XML recognises no entities inside them.
  case pugi::node_cdata:
    AOut += "<![CDATA[";
    AOut += ANode.value();
    AOut += "]]>";
    break;
  case pugi::node_comment:
    AOut += "<!--";
    AOut += ANode.value();
    AOut += "-->";
    break;
  case pugi::node_pi:
    AOut += "<?";
    AOut += ANode.name();
    if (*ANode.value()) {
      AOut += ' ';
      AOut += ANode.value();
    }
    AOut += "?>";
    break;
  default: break;
  }
}

void WriteNode(const pugi::xml_node& ANode, TXmlLayout ALayout, int ADepth, std::string& AOut) {
  const bool LReadable = ALayout == TXmlLayout::Readable;
  if (ANode.type() != pugi::node_element) {
    if (LReadable) Indent(AOut, ADepth);
    WriteLeaf(ANode, AOut);
    if (LReadable) AOut += CRLF;
    return;
  }
  if (LReadable) Indent(AOut, ADepth);
  AOut += '<';
  AOut += ANode.name();
  WriteAttributes(ANode, AOut);
  auto LFirst = ANode.first_child();
  // Only an element without child nodes gets the short form; one that holds an empty text node is
  // written with both tags.
  if (!LFirst) {
    AOut += "/>";
    if (LReadable) AOut += CRLF;
    return;
  }
  AOut += '>';
  // Where all children are text or CDATA they are written as they stand, even if they are only
  // white space, because a line break or tab added here would become part of the content.
  bool LOnlyText = true;
  for (auto c : ANode.children())
    if (!IsText(c.type())) LOnlyText = false;
  if (LOnlyText || ALayout == TXmlLayout::Preserve) {
    for (auto c : ANode.children()) {
      if (c.type() == pugi::node_element) WriteNode(c, ALayout, ADepth + 1, AOut);
      else WriteLeaf(c, AOut);
    }
  } else {
    if (LReadable) AOut += CRLF;
    for (auto c : ANode.children()) {
      // white space between elements is layout, which this layout makes anew
      if (c.type() == pugi::node_pcdata && IsWhitespaceOnly(c.value())) continue;
      WriteNode(c, ALayout, ADepth + 1, AOut);
    }
    if (LReadable) Indent(AOut, ADepth);
  }
  AOut += "</";
  AOut += ANode.name();
  AOut += '>';
  if (LReadable) AOut += CRLF;
}
} // namespace

void AppendEscaped(std::string& AOut, std::string_view AText, bool AAttribute) {
  // Unchanged bytes form a run from LRunStart to i that is copied in one go. In a<b the < at i = 1
  // flushes a, adds its entity and restarts the run at 2; the last flush copies b.
  std::size_t LRunStart = 0, i = 0;
  auto LFlush = [&] { AOut.append(AText.data() + LRunStart, i - LRunStart); };
  while (i < AText.size()) {
    const auto c = static_cast<unsigned char>(AText[i]);
    const char* LEntity = nullptr;
    switch (c) {
    case '&': LEntity = "&amp;"; break;
    case '<': LEntity = "&lt;"; break;
    case '>': LEntity = "&gt;"; break;
    case '"': LEntity = "&quot;"; break;
    case '\'': LEntity = "&apos;"; break;
    // A parser reads a literal CR as LF, and a literal LF or tab in an attribute as a space, so
    // only a reference brings the character back.
    case '\r': LEntity = "&#13;"; break;
    case '\n': LEntity = AAttribute ? "&#10;" : nullptr; break;
    case '\t': LEntity = AAttribute ? "&#9;" : nullptr; break;
    default: break;
    }
    if (LEntity) {
      LFlush();
      AOut += LEntity;
      LRunStart = ++i;
      continue;
    }
    if (c < 0x20 && c != '\n' && c != '\t') {
      LFlush();
      AOut += CReplacement;
      LRunStart = ++i;
      continue;
    }
    if (c < 0x80) {
      ++i;
      continue;
    }
    const auto n = ValidSequence(AText.substr(i));
    if (n == 0) {
      LFlush();
      AOut += CReplacement;
      // Just one byte is skipped, so decoding picks up again at the next valid character: E2 82
      // followed by A gives two replacements and then A.
      LRunStart = ++i;
    } else {
      i += n;
    }
  }
  LFlush();
}

void WriteDocument(const pugi::xml_document& ADocument, TXmlLayout ALayout, bool AWithEncoding, std::string& AOut) {
  AOut += AWithEncoding ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>" : "<?xml version=\"1.0\"?>";
  AOut += CRLF;
  for (auto n : ADocument.children()) {
    // The declaration has already been written above, so the model's own must not follow it; a
    // document type and top-level text are left out in every layout.
    if (n.type() == pugi::node_declaration || n.type() == pugi::node_doctype || n.type() == pugi::node_pcdata)
      continue;
    WriteNode(n, ALayout, 0, AOut);
  }
}

void WriteElement(const pugi::xml_node& AElement, std::string& AOut) { WriteNode(AElement, TXmlLayout::Compact, 0, AOut); }

} // namespace quil::xml
