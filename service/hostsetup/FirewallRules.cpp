/*
 * Manages firewall rules and profile settings through one TFwPolicy, which TFirewall creates or is
 * given and shares with its profiles, rule list and service restriction. The factories turn port
 * numbers into a comma-separated list and build a ready rule around it, which has no effect until
 * it is added to the rule list. AddAgentFirewallRules ties these together: it builds three rules
 * and adds those that RuleExists does not find.
 */
#include "service/hostsetup/FirewallRules.h"

#include "core/logging/UlvexLogger.h"
#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"

#include <fmt/format.h>

namespace quil {

namespace {

constexpr const char* AgentGrouping = "Quil Agent";
constexpr const char* AgentServiceName = kQuilClientServiceName;
constexpr const char* ParleyProgramName = "Parley";

int ActionValue(TFirewallAction AAction) {
  switch (AAction) {
  case TFirewallAction::faBlock:
    return 0;
  case TFirewallAction::faAllow:
    return 1;
  default:
    return 2;
  }
}

// Accepts only 0 and 1; any other stored number throws, and so do the default-action getters that
// read through here.
TFirewallAction ActionOf(int AValue) {
  if (AValue == 0)
    return TFirewallAction::faBlock;
  if (AValue == 1)
    return TFirewallAction::faAllow;
  throw Exception("Unhandled Firewallaction");
}

// Fills in what the agent's rules share: enabled, TCP, all profiles, allow. Ports are left to the
// caller, because the restricted side is the local one for inbound rules and the remote one for
// outbound rules.
TFirewallRule AgentRule(const char* AName, const char* ADescription, int ADirection) {
  auto rule = CreateFirewallRule();
  rule->Name = AName;
  rule->Description = ADescription;
  rule->Direction = ADirection;
  rule->Protocol = NET_FW_IP_PROTOCOL_TCP;
  rule->Profiles = NET_FW_PROFILE2_ALL;
  rule->Action = NET_FW_ACTION_ALLOW;
  rule->Enabled = true;
  rule->Grouping = AgentGrouping;
  return rule;
}

} // namespace

TFirewallRule CreateFirewallRule() {
  return std::make_shared<TFwRuleData>();
}

bool TFirewallProfile::GetBlockAllInboundTraffic() const {
  return FPolicy->ProfileValue(FType, "BlockAllInboundTraffic", 0) != 0;
}
void TFirewallProfile::SetBlockAllInboundTraffic(bool AValue) {
  FPolicy->SetProfileValue(FType, "BlockAllInboundTraffic", AValue ? 1 : 0);
}
// Passes 0, which ActionOf reads as block, where the outbound getter passes 1 for allow.
TFirewallAction TFirewallProfile::GetDefaultInboundAction() const {
  return ActionOf(FPolicy->ProfileValue(FType, "DefaultInboundAction", 0));
}
void TFirewallProfile::SetDefaultInboundAction(TFirewallAction AValue) {
  FPolicy->SetProfileValue(FType, "DefaultInboundAction", ActionValue(AValue));
}
TFirewallAction TFirewallProfile::GetDefaultOutboundAction() const {
  return ActionOf(FPolicy->ProfileValue(FType, "DefaultOutboundAction", 1));
}
void TFirewallProfile::SetDefaultOutboundAction(TFirewallAction AValue) {
  FPolicy->SetProfileValue(FType, "DefaultOutboundAction", ActionValue(AValue));
}
bool TFirewallProfile::GetFirewallEnabled() const {
  return FPolicy->ProfileValue(FType, "FirewallEnabled", 1) != 0;
}
void TFirewallProfile::SetFirewallEnabled(bool AValue) {
  FPolicy->SetProfileValue(FType, "FirewallEnabled", AValue ? 1 : 0);
}
bool TFirewallProfile::GetNotificationsDisabled() const {
  return FPolicy->ProfileValue(FType, "NotificationsDisabled", 0) != 0;
}
void TFirewallProfile::SetNotificationsDisabled(bool AValue) {
  FPolicy->SetProfileValue(FType, "NotificationsDisabled", AValue ? 1 : 0);
}
bool TFirewallProfile::GetUnicastResponsesToMulticastBroadcastDisabled() const {
  return FPolicy->ProfileValue(FType, "UnicastResponsesToMulticastBroadcastDisabled", 0) != 0;
}
void TFirewallProfile::SetUnicastResponsesToMulticastBroadcastDisabled(bool AValue) {
  FPolicy->SetProfileValue(FType, "UnicastResponsesToMulticastBroadcastDisabled", AValue ? 1 : 0);
}

// True only when every profile has its firewall on; one that is off decides the result. Without
// profiles the answer is false, not the true that an empty loop would give.
bool TFirewallMultiProfile::GetFirewallEnabled() const {
  if (FProfiles.empty())
    return false;
  for (const TFirewallProfile* profile : FProfiles)
    if (!profile->GetFirewallEnabled())
      return false;
  return true;
}

void TFirewallMultiProfile::SetFirewallEnabled(bool AValue) {
  for (TFirewallProfile* profile : FProfiles)
    profile->SetFirewallEnabled(AValue);
}

void TFirewallRules::Add(const TFirewallRule& ARule) {
  // The ID goes back into the caller's object, because Remove finds the stored rule by it.
  ARule->Id = FPolicy->Add(*ARule);
}

int TFirewallRules::GetCount() const {
  return FPolicy->RuleCount();
}

// Returns a snapshot: each rule gets an object of its own, and later additions or removals do not
// change the returned vector.
std::vector<TFirewallRule> TFirewallRules::GetEnumerator() const {
  std::vector<TFirewallRule> rules;
  for (TFwRuleData& rule : FPolicy->Rules())
    rules.push_back(std::make_shared<TFwRuleData>(std::move(rule)));
  return rules;
}

// Throws for an unknown name, so callers never receive a null rule.
TFirewallRule TFirewallRules::Item(const std::string& AName) const {
  auto rule = FPolicy->Item(AName);
  if (!rule)
    throw EFirewallError(fmt::format("No firewall rule '{}'", AName));
  return std::make_shared<TFwRuleData>(std::move(*rule));
}

void TFirewallRules::Remove(const TFirewallRule& ARule) {
  // A rule object is a copy: the stored rule is marked through its ID so that only it goes.
  ARule->Name += "(Deleting)";
  // The rename must come first, since removal goes by name. The agent's inbound and outbound rules
  // are both called "Quil Agent (TCP)", so removing by the plain name would take both. The
  // caller's object keeps the changed name.
  if (FPolicy->Rename(ARule->Id, ARule->Name))
    Remove(ARule->Name);
}

// Removes every rule of that name by repeating until the count stands still. With five rules, two
// of them so named, the count goes 5, 4, 3, and the third pass leaves it at 3 and ends the loop.
void TFirewallRules::Remove(const std::string& AName) {
  int count = GetCount();
  for (;;) {
    (void)FPolicy->Remove(AName); // the count below tells whether it went
    const int now = GetCount();
    if (now == count)
      return;
    count = now;
  }
}

void TFirewallServiceRestriction::RestrictService(const std::string& AServiceName, const std::string& AProgramName,
                                                  bool ARestrictService, bool ARestrictBySid) {
  FPolicy->RestrictService(AServiceName, AProgramName, ARestrictService, ARestrictBySid);
}

bool TFirewallServiceRestriction::ServiceRestricted(const std::string& AServiceName,
                                                    const std::string& AProgramName) const {
  return FPolicy->ServiceRestricted(AServiceName, AProgramName);
}

TFirewall::TFirewall(std::shared_ptr<TFwPolicy> APolicy)
    : FPolicy(APolicy ? std::move(APolicy) : std::make_shared<TFwPolicy>()), FRules(FPolicy),
      FServiceRestriction(FPolicy), FAllProfile({}) {
  FProfiles.push_back(std::make_unique<TFirewallProfile>(FPolicy, NET_FW_PROFILE2_DOMAIN, "Domain"));
  FProfiles.push_back(std::make_unique<TFirewallProfile>(FPolicy, NET_FW_PROFILE2_PRIVATE, "Private Network"));
  FProfiles.push_back(std::make_unique<TFirewallProfile>(FPolicy, NET_FW_PROFILE2_PUBLIC, "Public Network"));
  // Holds plain pointers to the three profiles, so it can be set only once they exist and must not
  // be used after FProfiles is gone.
  FAllProfile = TFirewallMultiProfile({FProfiles[0].get(), FProfiles[1].get(), FProfiles[2].get()});
  // A policy passed in may already have a handler, which is kept. The one set here captures
  // nothing, so it stays valid even if the policy outlives this object.
  if (!FPolicy->HasOnApplyFailed())
    FPolicy->SetOnApplyFailed([](const std::string& AReason) {
      UlvexLogger()->LogWarning("Firewall rules are kept but not active: %s", AReason);
    });
}

TFirewallModificationState TFirewall::GetModificationState() const {
  switch (FPolicy->LocalPolicyModifyState()) {
  case 0:
    return TFirewallModificationState::fmsOk;
  case 1:
    return TFirewallModificationState::fmsGPOverride;
  case 2:
    return TFirewallModificationState::fmsInboundBlocked;
  default:
    return TFirewallModificationState::fmmUnknown;
  }
}

void TFirewall::RestoreLocalFirewallDefaults() {
  FPolicy->RestoreLocalFirewallDefaults();
}

TFirewallRule TFirewallRuleFactory::ForPort(std::uint16_t APort) {
  return ForPorts(std::span(&APort, 1));
}

TFirewallRule TFirewallRuleFactory::ForPortRange(std::uint16_t AStartPort, std::uint16_t AEndPort) {
  if (AEndPort < AStartPort)
    throw EArgumentOutOfRangeException(
        fmt::format("StartPort ({}) is greater than EndPort ({})", AStartPort, AEndPort));
  std::vector<std::uint16_t> ports;
  // The counter is wider than a port on purpose: with an end port of 65535 a 16-bit counter would
  // wrap to 0 and the loop would never end. Equal start and end give one port.
  for (unsigned port = AStartPort; port <= AEndPort; ++port)
    ports.push_back(static_cast<std::uint16_t>(port));
  return ForPorts(ports);
}

// Joins the ports in the order given, without sorting or dropping duplicates, and leaves the rest
// to the factory's Build. Ports 80 and 443 become "80,443". An empty list throws, so Build never
// gets an empty port string from here.
TFirewallRule TFirewallRuleFactory::ForPorts(std::span<const std::uint16_t> APorts) {
  if (APorts.empty())
    throw EArgumentException("RulePortSpecific can't be called with an empty ports array");
  std::string joined;
  for (std::uint16_t port : APorts) {
    if (!joined.empty())
      joined += ',';
    joined += std::to_string(port);
  }
  return Build(joined);
}

// The given ports are the agent's own, open to any remote port. No program is set, unlike in the
// outbound rules.
TFirewallRule TFirewallRuleAgentInboundFactory::Build(const std::string& APorts) {
  auto rule = AgentRule("Quil Agent (TCP)", "Inbound rule for Quil Agent to allow push request by Quil Server. [TCP]",
                        NET_FW_RULE_DIR_IN);
  rule->LocalPorts = APorts;
  rule->RemotePorts = "*";
  return rule;
}

// Here the given ports are the server's, and the local port is left open. The rule is bound to
// both the running program and the agent's service name.
TFirewallRule TFirewallRuleAgentOutboundFactory::Build(const std::string& APorts) {
  auto rule = AgentRule("Quil Agent (TCP)", "Outbound rule for Quil Agent traffic. [TCP]", NET_FW_RULE_DIR_OUT);
  rule->ApplicationName = platform::ProgramPath().string();
  rule->ServiceName = AgentServiceName;
  rule->LocalPorts = "*";
  rule->RemotePorts = APorts;
  return rule;
}

TFirewallRule TFirewallRuleParleyOutbundFactory::Build(const std::string& APorts) {
  auto rule =
      AgentRule("Quil Agent Parley (TCP)", "Outbound rule for Quil Agent Parley traffic. [TCP]", NET_FW_RULE_DIR_OUT);
  // Parley is expected in the same folder as the running program, so this path follows wherever
  // the agent is installed.
  rule->ApplicationName = (platform::ProgramPath().parent_path() / ParleyProgramName).string();
  rule->LocalPorts = "*";
  rule->RemotePorts = APorts;
  return rule;
}

// Compares what a rule does, not what it is called: name, description and grouping take no part,
// so a renamed rule still counts as present. Ports are compared as text, so "80,443" and "443,80"
// count as different rules.
bool RuleExists(TFirewallRules& ARules, const TFirewallRule& ARule) {
  for (const TFirewallRule& rule : ARules.GetEnumerator())
    if (rule->ApplicationName == ARule->ApplicationName && rule->Protocol == ARule->Protocol &&
        rule->Direction == ARule->Direction && rule->Profiles == ARule->Profiles &&
        rule->LocalPorts == ARule->LocalPorts && rule->RemotePorts == ARule->RemotePorts &&
        rule->Action == ARule->Action)
      return true;
  return false;
}

// Can be called repeatedly, since a rule that is already there is not added again. A changed port
// gives a new rule beside the old one, because nothing is removed here.
void AddAgentFirewallRules(TFirewall& AFirewall, std::uint16_t AAgentPort,
                           std::span<const std::uint16_t> AServerPorts) {
  struct TStep {
    std::unique_ptr<IFirewallRuleFactory> Factory;
    bool Inbound;
    const char* Failure;
  };
  TStep steps[] = {
      {std::make_unique<TFirewallRuleAgentInboundFactory>(), true, "Inbound firewall rule for agent failed."},
      {std::make_unique<TFirewallRuleAgentOutboundFactory>(), false, "Outbound firewall rule for agent failed."},
      {std::make_unique<TFirewallRuleParleyOutbundFactory>(), false, "Outbound firewall rule for parley failed."},
  };
  for (TStep& step : steps) {
    // Each step has its own try, so a failure is logged and the next rule still gets its turn.
    // With no server ports, for example, ForPorts throws for both outbound rules, while the
    // inbound rule has already been handled.
    try {
      auto rule = step.Inbound ? step.Factory->ForPort(AAgentPort) : step.Factory->ForPorts(AServerPorts);
      if (!RuleExists(AFirewall.Rules(), rule))
        AFirewall.Rules().Add(rule);
    } catch (const std::exception& e) {
      UlvexLogger()->LogError(step.Failure);
      UlvexLogger()->LogError(e.what());
    }
  }
}

} // namespace quil
