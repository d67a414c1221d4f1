/*
 * Keeps firewall rules in the registry and turns them into an nftables table that is loaded whole
 * through a command-line tool. The store is the source of truth: adding, removing or resetting
 * writes there first, closes the key and then calls Apply, which reads the rules back, renders
 * them and feeds the text to the tool. A failed Apply does not undo the change but is told to the
 * apply handler. While a batch is open, Apply merely notes that it is wanted, and the end of the
 * outermost batch runs it once. Profile values and service restrictions do not enter the table.
 */
#include "platform/windows/Firewall.h"

#include "platform/windows/InstallerProcess.h"
#include "platform/windows/Registry.h"

#include <charconv>
#include <fmt/format.h>

namespace quil {

namespace {

const std::string RulesSubKey = "FirewallRules";
const std::string ProfilesSubKey = "Profiles";
const std::string RestrictionsSubKey = "ServiceRestrictions";

bool ParsePort(std::string_view AText, int& APort) {
  if (AText.empty() || AText.size() > 5)
    return false;
  auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), APort);
  return error == std::errc() && end == AText.data() + AText.size() && APort >= 0 && APort <= 65535;
}

// The packet filter's strings cannot hold quotes or backslashes, and its comments are short.
std::string CommentText(std::string_view AText) {
  constexpr std::size_t Limit = 120;
  std::string out;
  for (unsigned char c : AText)
    out += (c < 0x20 || c == 0x7f || c == '"' || c == '\\') ? '\'' : static_cast<char>(c);
  if (out.size() > Limit) {
    std::size_t cut = Limit;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
      --cut;
    out.resize(cut);
  }
  return "\"" + out + "\"";
}

// "80,443,1000-2000" becomes "{ 80, 443, 1000-2000 }". The text is not checked here, so Render
// tests it with IsValidPortList first; "*" has no set form and must not be passed.
std::string PortSet(const std::string& APorts) {
  std::string set;
  std::string_view rest(APorts);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    set += (set.empty() ? "" : ", ") + std::string(part);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return "{ " + set + " }";
}

std::string RuleKey(const std::string& AId) {
  return RulesSubKey + "\\" + AId;
}

// Values missing from the store get defaults: ports "*", inbound, allow. Enabled falls back to 0,
// so a rule lacking that value stays out of the table.
TFwRuleData ReadRule(TRegistry& AReg) {
  TFwRuleData rule;
  rule.Name = AReg.ReadString("Name");
  rule.Description = AReg.ReadString("Description");
  rule.ApplicationName = AReg.ReadString("ApplicationName");
  rule.ServiceName = AReg.ReadString("ServiceName");
  rule.Grouping = AReg.ReadString("Grouping");
  rule.LocalPorts = AReg.ReadStringValue("LocalPorts").value_or("*");
  rule.RemotePorts = AReg.ReadStringValue("RemotePorts").value_or("*");
  auto integer = [&](const char* AName, int ADefault) {
    const auto value = AReg.ReadDWordValue(AName);
    return value ? static_cast<int>(*value) : ADefault;
  };
  rule.Protocol = integer("Protocol", NET_FW_IP_PROTOCOL_ANY);
  rule.Direction = integer("Direction", NET_FW_RULE_DIR_IN);
  rule.Profiles = integer("Profiles", NET_FW_PROFILE2_ALL);
  rule.Action = integer("Action", NET_FW_ACTION_ALLOW);
  rule.Enabled = integer("Enabled", 0) != 0;
  return rule;
}

} // namespace

bool IsValidPortList(const std::string& APorts) {
  if (APorts == "*")
    return true;
  if (APorts.empty() || APorts.size() > 4096)
    return false;
  // Splits at commas and checks each part as a port or a range. In "80,443-445" the second part
  // passes as 445 is not below 443; "445-443" fails on the order, and "80," on the empty part
  // after the comma.
  std::string_view rest(APorts);
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    const auto dash = part.find('-');
    int low = 0, high = 0;
    if (dash == std::string_view::npos) {
      if (!ParsePort(part, low))
        return false;
    } else if (!ParsePort(part.substr(0, dash), low) || !ParsePort(part.substr(dash + 1), high) || high < low) {
      return false;
    }
    if (comma == std::string_view::npos)
      return true;
    rest = rest.substr(comma + 1);
  }
}

