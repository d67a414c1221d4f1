/*
 * Cuts tags and values out of a byte buffer that FPointer walks forward. ReadTag skips blanks and
 * takes one tag, and ReadValue takes the text before the next one, so a caller uses them in
 * document order; PeekTag is a ReadTag whose moves are undone. Reset puts the pointer behind a
 * byte order mark and allows a declaration again.
 */
#include "core/simplexml/XmlReader.h"

#include "core/simplexml/XmlConsts.h"
#include "platform/rtl/TextEncoding.h"

namespace quil {

namespace {

bool IsBlank(char c) noexcept {
  return c == 8 || c == 9 || c == 10 || c == 13 || c == 32;
}

// One pass, so replaced text is not scanned again: "&amp;lt;" becomes "&lt;" and not "<".
std::string ReplaceEntities(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  std::size_t i = 0;
  while (i < AText.size()) {
    if (AText[i] == '&') {
      bool replaced = false;
      for (const auto& e : XmlEntities) {
        if (AText.substr(i, e.Entity.size()) == e.Entity) {
          result += e.Character;
          i += e.Entity.size();
          replaced = true;
          break;
        }
      }
      if (replaced)
        continue;
    }
    result += AText[i++];
  }
  return result;
}

// Text from outside may hold any bytes; what is no UTF-8 becomes U+FFFD.
std::string AsUtf8(std::string_view AText) {
  return IsValidUtf8(AText) ? std::string(AText) : SanitizeUtf8(AText);
}

} // namespace

TXmlReader::TXmlReader(const std::string& AFileName) : FOwnedStream(std::make_unique<TMemoryStream>()) {
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  FOwnedStream->LoadFromStream(file);
  FStream = FOwnedStream.get();
  Reset();
}

TXmlReader::TXmlReader(TStream& AStream) {
  if (auto* memory = dynamic_cast<TMemoryStream*>(&AStream)) {
    FStream = memory;
  } else {
    FOwnedStream = std::make_unique<TMemoryStream>();
    FOwnedStream->LoadFromStream(AStream);
    FStream = FOwnedStream.get();
  }
  Reset();
}

void TXmlReader::Reset() {
  FPointer = 0;
  FPastDeclaration = false;
  const std::string_view data = Data();
  if (data.starts_with("\xEF\xBB\xBF"))
    FPointer = 3;
  else if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF"))
    FPointer = 2;
}

TReadTagResult TXmlReader::ReadTag(std::string& AResult) {
  const std::string_view data = Data();
  std::size_t p = FPointer;
  while (p < data.size() && IsBlank(data[p]))
    ++p;
  if (p >= data.size() || data[p] != '<') {
    FPointer = p;
    throw EXmlReaderException("Position not at opening tag");
  }
  ++p;
  const bool closing = p < data.size() && data[p] == '/';
  if (closing)
    ++p;
  // The first '>' ends the tag, wherever it stands; anything after the name stays in the returned
  // text.
  const std::size_t end = data.find('>', p);
  if (end == std::string_view::npos) {
    FPointer = data.size();
    throw EXmlReaderException("Tag without end");
  }
  const std::string_view text = data.substr(p, end - p);
  // The declaration may open the document; nothing else of the kind is part of the form.
  if (!closing && !text.empty() && (text.front() == '!' || text.front() == '?')) {
    // Only a tag that starts with "?xml" and comes before every other tag passes.
    if (text.front() == '!' || FPastDeclaration || !text.starts_with("?xml"))
      throw EXmlReaderException("Markup declarations and instructions are not supported");
  }
  FPastDeclaration = true;
  AResult = AsUtf8(text);
  FPointer = end + 1;
  if (closing)
    return TReadTagResult::rtReadClosingTag;
  // The slash stays in the result, so a self-closing element named a comes back as "a/".
  if (FPointer < data.size() && !AResult.ends_with('/'))
    return TReadTagResult::rtSuccess;
  return TReadTagResult::rtFailed;
}

TReadTagResult TXmlReader::PeekTag(std::string& AResult) {
  const std::size_t pointer = FPointer;
  const bool pastDeclaration = FPastDeclaration;
  // ReadTag can move FPointer before it throws, so the catch restores the state too.
  // FPastDeclaration must go back as well, or a declaration would be refused when it is read after
  // a peek.
  try {
    const auto result = ReadTag(AResult);
    FPointer = pointer;
    FPastDeclaration = pastDeclaration;
    return result;
  } catch (...) {
    FPointer = pointer;
    FPastDeclaration = pastDeclaration;
    throw;
  }
}

bool TXmlReader::ReadValue(std::string& AResult) {
  const std::string_view data = Data();
  // The clamp keeps substr in range if the caller's stream has become shorter since the last read.
  const std::size_t start = std::min(FPointer, data.size());
  std::size_t end = data.find('<', start);
  if (end == std::string_view::npos)
    end = data.size();
  AResult = AsUtf8(ReplaceEntities(data.substr(start, end - start)));
  FPointer = end;
  return FPointer < data.size();
}

std::string TXmlReader::GetDataAsString() {
  return AsUtf8(Data());
}

} // namespace quil
