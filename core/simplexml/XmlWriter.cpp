#include "core/simplexml/XmlWriter.h"

#include "core/simplexml/XmlConsts.h"

namespace quil {

void TXmlWriter::WriteString(std::string_view AValue) {
  if (!AValue.empty()) FStream->WriteBuffer(AValue);
}

void TXmlWriter::WriteTag(std::string_view ATag, bool AIsClosingTag) {
  std::string LTag;
  LTag.reserve(ATag.size() + 3);
  LTag += AIsClosingTag ? "</" : "<";
  LTag += ATag;
  LTag += '>';
  WriteString(LTag);
}

void TXmlWriter::WriteValue(std::string_view AValue) {
  std::string LText;
  LText.reserve(AValue.size());
  for (char c : AValue) {
    bool LEscaped = false;
    for (const auto& e : XmlEntities) {
      if (e.Character == c) {
        LText += e.Entity;
        LEscaped = true;
        break;
      }
    }
    if (!LEscaped) LText += c;
  }
  WriteString(LText);
}

std::string TXmlWriter::GetDataAsString() {
  const std::int64_t LPosition = FStream->GetPosition();
  std::string LText(static_cast<std::size_t>(FStream->GetSize()), '\0');
  FStream->SetPosition(0);
  FStream->ReadBuffer(LText.data(), static_cast<std::int64_t>(LText.size()));
  FStream->SetPosition(LPosition);
  return LText;
}

} // namespace quil
