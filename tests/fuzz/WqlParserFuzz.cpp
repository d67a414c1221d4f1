// The management query language: any text parses or is refused with EWqlError, and a parsed
// condition can be evaluated against a row.

#include "platform/windows/Wmi.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  try {
    const auto query = quil::platform::ParseWql(text);
    quil::platform::TWmiObject row;
    row.Properties = {{"Name", std::string("alice")}, {"Count", std::int64_t(3)}, {"Empty", std::monostate{}}};
    if (query.Where)
      quil::platform::WqlMatches(*query.Where, row);
    for (const auto& name : query.Properties)
      row.Find(name);
  } catch (const quil::platform::EWqlError&) {
  }
  if (ASize > 1) {
    const std::size_t half = ASize / 2;
    quil::platform::WqlLike(text.substr(0, half), text.substr(half));
  }
  return 0;
}
