/*
 * Represents week days as a byte-sized enumeration with a set type, and turns a day into its short
 * or long English name by using its ordinal as a table index.
 */
#pragma once
// Week days, their set and their names.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

// The order matters: both name tables are indexed by it, from wdUndefined at 0 to wdSunday at 7.
QUIL_ENUM(TWeekDay, std::uint8_t, wdUndefined, wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday, wdSaturday,
          wdSunday);
using TWeekDays = EnumSet<TWeekDay>;

// The text for a day that is not set.
inline constexpr std::string_view RUndefined = "undefined";

// Indexed by TWeekDay.
inline constexpr std::array<std::string_view, 8> CShortWeekDayNames = {"",    "Mon", "Tue", "Wed",
                                                                       "Thu", "Fri", "Sat", "Sun"};
inline constexpr std::array<std::string_view, 8> CLongWeekDayNames = {RUndefined, "Monday", "Tuesday",  "Wednesday",
                                                                      "Thursday", "Friday", "Saturday", "Sunday"};

// wdUndefined gives an empty text here but RUndefined in LongWeekDayName; neither checks the
// index.
inline std::string_view ShortWeekDayName(TWeekDay ADay) {
  return CShortWeekDayNames[static_cast<std::size_t>(ADay)];
}
inline std::string_view LongWeekDayName(TWeekDay ADay) {
  return CLongWeekDayNames[static_cast<std::size_t>(ADay)];
}

} // namespace quil
