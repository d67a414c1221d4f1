#pragma once
// Our writer of XML documents: the system's exact layout (declaration, CR LF line ends, tab
// indentation, short empty elements, the five entities), whatever the document model does.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Raises EConvertError unless AName is a valid XML name (of an element or an attribute).
void CheckName(std::string_view AName);

// The parser keeps an element's first text in the element itself when it comes before any
// child node; an element may also hold its text in child nodes.
inline bool HasOwnText(const pugi::xml_node& AElement) {
  // an empty text of its own only counts where it is all the element holds
  return *AElement.value() || (!AElement.first_child() && AElement.text().data() == AElement);
}

// A document while it is only being written: elements with attributes and text, kept in the
// order they were written, which is document order. Far smaller and quicker to fill than the
// document model; Build makes the model of it when more than writing is asked of it.
class TXmlDraft {
public:
  using TIndex = std::uint32_t;
  static constexpr TIndex CNone = ~TIndex(0);

  TXmlDraft();
  ~TXmlDraft();

  // A new last child of AParent, or the root for CNone; a name met for the first time is
  // checked (CheckName), a name met before shares the copy kept then.
  TIndex AddElement(TIndex AParent, std::string_view AName);
  // The element's text, up to the first NUL; only for an element without children.
  void SetText(TIndex AElement, std::string_view AText);
  // Replaces the value of the attribute of that exact name, or adds it at the end.
  void SetAttribute(TIndex AElement, std::string_view AName, std::string_view AValue);
  TIndex Count() const noexcept { return FCount; }
  // What a draft holds at one moment, for Truncate.
  struct TExtent {
    TIndex Count = 0;
    std::size_t Attributes = 0;
    std::size_t ContentSize = 0;
  };
  TExtent Extent() const noexcept;
  // Back to AExtent: the elements and attributes added since go; AOpen are the elements that
  // were open then, the only older ones that can have been given attributes since.
  void Truncate(const TExtent& AExtent, std::span<const TIndex> AOpen);

  // Appends the same nodes as children of ADocument; ANodes[i] becomes the node of element i.
  void Build(pugi::xml_node ADocument, std::vector<pugi::xml_node>& ANodes) const;
  // The elements as WriteDocument writes the model built of them, without declaration.
  void Write(TXmlLayout ALayout, std::string& AOut, const std::function<void(std::string_view)>* AFlush) const;

private:
  struct TNode;
  struct TAttribute;
  static constexpr unsigned CBlockBits = 12;

  TNode& At(TIndex AIndex) const noexcept;
  // ASize bytes that live as long as the draft.
  char* Room(std::size_t ASize);
  // A NUL-terminated copy that lives as long as the draft.
  const char* Keep(std::string_view AText);
  // The kept copy of a checked element name, NUL-terminated, with its start tag's "<" before it
  // and its end tag after it. A document of records repeats a few dozen names thousands of
  // times: each is checked and kept once, found again by its text.
  const char* KeepName(std::string_view AName);
  struct TKnownName {
    const char* Name = nullptr;
    std::size_t Length = 0;
  };
  static constexpr std::size_t CKnownNames = 512;

  std::vector<std::unique_ptr<TNode[]>> FBlocks;
  std::vector<TAttribute> FAttributes;
  std::vector<std::unique_ptr<char[]>> FChars;
  char* FFree = nullptr;
  std::size_t FFreeSize = 0;
  TIndex FCount = 0;
  std::unique_ptr<TKnownName[]> FKnownNames;
  // the bytes of the names and texts of the elements, so that a writer can make room at once
  std::size_t FContentSize = 0;
};

// With AFlush, the text is handed on in pieces of about 64 KiB as it grows, AOut serving as
// the buffer; the rest is left in AOut.
void WriteDocument(const pugi::xml_document& ADocument, TXmlLayout ALayout, bool AWithEncoding, std::string& AOut,
                   const std::function<void(std::string_view)>& AFlush = {});
void WriteDocument(const TXmlDraft& ADraft, TXmlLayout ALayout, bool AWithEncoding, std::string& AOut,
                   const std::function<void(std::string_view)>& AFlush = {});
// One element and its content, compact, without declaration.
void WriteElement(const pugi::xml_node& AElement, std::string& AOut);
// The draft's root element, compact, without declaration.
void WriteElement(const TXmlDraft& ADraft, std::string& AOut);

} // namespace quil::xml
