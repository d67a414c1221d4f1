/*
 * Writes XML text by two routes: from a pugixml tree, and from a TXmlDraft, a flat list of
 * elements gathered by AddElement, SetText and SetAttribute. Both put a declaration before a whole
 * document and pass text and attribute values through AppendEscaped. A draft element stores its
 * depth and not its parent, so Build and Write recover the nesting with a stack, which needs the
 * elements added in document order. With a flush callback the output is handed on in pieces of 64
 * KB or more, and the last piece stays in AOut for the caller to take.
 */
#include "core/serialization/XmlDocumentWriter.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace quil::xml {

namespace {
constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view CReplacement = "\xEF\xBF\xBD";

// Bytes that need a look: markup characters, control characters, and every non-ASCII byte
// (checked for valid UTF-8).
constexpr std::array<bool, 256> CSpecialBytes = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c)
    t[c] = true;
  for (int c = 0x80; c < 0x100; ++c)
    t[c] = true;
  for (unsigned char c : {'&', '<', '>', '"', '\''})
    t[c] = true;
  // Line feed and tab stay as they are in text; AppendEscaped tests for them itself when it writes
  // an attribute. A carriage return remains special, because a parser would turn a bare one into a
  // line feed.
  t['\n'] = false;
  t['\t'] = false;
  return t;
}();

// Length of the valid UTF-8 sequence at the start of s that XML 1.0 allows, or 0.
std::size_t ValidSequence(std::string_view s) noexcept {
  // Reads s[0] unchecked, so s must not be empty. For the bytes C3 A9, b0 gives n = 2 and cp = 3,
  // and the next byte makes it (3 << 6) | 0x29 = 0xE9.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n;
  std::uint32_t cp;
  if ((b0 & 0xE0) == 0xC0)
    n = 2, cp = b0 & 0x1F;
  else if ((b0 & 0xF0) == 0xE0)
    n = 3, cp = b0 & 0x0F;
  else if ((b0 & 0xF8) == 0xF0)
    n = 4, cp = b0 & 0x07;
  else
    return 0;
  // The text ends in the middle of a sequence.
  if (s.size() < n)
    return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // overlong forms, surrogates, the two non-characters XML excludes, beyond Unicode
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000))
    return 0;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF)
    return 0;
  return n;
}

constexpr bool IsXmlNameChar(char c, bool AFirst) noexcept {
  const auto u = static_cast<unsigned char>(c);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80)
    return true;
  return !AFirst && ((c >= '0' && c <= '9') || c == '-' || c == '.');
}

// Per byte: bit 0 may start a name, bit 1 may follow in one.
constexpr std::array<std::uint8_t, 256> CNameChars = [] {
  std::array<std::uint8_t, 256> table{};
  // A letter gets 3, a digit 2 (it may follow but not start), a space 0.
  for (int c = 0; c < 256; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
        (IsXmlNameChar(static_cast<char>(c), true) ? 1 : 0) | (IsXmlNameChar(static_cast<char>(c), false) ? 2 : 0));
  return table;
}();

// True for an empty text too.
bool IsWhitespaceOnly(const char* s) noexcept {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n')
      return false;
  return true;
}

bool IsText(pugi::xml_node_type t) noexcept {
  return t == pugi::node_pcdata || t == pugi::node_cdata;
}

// Writes one pugixml node with all that is under it. The output string and the flush callback are
// borrowed and must outlive the writer.
class TWriter {
public:
  TWriter(TXmlLayout ALayout, std::string& AOut, const std::function<void(std::string_view)>* AFlush = nullptr)
      : FLayout(ALayout), FReadable(ALayout == TXmlLayout::Readable), FOut(AOut), FFlush(AFlush) {}