TFwPolicy::TFwPolicy(std::string AKey, std::string ANft) : FKey(std::move(AKey)), FNft(std::move(ANft)) {}

std::vector<TFwRuleData> TFwPolicy::Rules() const {
  std::vector<TFwRuleData> rules;
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!reg.OpenKeyReadOnly(FKey + "\\" + RulesSubKey))
    return rules;
  for (const std::string& id : reg.GetKeyNames()) {
    TRegistry ruleReg(HKEY_LOCAL_MACHINE, KEY_READ);
    if (ruleReg.OpenKeyReadOnly(FKey + "\\" + RuleKey(id))) {
      rules.push_back(ReadRule(ruleReg));
      rules.back().Id = id;
    }
  }
  return rules;
}

int TFwPolicy::RuleCount() const {
  return static_cast<int>(Rules().size());
}

std::optional<TFwRuleData> TFwPolicy::Item(const std::string& AName) const {
  for (TFwRuleData& rule : Rules())
    if (rule.Name == AName)
      return std::move(rule);
  return std::nullopt;
}

std::string TFwPolicy::Add(const TFwRuleData& ARule) {
  if (ARule.Name.empty())
    throw EFirewallError("A firewall rule needs a name");
  if (!IsValidPortList(ARule.LocalPorts) || !IsValidPortList(ARule.RemotePorts))
    throw EFirewallError(fmt::format("Invalid ports of firewall rule '{}'", ARule.Name));
  std::string ruleId;
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(FKey + "\\" + RulesSubKey, true))
      throw EFirewallError("The firewall rules cannot be written");
    // The counter sits beside the rules and is raised before the rule's key is made, so an add
    // that fails midway uses up its number, and removing rules does not free theirs. Id 7 gives
    // the key 0000000007; unpadded, 10 would sort before 9.
    const std::uint32_t id = reg.ReadDWordValue("NextRuleId").value_or(1);
    reg.WriteInteger("NextRuleId", static_cast<std::int32_t>(id + 1));
    // Zero-padded so that the store's name order is the order of adding.
    ruleId = fmt::format("{:010}", id);
    if (!reg.OpenKey(ruleId, true))
      throw EFirewallError("The firewall rules cannot be written");
    reg.WriteString("Name", ARule.Name);
    reg.WriteString("Description", ARule.Description);
    reg.WriteString("ApplicationName", ARule.ApplicationName);
    reg.WriteString("ServiceName", ARule.ServiceName);
    reg.WriteString("Grouping", ARule.Grouping);
    reg.WriteString("LocalPorts", ARule.LocalPorts);
    reg.WriteString("RemotePorts", ARule.RemotePorts);
    reg.WriteInteger("Protocol", ARule.Protocol);
    reg.WriteInteger("Direction", ARule.Direction);
    reg.WriteInteger("Profiles", ARule.Profiles);
    reg.WriteInteger("Action", ARule.Action);
    reg.WriteInteger("Enabled", ARule.Enabled ? 1 : 0);
  }
  (void)Apply(); // a failure went to the apply handler; the store keeps the rule
  return ruleId;
}

bool TFwPolicy::Remove(const std::string& AName) {
  bool removed = false;
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(FKey + "\\" + RulesSubKey, false))
      return false;
    for (const std::string& id : reg.GetKeyNames()) {
      TRegistry ruleReg(HKEY_LOCAL_MACHINE, KEY_READ);
      // Names need not be unique, so this takes out the first rule of that name and leaves others
      // in place.
      if (ruleReg.OpenKeyReadOnly(FKey + "\\" + RuleKey(id)) && ruleReg.ReadString("Name") == AName) {
        removed = reg.DeleteKey(id);
        break;
      }
    }
  }
  if (removed)
    (void)Apply(); // a failure went to the apply handler; the store keeps the rules
  return removed;
}

