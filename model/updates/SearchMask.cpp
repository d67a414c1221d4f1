/*
 * Passes text and mask unchanged to the runtime library's file-mask matcher.
 */
#include "model/updates/SearchMask.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

bool MatchesSearchMask(std::string_view AText, std::string_view AMask) noexcept {
  return MatchesFileMask(AText, AMask);
}

} // namespace quil