  // Iterative, so that no document is too deep to write.
  void Write(const pugi::xml_node& ARoot) {
    if (ARoot.type() != pugi::node_element) {
      Line(0);
      Leaf(ARoot);
      EndLine();
      return;
    }
    // A frame is pushed only when Open left the element open; otherwise its end tag is already out
    // and a frame would write a second one.
    if (Open(ARoot, 0))
      FStack.push_back({ARoot, ARoot.first_child(), 0});
    while (!FStack.empty()) {
      // Checked between nodes only, so one long text can make a piece larger than the limit. The
      // string is cleared right after the call, so the callback must use or copy the view before
      // it returns.
      if (FFlush && FOut.size() >= CFlushSize) {
        (*FFlush)(FOut);
        FOut.clear();
      }
      auto& f = FStack.back();
      if (!f.Child) {
        // Copied first, because pop_back ends the life of the frame that f refers to.
        const auto node = f.Node;
        const int depth = f.Depth;
        FStack.pop_back();
        if (FLayout != TXmlLayout::Preserve)
          Line(depth);
        Close(node);
        EndLine();
        continue;
      }
      const auto c = f.Child;
      const int depth = f.Depth + 1;
      // Moved on before the push below, which may reallocate the stack and leave f dangling.
      f.Child = c.next_sibling();
      if (c.type() == pugi::node_element) {
        if (Open(c, depth))
          FStack.push_back({c, c.first_child(), depth});
      } else if (FLayout == TXmlLayout::Preserve) {
        Leaf(c);
      } else if (!(c.type() == pugi::node_pcdata && IsWhitespaceOnly(c.value()))) {
        // white space between elements is layout, which this layout makes anew
        Line(depth);
        Leaf(c);
        EndLine();
      }
    }
  }

private:
  struct TFrame {
    pugi::xml_node Node;
    pugi::xml_node Child;
    int Depth;
  };

  // Line and EndLine write nothing unless the layout is Readable, so callers may use them in the
  // other layouts too.
  void Line(int ADepth) {
    if (FReadable)
      FOut.append(static_cast<std::size_t>(ADepth), '\t');
  }
  void EndLine() {
    if (FReadable)
      FOut += CRLF;
  }
  void Close(const pugi::xml_node& ANode) {
    FOut += "</";
    FOut += ANode.name();
    FOut += '>';
  }
  // Writes the start tag, or the whole element when it is empty or holds only text; answers
  // whether its children still need writing.
  bool Open(const pugi::xml_node& ANode, int ADepth) {
    if (FLayout != TXmlLayout::Preserve || ADepth == 0)
      Line(ADepth);
    FOut += '<';
    FOut += ANode.name();
    for (auto a = ANode.first_attribute(); a; a = a.next_attribute()) {
      FOut += ' ';
      FOut += a.name();
      FOut += "=\"";
      // In an attribute, tabs and line breaks must go out as character references, since a parser
      // turns the bare characters into spaces.
      AppendEscaped(FOut, a.value(), true);
      FOut += '"';
    }
    const auto first = ANode.first_child();
    const bool ownText = HasOwnText(ANode);
    if (!first && !ownText) {
      FOut += "/>";
      EndLine();
      return false;
    }
    FOut += '>';
    // Stays true when there are no child nodes but the element has its own text. An element with
    // only text is written in one go, with no line breaks or tabs that would become part of the
    // text; in a readable layout <a>x</a> stays on one line.
    bool onlyText = true;
    for (auto c = first; onlyText && c; c = c.next_sibling())
      onlyText = IsText(c.type());
    if (onlyText) {
      if (ownText)
        AppendEscaped(FOut, ANode.value(), false);
      for (auto c = first; c; c = c.next_sibling())
        Leaf(c);
      Close(ANode);
      EndLine();
      return false;
    }
    if (FLayout != TXmlLayout::Preserve)
      EndLine();
    // the element's own text comes before its child nodes, as if it were the first of them
    if (ownText) {
      if (FLayout == TXmlLayout::Preserve) {
        AppendEscaped(FOut, ANode.value(), false);
      } else if (!IsWhitespaceOnly(ANode.value())) {
        Line(ADepth + 1);
        AppendEscaped(FOut, ANode.value(), false);
        EndLine();
      }
    }
    return true;
  }
  void Leaf(const pugi::xml_node& ANode) {
    switch (ANode.type()) {
    case pugi::node_pcdata:
      AppendEscaped(FOut, ANode.value(), false);
      break;
    case pugi::node_cdata:
      FOut += "<![CDATA[";
      FOut += ANode.value();
      FOut += "]]>";
      break;
    case pugi::node_comment: {
      // a comment may hold neither "--" nor end in "-"
      FOut += "<!--";
      // The last character of the source, not of the output: "a--b" becomes "a- -b", and "a-"
      // becomes "a- " so that the closing mark does not follow a hyphen.
      char last = 0;
      for (const char* c = ANode.value(); *c; ++c) {
        if (*c == '-' && last == '-')
          FOut += ' ';
        FOut += *c;
        last = *c;
      }
      if (last == '-')
        FOut += ' ';
      FOut += "-->";
      break;
    }
    case pugi::node_pi:
      FOut += "<?";
      FOut += ANode.name();
      // Without a value the closing mark follows the name directly.
      if (*ANode.value()) {
        FOut += ' ';
        FOut += ANode.value();
      }
      FOut += "?>";
      break;
    default:
      break;
    }
  }

