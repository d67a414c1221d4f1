#include "core/simplexml/XmlReader.h"

#include "core/simplexml/XmlConsts.h"
#include "platform/rtl/TextEncoding.h"

namespace quil {

namespace {

bool IsBlank(char c) noexcept { return c == 8 || c == 9 || c == 10 || c == 13 || c == 32; }

std::string ReplaceEntities(std::string_view AText) {
  std::string LResult;
  LResult.reserve(AText.size());
  std::size_t i = 0;
  while (i < AText.size()) {
    if (AText[i] == '&') {
      bool LReplaced = false;
      for (const auto& e : XmlEntities) {
        if (AText.substr(i, e.Entity.size()) == e.Entity) {
          LResult += e.Character;
          i += e.Entity.size();
          LReplaced = true;
          break;
        }
      }
      if (LReplaced) continue;
    }
    LResult += AText[i++];
  }
  return LResult;
}

// Text from outside may hold any bytes; what is no UTF-8 becomes U+FFFD.
std::string AsUtf8(std::string_view AText) { return IsValidUtf8(AText) ? std::string(AText) : SanitizeUtf8(AText); }

} // namespace

TXmlReader::TXmlReader(const std::string& AFileName) : FOwnedStream(std::make_unique<TMemoryStream>()) {
  TFileStream LFile(AFileName, fmOpenRead | fmShareDenyWrite);
  FOwnedStream->LoadFromStream(LFile);
  FStream = FOwnedStream.get();
  Reset();
}

TXmlReader::TXmlReader(TStream& AStream) {
  if (auto* LMemory = dynamic_cast<TMemoryStream*>(&AStream)) {
    FStream = LMemory;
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
  const std::string_view LData = Data();
  if (LData.starts_with("\xEF\xBB\xBF"))
    FPointer = 3;
  else if (LData.starts_with("\xFF\xFE") || LData.starts_with("\xFE\xFF"))
    FPointer = 2;
}

TReadTagResult TXmlReader::ReadTag(std::string& AResult) {
  const std::string_view LData = Data();
  std::size_t p = FPointer;
  while (p < LData.size() && IsBlank(LData[p])) ++p;
  if (p >= LData.size() || LData[p] != '<') {
    FPointer = p;
    throw EXmlReaderException("Position not at opening tag");
  }
  ++p;
  const bool LClosing = p < LData.size() && LData[p] == '/';
  if (LClosing) ++p;
  const std::size_t LEnd = LData.find('>', p);
  if (LEnd == std::string_view::npos) {
    FPointer = LData.size();
    throw EXmlReaderException("Tag without end");
  }
  const std::string_view LText = LData.substr(p, LEnd - p);
  // The declaration may open the document; nothing else of the kind is part of the form.
  if (!LClosing && !LText.empty() && (LText.front() == '!' || LText.front() == '?')) {
    if (LText.front() == '!' || FPastDeclaration || !LText.starts_with("?xml"))
      throw EXmlReaderException("Markup declarations and instructions are not supported");
  }
  FPastDeclaration = true;
  AResult = AsUtf8(LText);
  FPointer = LEnd + 1;
  if (LClosing) return TReadTagResult::rtReadClosingTag;
  if (FPointer < LData.size() && !AResult.ends_with('/')) return TReadTagResult::rtSuccess;
  return TReadTagResult::rtFailed;
}

TReadTagResult TXmlReader::PeekTag(std::string& AResult) {
  const std::size_t LPointer = FPointer;
  const bool LPastDeclaration = FPastDeclaration;
  try {
    const auto LResult = ReadTag(AResult);
    FPointer = LPointer;
    FPastDeclaration = LPastDeclaration;
    return LResult;
  } catch (...) {
    FPointer = LPointer;
    FPastDeclaration = LPastDeclaration;
    throw;
  }
}

bool TXmlReader::ReadValue(std::string& AResult) {
  const std::string_view LData = Data();
  const std::size_t LStart = std::min(FPointer, LData.size());
  std::size_t LEnd = LData.find('<', LStart);
  if (LEnd == std::string_view::npos) LEnd = LData.size();
  AResult = AsUtf8(ReplaceEntities(LData.substr(LStart, LEnd - LStart)));
  FPointer = LEnd;
  return FPointer < LData.size();
}

std::string TXmlReader::GetDataAsString() { return AsUtf8(Data()); }

} // namespace quil
