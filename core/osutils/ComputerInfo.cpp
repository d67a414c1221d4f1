/*
 * Looks up the account named after this computer; a miss or an exception gives empty text.
 */
#include "core/osutils/ComputerInfo.h"

#include "platform/windows/Security.h"

namespace quil {

std::string GetComputerSID() {
  try {
    return platform::LookupAccountName(platform::ComputerName()).value_or(std::string());
  } catch (...) {
    return {};
  }
}

} // namespace quil
