// The ISO-8601 reader over arbitrary texts: it either refuses a text or gives a date-time that
// writes back and reads again to the same value. Its source belongs to the data-model library
// and is built in here, so that the target links the core library alone.

#include "datamodel/assets/reporting/ISO8601Time.cpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize > 4096)
    return 0;
  const std::string_view LText(reinterpret_cast<const char*>(AData), ASize);
  quil::TDateTime LValue;
  if (!quil::TryXMLTimeToDateTime(LText, LValue))
    return 0;
  if (!std::isfinite(LValue))
    std::abort();
  std::string LWritten;
  if (!quil::TryDateTimeToXMLTime(LValue, LWritten))
    return 0; // beyond year 9999 after the zone shift
  quil::TDateTime LAgain;
  if (!quil::TryXMLTimeToDateTime(LWritten, LAgain))
    std::abort();
  // equal to the millisecond, except where a local time does not exist or exists twice
  if (std::fabs(LAgain - LValue) * quil::MSecsPerDay > 1 && std::fabs(LAgain - LValue) * quil::MinsPerDay > 61)
    std::abort();
  return 0;
}
