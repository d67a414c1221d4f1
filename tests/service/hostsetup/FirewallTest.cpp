/*
 * Checks the firewall rule factories, the rule store, the profiles and the table rendered for nft.
 * Most tests use a policy whose tool path does not exist, so they see the store alone; the fixture
 * at the end lets nft apply the rules and reads the table back as JSON. Rules come from a factory,
 * may be altered by the test, and take effect when they are added through a firewall's rule
 * collection. Firewall objects made on one policy share its stored rules, which is how a second
 * service start is imitated.
 */
#include "service/hostsetup/FirewallRules.h"

#include "platform/PlatformPaths.h"
#include "platform/windows/InstallerProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sched.h>

using namespace quil;

namespace {

// Each test keeps its rules under a key of its own.
std::string TestKey() {
  // Only the test's own name goes into the key, not its suite, so two tests of the same name would
  // share rules. It must be called while a test is running, since there is no current test info
  // otherwise.
  return std::string("\\Software\\QuilTest\\Firewall\\") +
         testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Applying the rules fails here because the tool path is missing, but the store still takes them.
// The callback keeps the raw AWarnings pointer, so the vector must outlive the policy.
std::shared_ptr<TFwPolicy> OfflinePolicy(std::vector<std::string>* AWarnings = nullptr) {
  auto policy = std::make_shared<TFwPolicy>(TestKey(), "/nonexistent/nft");
  if (AWarnings)
    policy->SetOnApplyFailed([AWarnings](const std::string& AReason) { AWarnings->push_back(AReason); });
  return policy;
}

// The order is deliberately not ascending: the factory keeps it as "2106,443", while the table
// lists the same set as 443, 2106.
const std::vector<std::uint16_t> ServerPorts{2106, 443};

} // namespace

TEST(FirewallRuleFactory, PortsAndTheAgentsRules) {
  TFirewallRuleAgentInboundFactory inbound;
  // A range is written out port by port, not as "from-to". The second row ends at the largest
  // 16-bit value, where a 16-bit counter running up to and including the end would wrap to 0.
  struct {
    std::uint16_t From, To;
    std::string Ports;
  } ranges[] = {{2108, 2108, "2108"}, {65534, 65535, "65534,65535"}};
  for (const auto& c : ranges)
    EXPECT_EQ(inbound.ForPortRange(c.From, c.To)->LocalPorts, c.Ports);
  // Builds the expected text for 34 ports, 12666 to 12699, with a comma before each port but the
  // first.
  std::string wide;
  for (int p = 12666; p <= 12699; ++p)
    wide += (wide.empty() ? "" : ",") + std::to_string(p);
  EXPECT_EQ(inbound.ForPortRange(12666, 12699)->LocalPorts, wide);
  // A reversed range and an empty port list are refused with different exception types.
  EXPECT_THROW(inbound.ForPortRange(2109, 2108), EArgumentOutOfRangeException);
  EXPECT_THROW(inbound.ForPorts({}), EArgumentException);

  auto in = inbound.ForPort(2108);
  auto out = TFirewallRuleAgentOutboundFactory().ForPorts(ServerPorts);
  auto parley = TFirewallRuleParleyOutbundFactory().ForPorts(ServerPorts);
  EXPECT_EQ(in->Name, "Quil Agent (TCP)");
  EXPECT_EQ(in->RemotePorts, "*");
  EXPECT_EQ(in->Direction, NET_FW_RULE_DIR_IN);
  // The inbound rule is tied to no program. The outbound rule names this program, and the Parley
  // rule names the Parley file in the same folder.
  EXPECT_EQ(in->ApplicationName, "");
  EXPECT_EQ(out->RemotePorts, "2106,443");
  EXPECT_EQ(out->LocalPorts, "*");
  EXPECT_EQ(out->ServiceName, "QuilClient");
  EXPECT_EQ(out->ApplicationName, platform::ProgramPath().string());
  EXPECT_EQ(parley->Name, "Quil Agent Parley (TCP)");
  EXPECT_EQ(parley->ApplicationName, (platform::ProgramPath().parent_path() / "Parley").string());
  for (const auto& rule : {in, out, parley}) {
    EXPECT_EQ(rule->Protocol, NET_FW_IP_PROTOCOL_TCP);
    EXPECT_EQ(rule->Profiles, NET_FW_PROFILE2_ALL);
    EXPECT_TRUE(rule->Enabled);
    EXPECT_EQ(rule->Grouping, "Quil Agent");
  }
}

TEST(FirewallRules, ExistenceIgnoresNameAndRemovalTakesEveryRuleOfAName) {
  std::vector<std::string> warnings;
  TFirewall firewall(OfflinePolicy(&warnings));
  auto& rules = firewall.Rules();
  auto rule = TFirewallRuleAgentInboundFactory().ForPort(2108);
  // Add does not throw when the rules cannot be applied. The rule stays stored, as the checks
  // below show, and the failure arrives through the callback.
  rules.Add(rule);
  EXPECT_FALSE(warnings.empty()) << "a missing tool is reported";

  auto renamed = TFirewallRuleAgentInboundFactory().ForPort(2108);
  renamed->Name = "Another name";
  renamed->Description = "Other";
  // Name and description play no part in the comparison, but the port does: 2109 is not found
  // while 2108 is.
  EXPECT_TRUE(RuleExists(rules, renamed));
  EXPECT_FALSE(RuleExists(rules, TFirewallRuleAgentInboundFactory().ForPort(2109)));
  auto outbound = TFirewallRuleAgentOutboundFactory().ForPort(2108);
  EXPECT_FALSE(RuleExists(rules, outbound));

  rules.Add(TFirewallRuleAgentInboundFactory().ForPort(2109));
  auto kept = TFirewallRuleAgentInboundFactory().ForPort(2110);
  kept->Name = "Kept";
  rules.Add(kept);
  EXPECT_EQ(rules.GetCount(), 3);
  EXPECT_EQ(rules.Item("Kept")->LocalPorts, "2110");

  // Both agent rules, for 2108 and 2109, share this name, so the count falls from three to one.
  rules.Remove("Quil Agent (TCP)");
  EXPECT_EQ(rules.GetCount(), 1);
  // Removing a rule object takes that rule only, not others of its name.
  auto twin = TFirewallRuleAgentInboundFactory().ForPort(2111);
  twin->Name = "Kept";
  rules.Add(twin);
  rules.Remove(twin);
  ASSERT_EQ(rules.GetCount(), 1);
  EXPECT_EQ(rules.Item("Kept")->LocalPorts, "2110");
  EXPECT_THROW(rules.Item("Missing"), EFirewallError);

  auto bad = TFirewallRuleAgentInboundFactory().ForPort(1);
  // Add must refuse port text that is not a list of ports. This one holds a separator and a
  // further nft command.
  bad->LocalPorts = "1; flush ruleset";
  EXPECT_THROW(rules.Add(bad), EFirewallError);
}

TEST(FirewallProfiles, SettingsAndActions) {
  TFirewall firewall(OfflinePolicy());
  EXPECT_TRUE(firewall.AllProfile().GetFirewallEnabled());
  // The combined profile reports enabled only if its profiles all are, so switching off the public
  // one turns it false while the domain profile stays on. Setting it writes to the profiles behind
  // it.
  firewall.PublicProfile().SetFirewallEnabled(false);
  EXPECT_FALSE(firewall.AllProfile().GetFirewallEnabled());
  EXPECT_TRUE(firewall.DomainProfile().GetFirewallEnabled());
  firewall.AllProfile().SetFirewallEnabled(true);
  EXPECT_TRUE(firewall.AllProfile().GetFirewallEnabled());
  // With no profiles in it the combined profile reports false, not the true that an "all of them"
  // test gives for an empty list.
  EXPECT_FALSE(TFirewallMultiProfile({}).GetFirewallEnabled());

  EXPECT_EQ(firewall.PrivateProfile().GetDefaultInboundAction(), TFirewallAction::faBlock);
  firewall.PrivateProfile().SetDefaultInboundAction(TFirewallAction::faAllow);
  EXPECT_EQ(firewall.PrivateProfile().GetDefaultInboundAction(), TFirewallAction::faAllow);
  // The setter accepts the unknown action; it is reading it back that throws.
  firewall.PrivateProfile().SetDefaultOutboundAction(TFirewallAction::faUnknown);
  EXPECT_THROW(firewall.PrivateProfile().GetDefaultOutboundAction(), Exception);
  EXPECT_EQ(firewall.GetModificationState(), TFirewallModificationState::fmsOk);

  firewall.ServiceRestriction().RestrictService("QuilClient", "/usr/bin/quil", true, false);
  EXPECT_TRUE(firewall.ServiceRestriction().ServiceRestricted("QuilClient", "/usr/bin/quil"));
  // Restoring the defaults clears the service restriction and also returns the inbound action, set
  // to allow above, to block.
  firewall.RestoreLocalFirewallDefaults();
  EXPECT_FALSE(firewall.ServiceRestriction().ServiceRestricted("QuilClient", "/usr/bin/quil"));
  EXPECT_EQ(firewall.PrivateProfile().GetDefaultInboundAction(), TFirewallAction::faBlock);
}

// The rendered table as the packet filter shows it, in a network namespace of this test.
class FirewallTable : public testing::Test {
protected:
  // A skip here also skips the test body. unshare moves the calling thread into a new network
  // namespace, and tools started from it inherit that, so the rules do not reach the host's own
  // table. Nothing moves the thread back afterwards.
  void SetUp() override {
    if (platform::RunTool({"nft", "--version"}).ExitCode != 0)
      GTEST_SKIP() << "nft is not installed";
    if (::unshare(CLONE_NEWNET) != 0)
      GTEST_SKIP() << "no network namespace can be made here (needs administrator rights)";
  }

