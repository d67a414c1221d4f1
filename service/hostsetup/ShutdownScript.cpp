/*
 * Keeps a program registered as a machine shutdown script by writing numbered script entries to
 * the registry under three roots, and takes them out again. The free functions each work on one
 * location; TShutdownScriptPolicy runs them over the roots, for removal also below the key of the
 * policy object. TGroupPolicyNotifier reports policy changes to its subscribers, upon which the
 * registration is repeated. At service start, old entries are removed and new ones written before
 * the subscription begins; at service stop, the subscription ends before the entries are removed.
 */
#include "service/hostsetup/ShutdownScript.h"

#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Registry.h"

#include <fmt/format.h>

namespace quil {

// TScriptLocation::Root is an index into this array, and the registration below names the roots by
// number, so their order must not change.
const char* const ScriptRoots[3] = {
    "\\SOFTWARE\\Policies\\Microsoft\\Windows\\System\\Scripts\\",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Group Policy\\State\\Machine\\Scripts\\",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Group Policy\\Scripts\\",
};

namespace {

// Indexed by the value of TScriptKind, so the order must follow that enumeration.
constexpr const char* ScriptKindNames[2] = {"Startup", "Shutdown"};
constexpr const char* ShutdownProgramName = "Vesper";
const std::string PoliciesSystemKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\system";

std::string Quoted(const std::string& AText) {
  return "\"" + AText + "\"";
}

bool IgnoreCaseEqual(const std::string& A, const std::string& B) {
  return SameText(A, B);
}

} // namespace

// With an empty Base, root 0 and the kind Shutdown this gives
// \SOFTWARE\Policies\Microsoft\Windows\System\Scripts\Shutdown. The roots end in a backslash, so
// none is added here.
std::string TScriptLocation::KindKey() const {
  return Base + ScriptRoots[Root] + ScriptKindNames[static_cast<int>(Kind)];
}

// Writes the describing values only when it creates the key; an existing key is left as it is,
// even if it lacks some of them.
bool EnsurePolicyObjectKey(const TScriptLocation& AWhere) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  if (reg.KeyExists(AWhere.PolicyObjectKey()))
    return true;
  if (!reg.OpenKey(AWhere.PolicyObjectKey(), true))
    return false;
  reg.WriteString("GPO-ID", "LocalGPO");
  reg.WriteString("SOM-ID", "Local");
  reg.WriteString("FileSysPath", "C:\\\\WINDOWS\\\\System32\\\\GroupPolicy\\\\Machine");
  reg.WriteString("DisplayName", "Local Group Policy");
  reg.WriteString("GPOName", "Local Group Policy");
  return true;
}

// Returns the number of the first matching entry, or -1 if there is none or the key cannot be
// opened.
int FindScript(const TScriptLocation& AWhere, const std::string& AProgram, const std::string& AParameters) {
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!reg.OpenKeyReadOnly(AWhere.PolicyObjectKey()))
    return -1;
  for (const std::string& name : reg.GetKeyNames()) {
    TRegistry script(HKEY_LOCAL_MACHINE, KEY_READ);
    if (!script.OpenKeyReadOnly(AWhere.PolicyObjectKey() + "\\" + name))
      continue;
    // A missing value counts as empty, so an entry without Parameters matches a search for empty
    // parameters.
    if (IgnoreCaseEqual(script.ReadStringValue("Script").value_or(""), AProgram) &&
        IgnoreCaseEqual(script.ReadStringValue("Parameters").value_or(""), AParameters)) {
      int number = -1;
      // A foreign subkey that is no number cannot be the script's.
      if (TryStrToInt(name, number) && number >= 0 && number <= MaxScriptNumber)
        return number;
    }
  }
  return -1;
}

// Returns the lowest unused number: with 0, 1 and 3 taken it is 2. -1 means that all numbers up to
// MaxScriptNumber are in use.
int FindFreeScriptNumber(const TScriptLocation& AWhere) {
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
  for (int i = 0; i <= MaxScriptNumber; ++i)
    if (!reg.KeyExists(fmt::format("{}\\{}", AWhere.PolicyObjectKey(), i)))
      return i;
  return -1;
}

