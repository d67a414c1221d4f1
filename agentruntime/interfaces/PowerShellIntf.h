#pragma once
// Running PowerShell commands and scripts on the agent's computer; the agent service implements
// it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

// The lines a command wrote, in order.
using TPowerShellOutput = std::vector<std::string>;

class IPowerShell {
public:
  static constexpr std::string_view IID = "{04827B0B-9195-4DEB-B68E-9D3A923550E5}";
  static constexpr std::string_view InterfaceName = "IPowerShell";
  virtual ~IPowerShell() = default;
  // Whether the command ran within the time-out; AOutput holds the lines it wrote.
  virtual bool TryExecuteCommand(const std::string& APowerShellCommand, TPowerShellOutput& AOutput,
                                 std::uint32_t ATimeoutInMilliSeconds, const std::string& APowerShellParameters) = 0;
  virtual bool TryExecuteScript(const std::string& AScriptFilename, TPowerShellOutput& AOutput,
                                std::uint32_t ATimeoutInMilliSeconds, const std::string& APowerShellParameters) = 0;
};
using IPowerShellPtr = std::shared_ptr<IPowerShell>;

} // namespace quil