  TXmlLayout FLayout;
  bool FReadable;
  std::string& FOut;
  const std::function<void(std::string_view)>* FFlush;
  std::vector<TFrame> FStack;
  static constexpr std::size_t CFlushSize = 64 * 1024;
};
} // namespace

void CheckName(std::string_view AName) {
  // valid is 1 while all bytes so far fit. The first byte is tested with bit 0 of the table, the
  // others with bit 1 shifted down, and one misfit makes it 0 for good: "a-1" passes, "1a" starts
  // at 0. An empty name is refused as well.
  unsigned valid = AName.empty() ? 0 : CNameChars[static_cast<unsigned char>(AName[0])] & 1u;
  for (std::size_t i = 1; i < AName.size(); ++i)
    valid &= CNameChars[static_cast<unsigned char>(AName[i])] >> 1;
  if (!valid)
    throw EConvertError::CreateFmt("'{}' is not a valid XML element name", AName);
}

void AppendEscaped(std::string& AOut, std::string_view AText, bool AAttribute) {
  const char* p = AText.data();
  const std::size_t n = AText.size();
  // The bytes from runStart to i are plain and not yet copied; they are appended in one piece when
  // something must be replaced or the text ends. For "a<b" that gives "a", then "&lt;", then "b".
  std::size_t runStart = 0, i = 0;
  while (i < n) {
    // the common case: a run of plain characters
    while (i < n && !CSpecialBytes[static_cast<unsigned char>(p[i])] && !(AAttribute && (p[i] == '\n' || p[i] == '\t')))
      ++i;
    if (i == n)
      break;
    const auto c = static_cast<unsigned char>(p[i]);
    const char* entity = nullptr;
    switch (c) {
    case '&':
      entity = "&amp;";
      break;
    case '<':
      entity = "&lt;";
      break;
    case '>':
      entity = "&gt;";
      break;
    case '"':
      entity = "&quot;";
      break;
    case '\'':
      entity = "&apos;";
      break;
    case '\r':
      entity = "&#13;";
      break;
    case '\n':
      entity = "&#10;";
      break;
    case '\t':
      entity = "&#9;";
      break;
    default:
      break;
    }
    std::size_t length = 1;
    if (!entity && c >= 0x80) {
      // A valid sequence stays in the pending run, so runStart does not move and the bytes are
      // copied unchanged.
      length = ValidSequence(AText.substr(i));
      if (length) {
        i += length;
        continue;
      }
      // Only the one bad byte is replaced and the scan resumes at the next: C3 followed by "("
      // gives the replacement character and then "(".
      length = 1;
    }
    AOut.append(p + runStart, i - runStart);
    // Control characters without an entity also end here as the replacement character, since XML
    // 1.0 does not allow them even as references.
    AOut += entity ? std::string_view(entity) : CReplacement;
    i += length;
    runStart = i;
  }
  AOut.append(p + runStart, n - runStart);
}

// ---------------- TXmlDraft ----------------

struct TXmlDraft::TNode {
  const char* Name;
  const char* Text;
  std::size_t TextLength;
  std::uint32_t NameLength;
  TIndex Depth;
  TIndex FirstAttribute;
  bool HasText;
};

// Attributes of all elements share one vector; Next is the index of the same element's next
// attribute, so the chain keeps the order in which they were added.
struct TXmlDraft::TAttribute {
  const char* Name;
  const char* Value;
  std::size_t ValueLength;
  std::uint32_t NameLength;
  TIndex Next;
};

namespace {
constexpr std::size_t CCharBlock = 64 * 1024;
constexpr std::size_t CMaxName = UINT32_MAX;
} // namespace

TXmlDraft::TXmlDraft() = default;
TXmlDraft::~TXmlDraft() = default;

// inline, as every caller is here: no call through the library's symbol table
inline TXmlDraft::TNode& TXmlDraft::At(TIndex AIndex) const noexcept {
  // The high bits of the index pick the block and the low bits the place in it. Blocks do not move
  // when FBlocks grows, so a node keeps its address. The index is not checked.
  return FBlocks[AIndex >> CBlockBits][AIndex & ((TIndex(1) << CBlockBits) - 1)];
}