bool TFwPolicy::Rename(const std::string& AId, const std::string& AName) {
  // A backslash separates keys, so an id holding one would reach a key other than a rule's own.
  if (AId.empty() || AId.find('\\') != std::string::npos)
    return false;
  TRegistry reg(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(FKey + "\\" + RuleKey(AId), false))
    return false;
  reg.WriteString("Name", AName);
  return true;
}

int TFwPolicy::ProfileValue(int AProfileType, const std::string& AName, int ADefault) const {
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!reg.OpenKeyReadOnly(fmt::format("{}\\{}\\{}", FKey, ProfilesSubKey, AProfileType)))
    return ADefault;
  const auto value = reg.ReadDWordValue(AName);
  return value ? static_cast<int>(*value) : ADefault;
}

void TFwPolicy::SetProfileValue(int AProfileType, const std::string& AName, int AValue) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(fmt::format("{}\\{}\\{}", FKey, ProfilesSubKey, AProfileType), true))
    throw EFirewallError("The firewall profile cannot be written");
  reg.WriteInteger(AName, AValue);
}

// Everything below FKey goes, profiles, restrictions and the id counter included, so ids start at
// 1 again and Apply loads a table of two empty chains.
void TFwPolicy::RestoreLocalFirewallDefaults() {
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.DeleteKey(FKey) && reg.KeyExists(FKey))
      throw EFirewallError("The firewall rules cannot be reset");
  }
  (void)Apply(); // a failure went to the apply handler
}

// Service and program joined by "|" form the value's name. Its presence is the restriction, which
// is what ServiceRestricted tests; the number 2 or 1 merely records AServiceSidRestricted.
void TFwPolicy::RestrictService(const std::string& AServiceName, const std::string& AProgram, bool ARestrict,
                                bool AServiceSidRestricted) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(FKey + "\\" + RestrictionsSubKey, true))
    throw EFirewallError("The service restrictions cannot be written");
  const std::string name = AServiceName + "|" + AProgram;
  if (!ARestrict) {
    if (!reg.DeleteValue(name) && reg.ValueExists(name))
      throw EFirewallError("The service restrictions cannot be written");
    return;
  }
  reg.WriteInteger(name, AServiceSidRestricted ? 2 : 1);
}

bool TFwPolicy::ServiceRestricted(const std::string& AServiceName, const std::string& AProgram) const {
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
  return reg.OpenKeyReadOnly(FKey + "\\" + RestrictionsSubKey) &&
         reg.ReadDWordValue(AServiceName + "|" + AProgram).has_value();
}

