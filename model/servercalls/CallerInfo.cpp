#include "model/servercalls/CallerInfo.h"

#include "core/logging/ModuleName.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

bool IsQuilServerProgram(std::string_view AProgramPath) {
  std::string_view LName = AProgramPath;
  if (const auto LSlash = LName.find_last_of("/\\"); LSlash != std::string_view::npos) LName.remove_prefix(LSlash + 1);
  if (const auto LDot = LName.rfind('.'); LDot != std::string_view::npos && LDot > 0) LName = LName.substr(0, LDot);
  return SameText(LName, "QuilServer");
}

bool IsQuilServer() {
  static const bool LResult = IsQuilServerProgram(ProgramFileNameLower());
  return LResult;
}

} // namespace quil
