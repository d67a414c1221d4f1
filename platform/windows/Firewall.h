#pragma once
// The firewall policy: rules and profile settings kept in the registry store, which is the
// truth, and rendered into the table "inet quil_agent" of the packet filter after every
// change. Rendering never blocks traffic that no rule names: the table only accepts or drops
// what its rules match.

#include "platform/rtl/SysUtils.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quil {

QUIL_DECLARE_EXCEPTION(EFirewallError, Exception);

inline constexpr const char* FirewallPolicyKey =
    "\\SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy";
inline constexpr const char* FirewallTableName = "quil_agent";

inline constexpr int NET_FW_IP_PROTOCOL_TCP = 6;
inline constexpr int NET_FW_IP_PROTOCOL_UDP = 17;
inline constexpr int NET_FW_IP_PROTOCOL_ANY = 256;
inline constexpr int NET_FW_RULE_DIR_IN = 1;
inline constexpr int NET_FW_RULE_DIR_OUT = 2;
inline constexpr int NET_FW_ACTION_BLOCK = 0;
inline constexpr int NET_FW_ACTION_ALLOW = 1;
inline constexpr int NET_FW_PROFILE2_DOMAIN = 1;
inline constexpr int NET_FW_PROFILE2_PRIVATE = 2;
inline constexpr int NET_FW_PROFILE2_PUBLIC = 4;
inline constexpr int NET_FW_PROFILE2_ALL = 2147483647;

struct TFwRuleData {
  std::string Name, Description, ApplicationName, ServiceName, Grouping;
  int Protocol = NET_FW_IP_PROTOCOL_ANY;
  std::string LocalPorts = "*", RemotePorts = "*";
  int Direction = NET_FW_RULE_DIR_IN;
  int Profiles = NET_FW_PROFILE2_ALL;
  int Action = NET_FW_ACTION_ALLOW;
  bool Enabled = false;
  std::string Id; // the rule's key in the store; empty until it is added
};

// A port list as rules hold it: "*", or decimal ports and ranges "a-b" joined by ",".
bool IsValidPortList(const std::string& APorts);

class TFwPolicy {
public:
  using TApplyFailed = std::function<void(const std::string& AReason)>;
  // ANft is the packet-filter tool; AKey the store (tests point both elsewhere).
  explicit TFwPolicy(std::string AKey = FirewallPolicyKey, std::string ANft = "nft");

  // Rules in the order they were added.
  std::vector<TFwRuleData> Rules() const;
  int RuleCount() const;
  std::optional<TFwRuleData> Item(const std::string& AName) const;
  // Answers the new rule's ID. Raises EFirewallError for a rule without a name or with a bad
  // port list.
  std::string Add(const TFwRuleData& ARule);
  // Removes the first rule of that name; false when there is none.
  [[nodiscard]] bool Remove(const std::string& AName);
  // Renames the stored rule of that ID; false when there is none.
  [[nodiscard]] bool Rename(const std::string& AId, const std::string& AName);

  // Profile settings by profile type (1, 2, 4) and setting name; ADefault when never set.
  int ProfileValue(int AProfileType, const std::string& AName, int ADefault) const;
  void SetProfileValue(int AProfileType, const std::string& AName, int AValue);
  // Always 0: no other policy overrides the local one here.
  int LocalPolicyModifyState() const { return 0; }
  // Forgets every rule, profile setting and service restriction.
  void RestoreLocalFirewallDefaults();

  void RestrictService(const std::string& AServiceName, const std::string& AProgram, bool ARestrict,
                       bool AServiceSidRestricted);
  bool ServiceRestricted(const std::string& AServiceName, const std::string& AProgram) const;

  // Told when the table could not be written; the store keeps the rules either way.
  void SetOnApplyFailed(TApplyFailed AHandler) { FOnApplyFailed = std::move(AHandler); }
  bool HasOnApplyFailed() const { return static_cast<bool>(FOnApplyFailed); }
  // Writes the table from the store; false, told to the handler, when the tool failed. Inside
  // a batch it only marks the table to be written when the batch ends.
  [[nodiscard]] bool Apply();

  // The changes made while it lives reach the packet filter in one write, at its end.
  class TApplyBatch {
  public:
    explicit TApplyBatch(TFwPolicy& APolicy) : FPolicy(APolicy) { ++FPolicy.FBatchDepth; }
    ~TApplyBatch();
    TApplyBatch(const TApplyBatch&) = delete;
    TApplyBatch& operator=(const TApplyBatch&) = delete;

  private:
    TFwPolicy& FPolicy;
  };
  // Removes the table from the packet filter (the uninstall); true also when it was not there.
  [[nodiscard]] bool RemoveTable();
  // The packet-filter script that replaces the table with these rules.
  static std::string Render(const std::vector<TFwRuleData>& ARules);

private:
  std::string FKey, FNft;
  TApplyFailed FOnApplyFailed;
  int FBatchDepth = 0;
  bool FApplyPending = false;
};

} // namespace quil