// An entry that already exists counts as success and is not written again.
bool AddScript(const TScriptLocation& AWhere, const std::string& AProgram, const std::string& AParameters) {
  if (FindScript(AWhere, AProgram, AParameters) >= 0)
    return true;
  bool written = false;
  const int number = FindFreeScriptNumber(AWhere);
  if (number < 0) {
    UlvexLogger()->LogError("No new Index-ID found for adding script");
  } else {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(fmt::format("{}\\{}", AWhere.PolicyObjectKey(), number), true)) {
      UlvexLogger()->LogError("failed to open key for " + Quoted(AWhere.PolicyObjectKey()));
    } else {
      reg.WriteString("Script", AProgram);
      reg.WriteString("Parameters", AParameters);
      reg.WriteInteger("ExecTime", 0);
      reg.WriteInteger("IsPowershell", 0);
      written = true;
    }
  }
  if (!written)
    UlvexLogger()->LogError("AddScript failed for " + Quoted(AWhere.PolicyObjectKey()));
  return written;
}

// An entry that is not there counts as removed, so repeated calls succeed.
bool RemoveScript(const TScriptLocation& AWhere, const std::string& AProgram, const std::string& AParameters) {
  const int number = FindScript(AWhere, AProgram, AParameters);
  if (number < 0)
    return true;
  TRegistry reg(HKEY_LOCAL_MACHINE);
  const std::string key = AWhere.PolicyObjectKey();
  if (!reg.DeleteKey(fmt::format("{}\\{}", key, number))) {
    UlvexLogger()->LogError(fmt::format("could not delete: {}\\{}", key, number));
    return false;
  }
  // Closes the gap by moving later entries down one. After 1 is removed from 0 to 3, 2 becomes 1
  // and 3 becomes 2, and the loop ends at the missing 4. Going upwards matters: each target number
  // has just been vacated.
  for (int next = number + 1; next <= MaxScriptNumber; ++next) {
    const std::string from = fmt::format("{}\\{}", key, next);
    if (!reg.KeyExists(from))
      break;
    reg.MoveKey(from, fmt::format("{}\\{}", key, next - 1), true);
  }
  // Neither key is deleted while the kind key has a subkey 1, even when number 0 is gone.
  if (!reg.KeyExists(key + "\\0") && !reg.KeyExists(AWhere.KindKey() + "\\1")) {
    (void)reg.DeleteKey(key);              // an empty key left behind runs no script
    (void)reg.DeleteKey(AWhere.KindKey()); // an empty key left behind runs no script
  }
  return true;
}

// The watch's callback holds this object's address, so the notifier must stay in place for as long
// as the watch can call it.
TGroupPolicyNotifier::TGroupPolicyNotifier(TGroupPolicyObject APolicy, TPost APost, std::chrono::milliseconds AInterval)
    : FPost(std::move(APost)), FWatch(
                                   std::move(APolicy), [this] { Changed(); }, AInterval) {}

// Tokens count upwards and key an ordered map, so handlers run in the order they subscribed.
int TGroupPolicyNotifier::Subscribe(std::function<void()> AHandler) {
  std::lock_guard lock(*FHandlersLock);
  const int token = FNextToken++;
  FHandlers->emplace(token, std::move(AHandler));
  return token;
}

void TGroupPolicyNotifier::Unsubscribe(int AToken) {
  std::lock_guard lock(*FHandlersLock);
  FHandlers->erase(AToken);
}

void TGroupPolicyNotifier::Changed() {
  // The handlers and their lock are shared so that a post that runs after the notifier is
  // gone finds them still there.
  auto tell = [handlers = FHandlers, lock = FHandlersLock] {
    // The handlers run from a copy, without the lock, so one of them may subscribe or unsubscribe
    // without blocking itself. In return, a handler removed after the copy was made still runs
    // once more.
    std::map<int, std::function<void()>> copy;
    {
      std::lock_guard guard(*lock);
      copy = *handlers;
    }
    for (auto& [token, handler] : copy)
      handler();
  };
  // Without a post function the handlers run directly on the thread that reported the change.
  if (FPost)
    FPost(tell);
  else
    tell();
}

// Entries are found again by this path, ignoring case, so one registered under a different path is
// not removed by this object.
TShutdownScriptPolicy::TShutdownScriptPolicy(TGroupPolicyObject APolicy, std::string AProgram)
    : FPolicy(std::move(APolicy)),
      FProgram(AProgram.empty() ? (platform::ProgramDir() / ShutdownProgramName).string() : std::move(AProgram)) {}

