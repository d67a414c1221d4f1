// libFuzzer target: the simple XML reader and serializer with any bytes, as a server answer
// would bring them. Reading either succeeds or raises one of our exceptions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/data/WeekDays.h"
#include "core/simplexml/SimpleXmlSerializer.h"
#include "core/simplexml/XmlReader.h"

namespace {

void Walk(quil::TSimpleXmlSerializer& s, int ADepth) {
  if (ADepth > 8)
    return;
  std::string t;
  s.TryGetString("Action", t);
  quil::TWeekDays d;
  s.TryGetEnumSet("Days", d);
  quil::TStringList l;
  s.TryGetStrings("Lines", l);
  s.GetDateTime("Created", 0);
  auto it = s.GetIterator("");
  while (it->MoveNext()) {
    const std::string LName = it->GetCurrentName();
    if (s.BeginObjectPeek().empty()) {
      (void)it->AsInteger();
      continue;
    }
    s.PrepareForIterator(*it);
    if (s.BeginObjectRead(LName)) {
      Walk(s, ADepth + 1);
      s.EndObjectRead(LName);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  quil::TMemoryStream LStream;
  LStream.WriteBuffer(AData, static_cast<std::int64_t>(ASize));
  try {
    quil::TSimpleXmlSerializer s(std::make_shared<quil::TXmlReader>(LStream), nullptr);
    if (s.BeginObjectRead("Call"))
      Walk(s, 0);
    (void)s.GetDataAsString();
  } catch (const quil::Exception&) {
    // refused input is the expected outcome for most inputs
  }
  return 0;
}
