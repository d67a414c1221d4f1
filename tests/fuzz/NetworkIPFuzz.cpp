// Outside address texts through the address types and the address-text helpers: nothing may
// crash, and every address that parses must read back from its own text.
#include "core/conversion/ConvertFunctions.h"
#include "model/net/NetworkIP.h"
#include "model/net/NetworkIPUtils.h"

#include <cstdlib>

using namespace quil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);

  TIPv4 v4;
  if (TIPv4::TryParse(input, v4) && TIPv4::Parse(v4.ToString()) != v4)
    std::abort();
  TIPv6 v6;
  if (TIPv6::TryParse(input, v6)) {
    if (TIPv6::Parse(v6.ToString()) != v6 || TIPv6::Parse(ExpandIPv6Address(input)) != v6)
      std::abort();
  }
  TIPv4Net net4;
  if (TIPv4Net::TryParse(input, net4) && TIPv4Net::Parse(net4.ToString()) != net4)
    std::abort();
  TIPv6Net net6;
  if (TIPv6Net::TryParse(input, net6) && TIPv6Net::Parse(net6.ToString()) != net6)
    std::abort();

  std::string digits;
  if (TryConvertDottedDecimalIP(input, digits) && digits.size() != 12)
    std::abort();
  (void)ConvertZeroFilledIP(input);
  (void)TranslateIP(input);
  (void)IsIPAddressLinkLocalIPv6(input);
  const std::size_t half = input.size() / 2;
  (void)CalculateIPv4NetAddress(input.substr(0, half), input.substr(half));
  return 0;
}
