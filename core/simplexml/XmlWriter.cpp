/*
 * Turns tags and values into text and writes it to the caller's stream. Values have their special
 * characters escaped, while tag names go out unchanged, so a caller must pass names that need no
 * escaping.
 */
#include "core/simplexml/XmlWriter.h"

#include "core/simplexml/XmlConsts.h"

namespace quil {

void TXmlWriter::WriteString(std::string_view AValue) {
  if (!AValue.empty())
    FStream->WriteBuffer(AValue);
}

void TXmlWriter::WriteTag(std::string_view ATag, bool AIsClosingTag) {
  std::string tag;
  tag.reserve(ATag.size() + 3);
  tag += AIsClosingTag ? "</" : "<";
  tag += ATag;
  tag += '>';
  WriteString(tag);
}

void TXmlWriter::WriteValue(std::string_view AValue) {
  std::string text;
  text.reserve(AValue.size());
  for (char c : AValue) {
    bool escaped = false;
    for (const auto& e : XmlEntities) {
      if (e.Character == c) {
        text += e.Entity;
        escaped = true;
        break;
      }
    }
    if (!escaped)
      text += c;
  }
  WriteString(text);
}

std::string TXmlWriter::GetDataAsString() {
  // Reading moves the position that writing shares, so it is put back for the next write.
  const std::int64_t position = FStream->GetPosition();
  std::string text(static_cast<std::size_t>(FStream->GetSize()), '\0');
  FStream->SetPosition(0);
  FStream->ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  FStream->SetPosition(position);
  return text;
}

} // namespace quil