char* TXmlDraft::Room(std::size_t ASize) {
  if (ASize > CCharBlock / 4) {
    // a long text gets a block of its own and leaves the current one to the short ones
    FChars.push_back(std::make_unique_for_overwrite<char[]>(ASize));
    return FChars.back().get();
  }
  // The rest of the old block is given up. As requests here are at most 16 KB, less than that is
  // lost each time. Earlier texts keep their addresses, because only the pointers to the blocks
  // move.
  if (ASize > FFreeSize) {
    FChars.push_back(std::make_unique_for_overwrite<char[]>(CCharBlock));
    FFree = FChars.back().get();
    FFreeSize = CCharBlock;
  }
  char* room = FFree;
  FFree += ASize;
  FFreeSize -= ASize;
  return room;
}

const char* TXmlDraft::Keep(std::string_view AText) {
  // The extra byte is for the NUL that Build needs, as it passes these texts to pugixml as C
  // strings.
  char* target = Room(AText.size() + 1);
  std::memcpy(target, AText.data(), AText.size());
  target[AText.size()] = '\0';
  return target;
}

const char* TXmlDraft::KeepName(std::string_view AName) {
  // CheckName throws here, which keeps an empty name away from the hash below, where n - 1 would
  // wrap around.
  if (AName.empty())
    CheckName(AName);
  if (!FKnownNames)
    FKnownNames = std::make_unique<TKnownName[]>(CKnownNames);
  // sibling names mostly share their first letters: the length and the letters after them tell them apart
  const auto At = [AName](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(AName[i])); };
  const std::size_t n = AName.size();
  // For a name of 8 letters this reads the letters at 7, 4 and 5; for a single letter all three
  // are at 0.
  const std::uint32_t h = (static_cast<std::uint32_t>(n) * 0x9E3779B1u) ^ (At(n - 1) * 0x85EBCA77u) ^
                          (At(n / 2) * 0xC2B2AE3Du) ^ (At(n - 1 - n / 4) * 0x27D4EB2Fu);
  // The mask works only if CKnownNames is a power of two. Two names may share a slot: the later
  // one takes it over, and the earlier is merely stored again if it returns.
  auto& known = FKnownNames[(h ^ (h >> 15)) & (CKnownNames - 1)];
  // An unused slot has length 0 and matches no name. A hit needs no CheckName, as only checked
  // names are entered.
  if (known.Length == n && std::memcmp(known.Name, AName.data(), n) == 0)
    return known.Name;
  CheckName(AName);
  // "<name", NUL, "</name>": the name between the two tags Write takes from beside it
  char* kept = Room(2 * n + 5);
  kept[0] = '<';
  std::memcpy(kept + 1, AName.data(), n);
  kept[n + 1] = '\0';
  kept[n + 2] = '<';
  kept[n + 3] = '/';
  std::memcpy(kept + n + 4, AName.data(), n);
  kept[2 * n + 4] = '>';
  known = {kept + 1, n};
  return known.Name;
}

TXmlDraft::TIndex TXmlDraft::AddElement(TIndex AParent, std::string_view AName) {
  // CNone stands for "no index", so no element may be given that number.
  if (FCount == CNone || AName.size() > CMaxName)
    throw EListError("The document is too large");
  const char* name = KeepName(AName);
  // After Truncate the blocks are still there, so a new one is added only when the count runs past
  // them all.
  if ((FCount >> CBlockBits) == FBlocks.size())
    FBlocks.push_back(std::make_unique_for_overwrite<TNode[]>(std::size_t(1) << CBlockBits));
  const TIndex depth = AParent == CNone ? 0 : At(AParent).Depth + 1;
  At(FCount) = {name, "", 0, static_cast<std::uint32_t>(AName.size()), depth, CNone, false};
  // The name counts twice, for the start tag and the end tag.
  FContentSize += 2 * AName.size();
  return FCount++;
}

void TXmlDraft::SetText(TIndex AElement, std::string_view AText) {
  // what follows a NUL is not part of the text the model would hold
  AText = AText.substr(0, AText.find('\0'));
  auto& node = At(AElement);
  node.Text = Keep(AText);
  // Takes out the length of a text set before: "abc" replaced by "x" changes the size by -3 + 1.
  // Lengths are counted before escaping.
  FContentSize = FContentSize - node.TextLength + AText.size();
  node.TextLength = AText.size();
  node.HasText = true;
}

