#include "model/updates/Deployment.h"

#include <string>

#include "platform/rtl/TextCompare.h"

namespace quil {

TQuilSolution SolutionFromModuleName(std::string_view AModuleName) {
  const auto& LNames = QuilEnumInfo(TQuilSolution{}).Identifiers();
  const auto LLast = static_cast<std::size_t>(TQuilSolution::asUnknown);
  for (std::size_t i = 0; i < LLast; ++i)
    if (SameText(std::string_view(LNames[i]).substr(2), AModuleName)) return static_cast<TQuilSolution>(i);
  return TQuilSolution::asUnknown;
}

} // namespace quil
