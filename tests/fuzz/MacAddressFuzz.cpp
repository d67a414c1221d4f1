// Outside MAC address texts: nothing may crash, and every address that parses must read back
// from each of its own layouts.
#include "datamodel/macaddress/MacAddress.cpp"

#include <cstdlib>

using namespace quil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  TMacAddress address;
  if (!TMacAddress::TryParse(input, address)) {
    if (TryStrToMacAddress(input, address))
      std::abort();
    return 0;
  }
  for (TAddressFormat format :
       {TAddressFormat::afHyphens, TAddressFormat::afColons, TAddressFormat::afDots, TAddressFormat::afPlain})
    if (TMacAddress::Parse(address.ToString(format)) != address)
      std::abort();
  if (StrToMacAddressDef(input, TMacAddress::Broadcast()) != address)
    std::abort();
  return 0;
}
