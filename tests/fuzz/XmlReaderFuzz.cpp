// libFuzzer target: the XML reader with any bytes. Reading either succeeds or raises one of
// our exceptions; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/WeekDays.h"
#include "core/serialization/Serializers.h"
#include "core/serialization/SmartSerializers.h"

namespace {

// As deep as the document goes, within the nesting limit that bounds the library's own reads.
void Walk(quil::TXmlSerializer& s) {
  const quil::TDocumentDepthGuard LLevel;
  std::string t;
  s.TryGetString("Caption", t);
  s.GetStringAttributeFromCurrentNode("version", "");
  quil::TWeekDays d;
  s.TryGetEnumSet("Days", d);
  quil::TStringList l;
  s.TryGetStrings("Lines", l);
  auto it = s.GetIterator("");
  while (it->MoveNext()) {
    (void)it->AsString();
    s.PrepareForIterator(*it);
    const auto LName = s.GetRootNodeName();
    if (s.BeginObjectRead(LName)) {
      try {
        std::int32_t i;
        s.TryGetInteger("Count", i);
      } catch (const quil::Exception&) {
      }
      Walk(s);
      s.EndObjectRead(LName);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view LText(reinterpret_cast<const char*>(AData), ASize);
  std::string LWritten;
  try {
    quil::TSmartXmlSerializer s;
    s.SetXml(LText);
    if (s.BeginObjectRead("Root"))
      Walk(s);
    LWritten = s.GetXml();
  } catch (const quil::Exception&) {
    // refused input is the expected outcome for most inputs
    return 0;
  }
  // what we write of a document we accepted, we accept again
  try {
    quil::TXmlSerializer LAgain;
    LAgain.SetXml(LWritten);
  } catch (const quil::Exception&) {
    __builtin_trap();
  }
  return 0;
}
