#include "core/data/UlvexCoreUtils.h"

#include <regex>
#include <string>

namespace quil {

bool IsEmptyStr(std::string_view AText) noexcept {
  for (char c : AText)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

bool IsValidEmail(std::string_view AText) {
  if (IsEmptyStr(AText)) return true;
  static const std::regex pattern(
      R"(^([a-zA-Z0-9_\-\.]+)@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.)|(([a-zA-Z0-9\-]+\.)+))([a-zA-Z]{2,5}|[0-9]{1,3})(\]?)$)",
      std::regex::ECMAScript | std::regex::optimize);
  return std::regex_match(std::string(AText), pattern);
}

} // namespace quil
