/*
 * Tells by the program's file name whether the code runs in the server, and keeps the first answer
 * for the life of the process.
 */
#include "model/servercalls/CallerInfo.h"

#include "core/logging/ModuleName.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

bool IsQuilServerProgram(std::string_view AProgramPath) {
  std::string_view name = AProgramPath;
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  // A leading dot starts no extension: ".profile" stays whole, while "QuilServer.exe" becomes
  // "QuilServer".
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
    name = name.substr(0, dot);
  return SameText(name, "QuilServer");
}

bool IsQuilServer() {
  static const bool result = IsQuilServerProgram(ProgramFileNameLower());
  return result;
}

} // namespace quil
