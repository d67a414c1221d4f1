// Directory filters typed by users: the check never fails on any text, and a filter it lets
// through always ends up inside the account-type restriction as one well-formed filter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datamodel/assets/licencemetrics/LicenceMetrics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string LText(reinterpret_cast<const char*>(AData), ASize);
  (void)quil::IsWellFormedLdapFilter(LText);
  static quil::TUserLdapQueryMetricConsumerSpecificationLink LUser;
  std::string LResult;
  try {
    LResult = LUser.TransformLdapFilter(LText);
  } catch (const quil::ELdapFilterError&) {
    return 0;
  }
  const std::string LPrefix = "(&(sAMAccountType=805306368)";
  if (LResult.compare(0, LPrefix.size(), LPrefix) != 0 || !quil::IsWellFormedLdapFilter(LResult)) std::abort();
  return 0;
}