bool TShutdownScriptPolicy::RegisterShutdownScript() {
  (void)UnregisterShutdownScript(); // it logs its own failure
  auto at = [](int ARoot) { return TScriptLocation{"", ARoot, TScriptKind::Shutdown}; };
  bool ok = true;
  // The keys must be ensured before AddScript runs: the describing values are written only to a
  // missing key, so one created by adding a script first would stay without them.
  if (!EnsurePolicyObjectKey(at(2)) || !EnsurePolicyObjectKey(at(0))) {
    UlvexLogger()->LogError("Could not initialize roots for GPO");
    ok = false;
  } else {
    ok = AddScript(at(2), FProgram, "") && AddScript(at(0), FProgram, "");
    // Root 1 is tried even if adding to the other two failed, since the earlier result stands last
    // in the condition; it still makes the whole result false.
    ok = EnsurePolicyObjectKey(at(1)) && AddScript(at(1), FProgram, "") && ok;
  }
  if (!ok)
    UlvexLogger()->LogError("Failed to register Vesper, no Shutdownscripts will be executed");
  return ok;
}

// Makes six removals, two bases by three roots. The call stands before "&& ok" so that one failure
// does not skip the rest. With an empty first base, the second pass visits the same keys again and
// counts finding nothing as success.
bool TShutdownScriptPolicy::Unregister(const std::string& AFirstBase) {
  bool ok = true;
  for (const std::string& base : {AFirstBase, std::string()})
    for (int root : {2, 1, 0})
      ok = RemoveScript(TScriptLocation{base, root, TScriptKind::Shutdown}, FProgram, "") && ok;
  return ok;
}

bool TShutdownScriptPolicy::UnregisterShutdownScript() {
  const bool ok = Unregister("");
  if (!ok)
    UlvexLogger()->LogError("Failed to unregister Vesper while uninstalling");
  return ok;
}

bool TShutdownScriptPolicy::RemoveShutdownScriptFromPolicy() {
  try {
    const bool ok = Unregister(FPolicy.MachineKey());
    // The policy is saved even when a removal failed, so the removals that did succeed are kept.
    FPolicy.Save(false);
    return ok;
  } catch (const std::exception& e) {
    UlvexLogger()->LogError(e.what());
    return false;
  }
}

bool TShutdownScriptPolicy::ApplyShutdownPolicySettings() {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(FPolicy.MachineKey() + PoliciesSystemKey, true)) {
      // Group Policy takes 0 as no time limit for scripts.
      reg.WriteInteger("MaxGPOScriptWait", 0);
      if (reg.OpenKey(FPolicy.MachineKey() + "\\SYSTEM\\CurrentControlSet\\Services\\gpsvc", true))
        reg.WriteInteger("PreshutdownTimeout", 86400 * 1000);
      FPolicy.Save(true);
    }
    // The key has to be opened again, because reg was moved to the gpsvc key above.
    if (reg.OpenKey(FPolicy.MachineKey() + PoliciesSystemKey, true)) {
      reg.WriteInteger("HideShutdownScripts", 0);
      FPolicy.Save(true);
    }
  } catch (const std::exception& e) {
    // Without the policy the script is still registered.
    UlvexLogger()->LogError(e.what());
  }
  // Only the registration decides the result; a failure to write the settings does not.
  return RegisterShutdownScript();
}

// Renews only the entries with an empty base; the settings in the policy object are not written
// again.
void TShutdownScriptPolicy::GroupPolicyChanged() {
  UlvexLogger()->LogMessage("GroupPolicy changed. Reapplying ShutdownScript");
  (void)RegisterShutdownScript(); // it logs its own failure
}

void TShutdownScriptPolicy::ServiceStart(TGroupPolicyNotifier& ANotifier) {
  {
    // Some forty values, one durable write: the start waits for it.
    TRegistryBatch batch;
    (void)RemoveShutdownScriptFromPolicy(); // it logs its own failure
    (void)ApplyShutdownPolicySettings();    // it logs its own failure
    // A failed commit is logged but does not stop the start, so a later policy change can still
    // register the script.
    if (!batch.Commit())
      UlvexLogger()->LogError("Failed to register Vesper, no Shutdownscripts will be executed: " +
                              TRegistry::StoreProblem());
  }
  // The handler holds this object's address, so ServiceStop must run before the object is
  // destroyed. Subscribing before Start means that the first change already finds the handler.
  FSubscription = ANotifier.Subscribe([this] { GroupPolicyChanged(); });
  ANotifier.Start();
}

void TShutdownScriptPolicy::ServiceStop(TGroupPolicyNotifier& ANotifier) {
  ANotifier.Unsubscribe(FSubscription);
  ANotifier.Stop();
  (void)UnregisterShutdownScript(); // it logs its own failure
}

void ServiceAfterInstall(const std::string& AServiceName, const std::string& ADescription) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  // The key is not created if missing, so for an unknown service nothing is written.
  if (reg.OpenKey("\\SYSTEM\\CurrentControlSet\\Services\\" + AServiceName, false))
    reg.WriteString("Description", ADescription);
}

} // namespace quil
