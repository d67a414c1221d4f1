// Directory filters typed by users: the check never fails on any text, and a filter it lets
// through always ends up inside the account-type restriction as one well-formed filter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datamodel/assets/licencemetrics/LdapFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string LText(reinterpret_cast<const char*>(AData), ASize);
  (void)quil::IsWellFormedLdapFilter(LText);
  std::string LResult;
  try {
    LResult = quil::RestrictedLdapFilter("(&(sAMAccountType=805306368)", LText);
  } catch (const quil::ELdapFilterError&) {
    return 0;
  }
  const std::string LPrefix = "(&(sAMAccountType=805306368)";
  if (LResult.compare(0, LPrefix.size(), LPrefix) != 0 || !quil::IsWellFormedLdapFilter(LResult))
    std::abort();
  return 0;
}
