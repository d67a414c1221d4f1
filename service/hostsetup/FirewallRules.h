#pragma once
// The firewall as the agent drives it: policy, profiles, rules, service restriction, the
// factories of the agent's own rules and the test whether an equivalent rule exists.

#include "platform/container/Container.h"
#include "platform/windows/Firewall.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quil {

enum class TFirewallAction { faBlock, faAllow, faUnknown };
enum class TFirewallModificationState { fmsOk, fmsGPOverride, fmsInboundBlocked, fmmUnknown };

using TFirewallRule = std::shared_ptr<TFwRuleData>;
// A new, empty rule object.
TFirewallRule CreateFirewallRule();

class TFirewallProfile {
public:
  TFirewallProfile(std::shared_ptr<TFwPolicy> APolicy, int AType, std::string AName)
      : FPolicy(std::move(APolicy)), FType(AType), FName(std::move(AName)) {}
  int Type() const { return FType; }
  const std::string& Name() const { return FName; }
  bool GetBlockAllInboundTraffic() const;
  void SetBlockAllInboundTraffic(bool AValue);
  TFirewallAction GetDefaultInboundAction() const;
  void SetDefaultInboundAction(TFirewallAction AValue);
  TFirewallAction GetDefaultOutboundAction() const;
  void SetDefaultOutboundAction(TFirewallAction AValue);
  bool GetFirewallEnabled() const;
  void SetFirewallEnabled(bool AValue);
  bool GetNotificationsDisabled() const;
  void SetNotificationsDisabled(bool AValue);
  bool GetUnicastResponsesToMulticastBroadcastDisabled() const;
  void SetUnicastResponsesToMulticastBroadcastDisabled(bool AValue);

private:
  std::shared_ptr<TFwPolicy> FPolicy;
  int FType;
  std::string FName;
};

class TFirewallMultiProfile {
public:
  explicit TFirewallMultiProfile(std::vector<TFirewallProfile*> AProfiles) : FProfiles(std::move(AProfiles)) {}
  bool GetFirewallEnabled() const;
  void SetFirewallEnabled(bool AValue);

private:
  std::vector<TFirewallProfile*> FProfiles;
};

class TFirewallRules {
public:
  explicit TFirewallRules(std::shared_ptr<TFwPolicy> APolicy) : FPolicy(std::move(APolicy)) {}
  void Add(const TFirewallRule& ARule);
  int GetCount() const;
  // A snapshot of the rules in their order.
  std::vector<TFirewallRule> GetEnumerator() const;
  TFirewallRule Item(const std::string& AName) const;
  // Renames the rule to mark it, then removes it by that name.
  void Remove(const TFirewallRule& ARule);
  // Removes every rule of that name.
  void Remove(const std::string& AName);

private:
  std::shared_ptr<TFwPolicy> FPolicy;
};

class TFirewallServiceRestriction {
public:
  explicit TFirewallServiceRestriction(std::shared_ptr<TFwPolicy> APolicy) : FPolicy(std::move(APolicy)) {}
  void RestrictService(const std::string& AServiceName, const std::string& AProgramName, bool ARestrictService,
                       bool ARestrictBySid);
  bool ServiceRestricted(const std::string& AServiceName, const std::string& AProgramName) const;

private:
  std::shared_ptr<TFwPolicy> FPolicy;
};

class TFirewall {
public:
  // Without a policy, the machine's. A failed table write is logged as a warning.
  explicit TFirewall(std::shared_ptr<TFwPolicy> APolicy = nullptr);
  TFirewallModificationState GetModificationState() const;
  void RestoreLocalFirewallDefaults();
  TFirewallRules& Rules() { return FRules; }
  TFirewallServiceRestriction& ServiceRestriction() { return FServiceRestriction; }
  TFirewallProfile& DomainProfile() { return *FProfiles[0]; }
  TFirewallProfile& PrivateProfile() { return *FProfiles[1]; }
  TFirewallProfile& PublicProfile() { return *FProfiles[2]; }
  TFirewallMultiProfile& AllProfile() { return FAllProfile; }

private:
  std::shared_ptr<TFwPolicy> FPolicy;
  std::vector<std::unique_ptr<TFirewallProfile>> FProfiles;
  TFirewallRules FRules;
  TFirewallServiceRestriction FServiceRestriction;
  TFirewallMultiProfile FAllProfile;
};

class IFirewallRuleFactory {
public:
  virtual ~IFirewallRuleFactory() = default;
  virtual TFirewallRule ForPort(std::uint16_t APort) = 0;
  virtual TFirewallRule ForPortRange(std::uint16_t AStartPort, std::uint16_t AEndPort) = 0;
  virtual TFirewallRule ForPorts(std::span<const std::uint16_t> APorts) = 0;
};

class TFirewallRuleFactory : public IFirewallRuleFactory {
public:
  TFirewallRule ForPort(std::uint16_t APort) override;
  TFirewallRule ForPortRange(std::uint16_t AStartPort, std::uint16_t AEndPort) override;
  TFirewallRule ForPorts(std::span<const std::uint16_t> APorts) override;

protected:
  // The rule for a non-empty port list, already joined.
  virtual TFirewallRule Build(const std::string& APorts) = 0;
};

class TFirewallRuleAgentInboundFactory : public TFirewallRuleFactory {
protected:
  TFirewallRule Build(const std::string& APorts) override;
};

class TFirewallRuleAgentOutboundFactory : public TFirewallRuleFactory {
protected:
  TFirewallRule Build(const std::string& APorts) override;
};

class TFirewallRuleParleyOutbundFactory : public TFirewallRuleFactory {
protected:
  TFirewallRule Build(const std::string& APorts) override;
};

bool RuleExists(TFirewallRules& ARules, const TFirewallRule& ARule);

// The agent's three rules (inbound on the agent port, the agent's and the communicator's
// outbound to the servers), each added unless an equivalent one exists; a failure is logged
// and the next rule tried.
void AddAgentFirewallRules(TFirewall& AFirewall, std::uint16_t AAgentPort, std::span<const std::uint16_t> AServerPorts);

} // namespace quil
