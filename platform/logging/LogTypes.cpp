/*
 * Translates log levels to their names and back through one shared table, so a text that
 * LogLevelName wrote reads back as the same level.
 */
#include "platform/logging/LogTypes.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
// Indexed by the value of TLogLevel; the order must match the enum.
constexpr std::string_view kLevelNames[] = {"debug", "verbose", "message", "warning", "error", "fatal", "control"};
}

std::string_view LogLevelName(TLogLevel ALevel) noexcept {
  auto index = static_cast<size_t>(ALevel);
  return index < std::size(kLevelNames) ? kLevelNames[index] : std::string_view("?");
}

bool TryParseLogLevel(std::string_view AText, TLogLevel& ALevel) noexcept {
  for (size_t i = 0; i < std::size(kLevelNames); ++i) {
    if (SameText(AText, kLevelNames[i]) || (AText.size() == 1 && AText[0] == char('0' + i))) {
      ALevel = static_cast<TLogLevel>(i);
      return true;
    }
  }
  return false;
}

} // namespace quil
