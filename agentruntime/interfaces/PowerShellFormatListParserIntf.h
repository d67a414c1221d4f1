#pragma once
// Reads the output of PowerShell's list format into result objects.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

// One result object of a PowerShell command; the core library declares it.
class IPowerShellObject;
using TPowerShellObjectList = std::vector<std::shared_ptr<IPowerShellObject>>;

class IPowerShellFormatListParser {
public:
  static constexpr std::string_view IID = "{1F851D18-92BC-4B9D-8F9D-0C9B0FE07256}";
  static constexpr std::string_view InterfaceName = "IPowerShellFormatListParser";
  virtual ~IPowerShellFormatListParser() = default;
  virtual TPowerShellObjectList Parse(const std::vector<std::string>& AData) = 0;
};
using IPowerShellFormatListParserPtr = std::shared_ptr<IPowerShellFormatListParser>;

} // namespace quil