// Each rule taken in becomes a chain of its own holding the verdict, plus a jump to it from the
// input or output chain. Accept and drop both end the walk through that base chain, so the first
// matching rule decides, and what no rule matches falls to the accept policy. Deletion and new
// table stand in one text, which nft applies as one transaction, so there is no moment without
// rules in between.
std::string TFwPolicy::Render(const std::vector<TFwRuleData>& ARules) {
  std::string base[2], chains;
  int number = 0;
  for (const TFwRuleData& rule : ARules) {
    // Counted before the checks, so the chain number is the rule's place in ARules: with the
    // second of three disabled, rule000001 and rule000003 remain.
    ++number;
    // A rule edited in the store into something unsafe to render is left out of the table.
    if (!rule.Enabled || !IsValidPortList(rule.LocalPorts) || !IsValidPortList(rule.RemotePorts))
      continue;
    const bool inbound = rule.Direction == NET_FW_RULE_DIR_IN;
    if (!inbound && rule.Direction != NET_FW_RULE_DIR_OUT)
      continue;
    std::string match;
    // A packet coming in has the local port as its destination, one going out has it as its
    // source.
    const std::string& destination = inbound ? rule.LocalPorts : rule.RemotePorts;
    const std::string& source = inbound ? rule.RemotePorts : rule.LocalPorts;
    const bool hasPorts = destination != "*" || source != "*";
    std::string proto;
    if (rule.Protocol == NET_FW_IP_PROTOCOL_TCP)
      proto = "tcp";
    else if (rule.Protocol == NET_FW_IP_PROTOCOL_UDP)
      proto = "udp";
    // For an inbound TCP rule with local ports "80,443" and remote "*", match becomes "meta
    // l4proto tcp tcp dport { 80, 443 }".
    if (!proto.empty()) {
      match = "meta l4proto " + proto;
      if (source != "*")
        match += " " + proto + " sport " + PortSet(source);
      if (destination != "*")
        match += " " + proto + " dport " + PortSet(destination);
    } else if (hasPorts) {
      continue; // ports mean nothing without a protocol that has them
    } else if (rule.Protocol >= 0 && rule.Protocol <= 255) {
      // A protocol outside 0 to 255, such as NET_FW_IP_PROTOCOL_ANY, leaves match empty, and the
      // jump then takes every packet that gets this far.
      match = fmt::format("meta l4proto {}", rule.Protocol);
    }
    const std::string chain = fmt::format("rule{:06}", number);
    base[inbound ? 0 : 1] +=
        fmt::format("\t\t{}{}jump {} comment {}\n", match, match.empty() ? "" : " ", chain, CommentText(rule.Name));
    std::string detail = "group: " + rule.Grouping;
    if (!rule.ApplicationName.empty())
      detail += "; program: " + rule.ApplicationName;
    if (!rule.ServiceName.empty())
      detail += "; service: " + rule.ServiceName;
    chains +=
        fmt::format("\tchain {} {{\n\t\tcomment {}\n\t\t{} comment {}\n\t}}\n", chain, CommentText(rule.Description),
                    rule.Action == NET_FW_ACTION_ALLOW ? "accept" : "drop", CommentText(detail));
  }
  // Declaring the table first makes the delete succeed when it is not there yet.
  return fmt::format("table inet {0} {{}}\ndelete table inet {0}\ntable inet {0} {{\n"
                     "\tchain input {{\n\t\ttype filter hook input priority filter; policy accept;\n{1}\t}}\n"
                     "\tchain output {{\n\t\ttype filter hook output priority filter; policy accept;\n{2}\t}}\n"
                     "{3}}}\n",
                     FirewallTableName, base[0], base[1], chains);
}

bool TFwPolicy::Apply() {
  if (FBatchDepth > 0) {
    // True here means put off, not loaded; ~TApplyBatch runs it later, and a failure then reaches
    // just the handler.
    FApplyPending = true;
    return true;
  }
  platform::TToolResult result;
  try {
    result = platform::RunTool({FNft, "-f", "-"}, Render(Rules()));
  } catch (const std::exception& e) {
    // reading the store failed: the handler hears of it as of a failed tool
    if (FOnApplyFailed)
      FOnApplyFailed(e.what());
    return false;
  }
  if (result.ExitCode == 0)
    return true;
  if (FOnApplyFailed) {
    // A negative exit code stands for a tool that did not start. Otherwise its error output is the
    // reason, and if that is blank the code is, as in "failed with code 1".
    std::string reason = result.ExitCode < 0 ? FNft + " cannot be started" : Trim(result.Errors);
    FOnApplyFailed(reason.empty() ? fmt::format("{} failed with code {}", FNft, result.ExitCode) : reason);
  }
  return false;
}

TFwPolicy::TApplyBatch::~TApplyBatch() {
  // The depth has to be lowered before Apply is called, which would otherwise just set the flag
  // again. With two nested batches the inner end takes it from 2 to 1 and returns, the outer from
  // 1 to 0 and applies.
  if (--FPolicy.FBatchDepth > 0 || !FPolicy.FApplyPending)
    return;
  FPolicy.FApplyPending = false;
  (void)FPolicy.Apply(); // a failure went to the apply handler
}

// Takes away the table but not the stored rules, so the next Apply brings them back. A tool that
// fails shows only in the answer; the apply handler is not called.
bool TFwPolicy::RemoveTable() {
  // Declaring the table first makes the delete succeed when it is not there.
  const auto result = platform::RunTool({FNft, "-f", "-"},
                                        fmt::format("table inet {0} {{}}\ndelete table inet {0}\n", FirewallTableName));
  return result.ExitCode == 0;
}

} // namespace quil