void TXmlDraft::SetAttribute(TIndex AElement, std::string_view AName, std::string_view AValue) {
  AValue = AValue.substr(0, AValue.find('\0'));
  TIndex last = CNone;
  for (TIndex i = At(AElement).FirstAttribute; i != CNone; i = FAttributes[i].Next) {
    auto& a = FAttributes[i];
    // A name that is already there gets the new value and keeps its place in the order.
    if (std::string_view(a.Name, a.NameLength) == AName) {
      a.Value = Keep(AValue);
      FContentSize = FContentSize - a.ValueLength + AValue.size();
      a.ValueLength = AValue.size();
      return;
    }
    last = i;
  }
  if (FAttributes.size() >= CNone || AName.size() > CMaxName)
    throw EListError("The document is too large");
  const auto newJob = static_cast<TIndex>(FAttributes.size());
  FAttributes.push_back({Keep(AName), Keep(AValue), AValue.size(), static_cast<std::uint32_t>(AName.size()), CNone});
  // The 4 are the space, the equals sign and the two quotes.
  FContentSize += AName.size() + AValue.size() + 4;
  if (last == CNone)
    At(AElement).FirstAttribute = newJob;
  else
    FAttributes[last].Next = newJob;
}

TXmlDraft::TExtent TXmlDraft::Extent() const noexcept {
  return {FCount, FAttributes.size(), FContentSize};
}

// Drops the elements and attributes added since AExtent was taken. AOpen names the elements from
// before that point which may have gained attributes since; their chains must be cut before the
// vector shrinks, or they would lead past its end.
void TXmlDraft::Truncate(const TExtent& AExtent, std::span<const TIndex> AOpen) {
  // The draft is already shorter than the extent, so there is nothing to take back.
  if (AExtent.Count > FCount || AExtent.Attributes > FAttributes.size())
    return;
  const auto newJob = [&AExtent](TIndex AAttribute) { return AAttribute != CNone && AAttribute >= AExtent.Attributes; };
  for (const TIndex open : AOpen) {
    if (open == CNone || open >= AExtent.Count)
      continue;
    TNode& node = At(open);
    if (newJob(node.FirstAttribute)) {
      node.FirstAttribute = CNone;
      continue;
    }
    // New attributes are only ever added at the end of a chain, so cutting at the first new one is
    // enough. With 5 attributes in the extent, the chain 2, 4, 6 is cut after 4.
    for (TIndex a = node.FirstAttribute; a != CNone; a = FAttributes[a].Next)
      if (newJob(FAttributes[a].Next)) {
        FAttributes[a].Next = CNone;
        break;
      }
  }
  // the texts kept for them stay in their blocks until the draft goes
  FAttributes.resize(AExtent.Attributes);
  FCount = AExtent.Count;
  FContentSize = AExtent.ContentSize;
}

void TXmlDraft::Build(pugi::xml_node ADocument, std::vector<pugi::xml_node>& ANodes) const {
  // ANodes[i] becomes the tree node of draft element i.
  ANodes.assign(FCount, pugi::xml_node());
  std::vector<pugi::xml_node> open;
  for (TIndex i = 0; i < FCount; ++i) {
    const auto& n = At(i);
    // Cuts the stack back to the ancestors of this element. For the depths 0, 1, 2, 1 the fourth
    // element shrinks it from 3 to 1, so its parent is the first.
    open.resize(n.Depth);
    auto e = (open.empty() ? ADocument : open.back()).append_child(n.Name);
    for (TIndex a = n.FirstAttribute; a != CNone; a = FAttributes[a].Next)
      e.append_attribute(FAttributes[a].Name).set_value(FAttributes[a].Value);
    if (n.HasText)
      e.append_child(pugi::node_pcdata).set_value(n.Text, n.TextLength);
    open.push_back(e);
    ANodes[i] = e;
  }
}

