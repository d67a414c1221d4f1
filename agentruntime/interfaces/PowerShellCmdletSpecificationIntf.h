/*
 * The interface answers with a plain bool whether one cmdlet or a list of them meets the test. In
 * the overloads that take a command as well, the command comes first.
 */
#pragma once
// Whether PowerShell offers cmdlets, optionally after a command run before the check.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

class IPowerShellCmdletSpecification {
public:
  static constexpr std::string_view IID = "{D301C7FC-3C08-432F-9224-C3C155F99AF5}";
  static constexpr std::string_view InterfaceName = "IPowerShellCmdletSpecification";
  virtual ~IPowerShellCmdletSpecification() = default;
  virtual bool IsSatisfiedBy(const std::string& AName) = 0;
  // Both parameters are strings, so exchanged arguments compile without a complaint.
  virtual bool IsSatisfiedBy(const std::string& APreCommand, const std::string& AName) = 0;
  virtual bool IsSatisfiedBy(const std::vector<std::string>& ANames) = 0;
  virtual bool IsSatisfiedBy(const std::string& APreCommand, const std::vector<std::string>& ANames) = 0;
};
using IPowerShellCmdletSpecificationPtr = std::shared_ptr<IPowerShellCmdletSpecification>;

} // namespace quil
