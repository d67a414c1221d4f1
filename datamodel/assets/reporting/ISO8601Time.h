#pragma once
// Date-times as ISO-8601 texts with the local time zone's offset.
//
// Writing: a value without time of day gives the date ("2024-07-01"); otherwise the local
// date and time to the millisecond with the offset in force at that date, "Z" when it is 0
// ("2024-07-01T10:30:00.000+02:00"). Reading accepts exactly
//   YYYY-MM-DD[Thh:mm[:ss[.f...]][Z|+hh:mm|-hh:mm]]
// and answers local time: a text with a zone is converted from it, a text without one (a
// date alone included) is local already. Anything else is refused.

#include <string>
#include <string_view>

#include "platform/rtl/DateUtils.h"

namespace quil {

// EConvertError for a value that is no date.
std::string DateTimeToXMLTime(TDateTime AValue);
// EConvertError for a text that is no ISO-8601 date-time of the form above.
TDateTime XMLTimeToDateTime(std::string_view AText);
// False for an empty or blank text and for any error; AValue is set only on success.
bool TryXMLTimeToDateTime(std::string_view AText, TDateTime& AValue) noexcept;
bool TryDateTimeToXMLTime(TDateTime AValue, std::string& AText) noexcept;

} // namespace quil