void TXmlDraft::Write(TXmlLayout ALayout, std::string& AOut,
                      const std::function<void(std::string_view)>* AFlush) const {
  constexpr std::size_t CFlushSize = 64 * 1024;
  const bool readable = ALayout == TXmlLayout::Readable;
  // "<name" and "</name>" stand beside each element's name (KeepName)
  const auto startTag = [](const TNode& n) { return std::string_view(n.Name - 1, n.NameLength + 1); };
  const auto endTag = [](const TNode& n) { return std::string_view(n.Name + n.NameLength + 1, n.NameLength + 3); };
  const auto close = [&](const TNode& n) {
    if (readable)
      AOut.append(n.Depth, '\t');
    AOut += endTag(n);
    if (readable)
      AOut += CRLF;
  };
  // room for the whole text at once, unless it is handed on in pieces: the marks of an element
  // take five bytes, its line in the readable layout about as many again
  if (!AFlush)
    AOut.reserve(AOut.size() + FContentSize + std::size_t(FCount) * (readable ? 12 : 5));
  // the elements whose end tags are still to come
  std::vector<TIndex> open;
  for (TIndex i = 0; i < FCount; ++i) {
    if (AFlush && AOut.size() >= CFlushSize) {
      (*AFlush)(AOut);
      AOut.clear();
    }
    const auto& n = At(i);
    // Elements at this depth or deeper end before the new one starts. With the depths 0, 1, 2, 1
    // the fourth element closes the second and leaves the first open.
    while (!open.empty() && At(open.back()).Depth >= n.Depth) {
      close(At(open.back()));
      open.pop_back();
    }
    if (readable)
      AOut.append(n.Depth, '\t');
    AOut += startTag(n);
    for (TIndex a = n.FirstAttribute; a != CNone; a = FAttributes[a].Next) {
      AOut += ' ';
      AOut.append(FAttributes[a].Name, FAttributes[a].NameLength);
      AOut += "=\"";
      AppendEscaped(AOut, std::string_view(FAttributes[a].Value, FAttributes[a].ValueLength), true);
      AOut += '"';
    }
    if (n.HasText) {
      AOut += '>';
      AppendEscaped(AOut, std::string_view(n.Text, n.TextLength), false);
      // The element is closed on the spot and does not go on the stack, so this branch expects no
      // child elements under it.
      AOut += endTag(n);
    } else if (i + 1 < FCount && At(i + 1).Depth > n.Depth) {
      AOut += '>';
      open.push_back(i);
    } else {
      AOut += "/>";
    }
    if (readable)
      AOut += CRLF;
  }
  // What is still open at the end is closed from the inside out.
  while (!open.empty()) {
    close(At(open.back()));
    open.pop_back();
  }
}

// ---------------- writing ----------------

namespace {
void AppendDeclaration(std::string& AOut, bool AWithEncoding) {
  AOut += AWithEncoding ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>" : "<?xml version=\"1.0\"?>";
  // The line break follows the declaration in every layout, the compact one included.
  AOut += CRLF;
}
} // namespace

void WriteDocument(const TXmlDraft& ADraft, TXmlLayout ALayout, bool AWithEncoding, std::string& AOut,
                   const std::function<void(std::string_view)>& AFlush) {
  AppendDeclaration(AOut, AWithEncoding);
  // An empty callback is passed on as null, so that Write keeps the whole text in AOut instead of
  // calling it.
  ADraft.Write(ALayout, AOut, AFlush ? &AFlush : nullptr);
}

void WriteElement(const TXmlDraft& ADraft, std::string& AOut) {
  ADraft.Write(TXmlLayout::Compact, AOut, nullptr);
}

void WriteDocument(const pugi::xml_document& ADocument, TXmlLayout ALayout, bool AWithEncoding, std::string& AOut,
                   const std::function<void(std::string_view)>& AFlush) {
  AppendDeclaration(AOut, AWithEncoding);
  TWriter writer(ALayout, AOut, AFlush ? &AFlush : nullptr);
  for (auto n = ADocument.first_child(); n; n = n.next_sibling()) {
    const auto t = n.type();
    // The declaration has just been written anew, so the tree's own would be a second one. The
    // document type and text outside the root element are left out; comments and processing
    // instructions at the top level are kept.
    if (t == pugi::node_declaration || t == pugi::node_doctype || t == pugi::node_pcdata)
      continue;
    writer.Write(n);
  }
}

void WriteElement(const pugi::xml_node& AElement, std::string& AOut) {
  // Without a flush callback or a declaration: the element is appended to whatever AOut already
  // holds.
  TWriter(TXmlLayout::Compact, AOut).Write(AElement);
}

} // namespace quil::xml
