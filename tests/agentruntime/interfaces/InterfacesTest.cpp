/*
 * Pins the name and ID of each listed runtime interface to a literal copy, so that a changed
 * constant fails here before modules stop finding each other. Case pairs the constants of an
 * interface with the expected texts, and a single loop compares them and checks the form of the
 * ID.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "agentruntime/interfaces/AgentTaskQueueIntf.h"
#include "agentruntime/interfaces/JobProcessorFactoryIntf.h"
#include "agentruntime/interfaces/PowerShellCmdletSpecificationIntf.h"
#include "agentruntime/interfaces/PowerShellFormatListParserIntf.h"
#include "agentruntime/interfaces/PowerShellIntf.h"
#include "agentruntime/interfaces/RepoLinkIntf.h"
#include "agentruntime/interfaces/StartConditionStorageManagerIntf.h"
#include "platform/rtl/Guid.h"

namespace quil::test {
namespace {

struct TInterfaceCase {
  std::string_view Name;
  std::string_view IID;
  std::string_view ExpectedName;
  std::string_view ExpectedIID;
};

// The interface appears only as a template argument, so it has to be named at the call. Its static
// constants are read and no object is created.
template <class I>
constexpr TInterfaceCase Case(std::string_view AExpectedName, std::string_view AExpectedIID) {
  return {I::InterfaceName, I::IID, AExpectedName, AExpectedIID};
}

// The names and IDs are what other modules register and resolve these contracts under.
TEST(RuntimeInterfaces, CarryTheirNamesAndIds) {
  const TInterfaceCase LCases[] = {
      Case<IRepoLink>("IRepoLink", "{C2C41003-AEFF-477C-AA90-AC62C60CA4ED}"),
      Case<IAgentTaskQueue>("IAgentTaskQueue", "{6954D72A-9358-4032-A3E6-1C81C380379C}"),
      Case<IPowerShell>("IPowerShell", "{04827B0B-9195-4DEB-B68E-9D3A923550E5}"),
      Case<IPowerShellCmdletSpecification>("IPowerShellCmdletSpecification", "{D301C7FC-3C08-432F-9224-C3C155F99AF5}"),
      Case<IPowerShellFormatListParser>("IPowerShellFormatListParser", "{1F851D18-92BC-4B9D-8F9D-0C9B0FE07256}"),
      Case<IJobProcessorFactory>("IJobProcessorFactory", "{1276BE30-2C2E-4379-8FB1-5A80EB8770F6}"),
      Case<IStartConditionStorageManager>("IStartConditionStorageManager", "{1D7DA24A-1824-4A68-BE4F-C616E6F60AC7}"),
  };
  for (const auto& c : LCases) {
    SCOPED_TRACE(c.ExpectedName);
    EXPECT_EQ(c.ExpectedName, c.Name);
    EXPECT_EQ(c.ExpectedIID, c.IID);
    // The ID is parsed and written out again. An ID with lower-case digits or without braces would
    // differ from the text that comes back, even if it parsed.
    TGUID LGuid;
    EXPECT_TRUE(TGUID::TryParse(c.IID, LGuid));
    EXPECT_EQ(c.IID, LGuid.ToString()) << "braced upper-case form";
  }
}

} // namespace
} // namespace quil::test
