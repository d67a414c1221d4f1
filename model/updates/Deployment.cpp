/*
 * Matches a module name against the identifiers of TQuilSolution; asUnknown must stay last, since
 * the search stops before it.
 */
#include "model/updates/Deployment.h"

#include <string>

#include "platform/rtl/TextCompare.h"

namespace quil {

TQuilSolution SolutionFromModuleName(std::string_view AModuleName) {
  const auto& names = QuilEnumInfo(TQuilSolution{}).Identifiers();
  const auto last = static_cast<std::size_t>(TQuilSolution::asUnknown);
  // "helpdesk" matches asHelpdesk at i = 1.
  for (std::size_t i = 0; i < last; ++i)
    if (SameText(std::string_view(names[i]).substr(2), AModuleName))
      return static_cast<TQuilSolution>(i);
  return TQuilSolution::asUnknown;
}

} // namespace quil
