#pragma once
// The WMI scripting date-time object: a time stamp in the WMI text form
// "yyyymmddHHMMSS.mmmmmmsUUU" (s the sign and UUU the minutes of the offset from UTC).

#include "platform/rtl/DateUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

class TSWbemDateTime {
public:
  // Raises EConvertError for a text of another form or a date or time that does not exist.
  void SetValue(std::string_view AValue);
  std::string GetValue() const;

  // The time stamp as local time (AIsLocal) or as UTC; to the millisecond.
  TDateTime GetVarDate(bool AIsLocal = true) const;
  // Takes a local date-time (AIsLocal) with the local offset of that moment, or a UTC one.
  void SetVarDate(TDateTime AValue, bool AIsLocal = true);

private:
  // The time of the text's own clock, to the microsecond, and its offset from UTC.
  std::int64_t FMicroseconds = 0; // since 1899-12-30 00:00
  int FUtcOffsetMinutes = 0;
};

} // namespace quil