  nlohmann::json ListTable() {
    const auto result = platform::RunTool({"nft", "-j", "list", "table", "inet", FirewallTableName});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    // With exceptions turned off, unreadable output gives a discarded value, so the failed exit
    // code above is reported with nft's own message.
    return nlohmann::json::parse(result.Output, nullptr, false);
  }
};

TEST_F(FirewallTable, MatchesTheStoreAndIsNotDuplicatedOnASecondStart) {
  auto policy = std::make_shared<TFwPolicy>(TestKey());
  std::vector<std::string> warnings;
  policy->SetOnApplyFailed([&](const std::string& AReason) { warnings.push_back(AReason); });
  for (int start = 0; start < 2; ++start) {
    TFirewall firewall(policy);
    AddAgentFirewallRules(firewall, 2108, ServerPorts);
  }
  TFirewall firewall(policy);
  auto hostile = TFirewallRuleAgentInboundFactory().ForPortRange(3000, 3002);
  // A double quote would end the comment string in nft's syntax. It is expected to be rendered as
  // a single quote, so that the rest stays part of the text.
  hostile->Name = "x\" accept; flush ruleset; \"";
  hostile->Protocol = NET_FW_IP_PROTOCOL_UDP;
  firewall.Rules().Add(hostile);
  auto disabled = TFirewallRuleAgentInboundFactory().ForPort(4000);
  disabled->Enabled = false;
  firewall.Rules().Add(disabled);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  // Three agent rules, stored once despite two starts, plus the UDP rule and the disabled one.
  ASSERT_EQ(firewall.Rules().GetCount(), 5);

  // Each enabled rule of the store is one rule of its hook's chain: name, protocol, ports.
  struct TRendered {
    std::string Chain, Comment, Protocol, Field;
    nlohmann::json Ports;
  };
  std::vector<TRendered> rendered;
  std::map<std::string, std::string> details;
  const auto table = ListTable();
  // The array mixes tables, chains and rules as separate objects, so anything but a rule is passed
  // over.
  for (const auto& item : table["nftables"]) {
    if (!item.contains("rule"))
      continue;
    const auto& rule = item["rule"];
    const std::string chain = rule["chain"];
    // Rules outside the two hook chains carry the details of a rule in their comment, and are kept
    // by chain name for the program check below.
    if (chain != "input" && chain != "output") {
      details[chain] = rule.value("comment", "");
      continue;
    }
    TRendered r{chain, rule.value("comment", ""), "", "", nullptr};
    for (const auto& expr : rule["expr"])
      if (expr.contains("match") && expr["match"]["left"].contains("payload")) {
        r.Protocol = expr["match"]["left"]["payload"]["protocol"];
        r.Field = expr["match"]["left"]["payload"]["field"];
        // nft gives a plain number for one port, as 2108, and a set object for several, as 3000 to
        // 3002.
        r.Ports = expr["match"]["right"];
      }
    rendered.push_back(r);
  }
  const nlohmann::json servers = {{"set", {443, 2106}}};
  // Five rules are stored but four rendered, since the disabled one for port 4000 is left out.
  ASSERT_EQ(rendered.size(), 4u) << table.dump();
  EXPECT_EQ(rendered[0].Chain, "input");
  EXPECT_EQ(rendered[0].Comment, "Quil Agent (TCP)");
  EXPECT_EQ(rendered[0].Field, "dport");
  EXPECT_EQ(rendered[0].Ports, 2108);
  EXPECT_EQ(rendered[1].Comment, "x' accept; flush ruleset; '");
  EXPECT_EQ(rendered[1].Protocol, "udp");
  EXPECT_EQ(rendered[1].Ports, nlohmann::json({{"set", {3000, 3001, 3002}}}));
  EXPECT_EQ(rendered[2].Chain, "output");
  EXPECT_EQ(rendered[2].Comment, "Quil Agent (TCP)");
  EXPECT_EQ(rendered[2].Ports, servers);
  EXPECT_EQ(rendered[3].Comment, "Quil Agent Parley (TCP)");
  EXPECT_EQ(rendered[3].Protocol, "tcp");
  // comments are cut at 120 bytes, which a deep build folder's program path reaches
  const std::string detail =
      ("group: Quil Agent; program: " + platform::ProgramPath().string() + "; service: QuilClient").substr(0, 120);
  bool programShown = false;
  for (const auto& [chain, comment] : details)
    programShown |= comment == detail;
  EXPECT_TRUE(programShown) << table.dump();

  const auto text = platform::RunTool({"nft", "list", "table", "inet", FirewallTableName}).Output;
  EXPECT_NE(text.find("Outbound rule for Quil Agent Parley traffic. [TCP]"), std::string::npos) << text;

  firewall.Rules().Remove("Quil Agent Parley (TCP)");
  size_t outputRules = 0;
  const auto after = ListTable();
  // The test for "rule" must come first, because a const JSON object may not be indexed with a key
  // it lacks. One of the two output rules remains.
  for (const auto& item : after["nftables"])
    outputRules += item.contains("rule") && item["rule"]["chain"] == "output";
  EXPECT_EQ(outputRules, 1u) << after.dump();
}
