/*
 * Checks the derived values, copy rules and change notices of computers, domains, network nodes
 * and installation rules. Most tests set a property and read back what the setter derived from it,
 * so the order of the calls matters. Hashed IDs are compared with a digest computed by command
 * line tools, which must be installed, and the other expectations are written out in the tests.
 * Update brackets hold back notices, but derived values still follow at once.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "datamodel/assets/deploytree/DeploymentTree.h"
#include "tests/datamodel/assets/kernel/PeerTool.h"

namespace quil::test {
namespace {

// What the platform's other programs compute: md5sum over the text's Windows-1252 bytes.
std::string PeerHashGuid(const std::string& AText) {
  std::string bytes, digest;
  // The text is handed over as an argument that the script reads as $0. It never becomes part of
  // the script, so quotes or spaces in a name cannot change the command. If the tool fails, the
  // result is an empty string.
  if (!RunTool({"sh", "-c", "printf '%s' \"$0\" | iconv -f UTF-8 -t WINDOWS-1252 | md5sum", AText}, digest))
    return {};
  // md5sum prints a file mark after the digest, so only the 32 hex digits are kept.
  digest = digest.substr(0, 32);
  // The cast to unsigned char is required, as toupper is undefined for negative char values.
  for (char& c : digest)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The digits are grouped 8-4-4-4-12 in the order printed, without the byte swap that the first
  // fields of a binary GUID would need.
  return "{" + digest.substr(0, 8) + "-" + digest.substr(8, 4) + "-" + digest.substr(12, 4) + "-" +
         digest.substr(16, 4) + "-" + digest.substr(20) + "}";
}

TEST(Computers, IdsAreTheDigestOfDomainAndName) {
  TNetworkComputer a, b;
  a.SetName("PC-Müller");
  a.SetDomainName("corp");
  b.SetName("PC-Müller");
  b.SetDomainName("lab");
  // The domain comes before the name, with no separator and with its case kept. The umlaut makes
  // the code page matter, as its UTF-8 bytes would give another digest.
  EXPECT_EQ(a.GetID(), PeerHashGuid("corpPC-Müller"));
  EXPECT_NE(a.GetID(), b.GetID());
  // Unlike the ID, the domain hash is taken over the upper-case name: "corp" is hashed as "CORP".
  // That is why "CoRp" below leads to the same value.
  EXPECT_EQ(a.GetHashedComputerDomain(), PeerHashGuid("CORP"));

  const std::string before = b.GetID();
  // The ID is recomputed when the domain changes, so two records with equal domain and name end up
  // with equal IDs. An ID stored elsewhere no longer matches after such a change.
  b.SetDomainName("corp");
  EXPECT_NE(b.GetID(), before);
  EXPECT_EQ(b.GetID(), a.GetID());

  TDomain domain;
  domain.SetName("CoRp");
  EXPECT_EQ(domain.GetID(), a.GetHashedComputerDomain()) << "a domain and its computers share the hashed name";
  domain.SetName("");
  EXPECT_EQ(domain.GetID(), a.GetHashedComputerDomain()) << "no name keeps the ID";
}

TEST(Computers, ZeroFilledAddressFollowsTheAddress) {
  // Four numeric parts are padded to three digits and joined: 1.20 at the end becomes 001020. Too
  // few parts, too many or letters give an empty text instead of a partial one.
  const struct {
    const char* address;
    const char* zeroFilled;
  } rows[] = {{"192.168.1.20", "192168001020"},
              {"10.0.0.1", "010000000001"},
              {"", ""},
              {"1.2.3", ""},
              {"a.b.c.d", ""},
              {"1.2.3.4.5", ""}};
  TComputer computer;
  for (const auto& row : rows) {
    computer.SetIpAddress("172.16.0.9"); // an address before, so a stale form would show
    computer.SetIpAddress(row.address);
    EXPECT_EQ(computer.GetIpAddressZeroFilled(), row.zeroFilled) << row.address;
  }
  computer.BeginUpdate();
  computer.SetIpAddress("8.8.4.4");
  EXPECT_EQ(computer.GetIpAddressZeroFilled(), "008008004004") << "also while an update is pending";
  computer.EndUpdate();
}

TEST(Computers, LastUpdateAndSourceClass) {
  TActiveDirectoryComputer computer;
  EXPECT_EQ(computer.GetSourceClassName(), "TActiveDirectoryComputer");
  // Clears the edits made so far, so the check below shows that setting the last update does not
  // mark the computer edited.
  computer.ResetAction();
  computer.SetLastUpdate(-1);
  EXPECT_EQ(computer.GetDisplayLastUpdate(), "");
  // A TDateTime counts days, so adding 0.5 means noon.
  computer.SetLastUpdate(EncodeDate(2024, 5, 6) + 0.5);
  EXPECT_FALSE(computer.GetDisplayLastUpdate().empty());
  EXPECT_EQ(computer.GetAction(), TElementAction::eaNone);

  // only registered computer classes stand as source
  for (const char* refused : {"TJob", "TNoSuchClass", "", "TQuilData"}) {
    // A refused name is dropped without an exception and the earlier value stays, here the
    // record's own class name.
    computer.SetSourceClassName(refused);
    EXPECT_EQ(computer.GetSourceClassName(), "TActiveDirectoryComputer") << refused;
  }
  computer.SetSourceClassName("TInventoryComputer");
  EXPECT_EQ(computer.GetSourceClassName(), "TInventoryComputer");
  EXPECT_EQ(TComputer::ResolveSourceClass("TIpRangeComputer"), &TIpRangeComputer::StaticClassInfo());
  // The rule is a real class but no computer, so the lookup gives null for it. Callers must check
  // the result before using it.
  EXPECT_EQ(TComputer::ResolveSourceClass("TInstallationRule"), nullptr);
}

TEST(Computers, SourcesFollowTheInstallationConfiguration) {
  TAgentInstallationConfig config;
  config.SetScanWindowsNetworkForClients(false);
  config.SetScanActiveDirectoryForClients(true);
  config.SetScanIpRangesForClients(true);
  config.SetVisibleInventoriedClientTypes({});
  EXPECT_FALSE(TNetworkComputer().IsSourceActive(config));
  EXPECT_TRUE(TActiveDirectoryComputer().IsSourceActive(config));
  EXPECT_TRUE(TIpRangeComputer().IsSourceActive(config));
  EXPECT_FALSE(TInventoryComputer().IsSourceActive(config));
  EXPECT_FALSE(TInventoryComputer().CanScan());
  EXPECT_EQ(TIpRangeComputer().GroupingFieldName(), "IpRangeId");
  EXPECT_TRUE(TNetworkComputer().IsSameComputer(""));
}

TEST(DeploymentTree, NodesCopyChildrenAndKeepTheirNames) {
  deploytree::TNetwork source;
  source.SetName("");
  // The list takes over the new node and returns it by its base type. The cast holds because a
  // TDomain has just been passed in, and the reference is good as long as the source tree owns the
  // node.
  auto& domain = static_cast<TDomain&>(source.GetChildList().Add(std::make_unique<TDomain>()));
  domain.SetName("corp");
  domain.GetChildList().Add(std::make_unique<TNetworkComputer>()).SetName("PC1");

  deploytree::TNetwork target;
  target.SetName("Network");
  target.Assign(source);
  EXPECT_EQ(target.GetName(), "Network") << "a source without a name keeps the node's";
  EXPECT_EQ(target.GetID(), deploytree::TNetwork::CNetworkId);
  ASSERT_EQ(target.GetDomains().size(), 1u);
  // The copied domain must point to its new parent. A parent pointer taken over from the source
  // would lead into the other tree.
  EXPECT_EQ(target.GetDomains()[0]->GetParent(), &target);
  ASSERT_EQ(target.GetDomains()[0]->GetComputers().size(), 1u);
  EXPECT_TRUE(target.GetDomains()[0]->IsStateEqualTo(domain));
  EXPECT_FALSE(TIpRangeRoot().IsVisibleWithNoChildren());
  EXPECT_EQ(&TIpRangeRoot().ChildrenClass(), &TIPv4RangeGroup::StaticClassInfo());
}

TEST(InstallationRules, ActiveChangesAreAnnouncedAndTheConditionIsBound) {
  TInstallationRule rule;
  rule.SetID("{RULE}");
  EXPECT_EQ(rule.GetPriority(), -1);
  EXPECT_TRUE(rule.GetIsActive());
  int announced = 0;
  auto s = rule.OnActiveChanged().Subscribe([&](TObject*) { ++announced; });
  rule.SetIsActive(false);
  // Repeating the current value is not announced.
  rule.SetIsActive(false);
  EXPECT_EQ(announced, 1);
  // The rule becomes active again inside the bracket, but the notice is neither sent nor made up
  // for at EndUpdate, so the count stays at one.
  rule.BeginUpdate();
  rule.SetIsActive(true);
  rule.EndUpdate();
  EXPECT_EQ(announced, 1);

  EXPECT_EQ(rule.GetFilter()->GetID(), "{RULE}");
  EXPECT_EQ(rule.GetCondition().GetRootGroup().GetBaseTableName(), "SYS_Network_Tree");
  // The earlier setters have edited the rule. After this reset only the added account can account
  // for eaEdit.
  rule.ResetAction();
  rule.GetAccountIds().Add("{ACCOUNT}");
  EXPECT_EQ(rule.GetAction(), TElementAction::eaEdit);

  auto filter = std::make_unique<TQueryStringFilterData>();
  filter->SetID("F");
  filter->SetFieldId("{FIELD}");
  // After release the unique_ptr no longer deletes the filter, so from here on its lifetime is up
  // to the group.
  rule.GetCondition().GetRootGroup().AddFilterItem(filter.release());
  rule.SetDescription("servers");
  TInstallationRule copy;
  copy.Assign(rule);
  EXPECT_TRUE(copy.IsStateEqualTo(rule));
  // The copied condition still builds the complete statement, with the field and the value as
  // parameters instead of literal text.
  EXPECT_EQ(copy.GetCondition().GetExpression(),
            "SELECT \"ComputerName\" FROM \"SYS_Network_Tree\" WHERE (FIELD(:p1) LIKE :p2)");
  EXPECT_EQ(copy.GetAccountIds().GetText(), rule.GetAccountIds().GetText());
}

} // namespace
} // namespace quil::test
