#pragma once
// The shutdown dialog registered as the machine's shutdown script of the local group policy,
// the policy settings it needs, and the watch that registers it again after policy changes.

#include "platform/windows/GroupPolicy.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quil {

enum class TScriptKind { Startup = 0, Shutdown = 1 };

inline constexpr int MaxScriptNumber = 1023;
extern const char* const ScriptRoots[3];

// The script operations work below ABase, a key path of HKEY_LOCAL_MACHINE ("" for the
// machine's registry itself, or a policy object's machine section).
struct TScriptLocation {
  std::string Base;
  int Root = 0;
  TScriptKind Kind = TScriptKind::Shutdown;
  std::string KindKey() const;
  std::string PolicyObjectKey() const { return KindKey() + "\\0"; }
};

[[nodiscard]] bool EnsurePolicyObjectKey(const TScriptLocation& AWhere);
// The number of the script, -1 when it is not there.
int FindScript(const TScriptLocation& AWhere, const std::string& AProgram, const std::string& AParameters);
// The first free script number, -1 when all are taken.
int FindFreeScriptNumber(const TScriptLocation& AWhere);
[[nodiscard]] bool AddScript(const TScriptLocation& AWhere, const std::string& AProgram,
                             const std::string& AParameters);
// Keeps the numbers of the other scripts contiguous; not finding the script is success.
[[nodiscard]] bool RemoveScript(const TScriptLocation& AWhere, const std::string& AProgram,
                                const std::string& AParameters);

// Changes of the group policy, told on the main thread to every subscriber.
class TGroupPolicyNotifier {
public:
  using TPost = std::function<void(std::function<void()>)>;
  // Without APost, subscribers are told on the watch thread.
  explicit TGroupPolicyNotifier(TGroupPolicyObject APolicy = TGroupPolicyObject(), TPost APost = nullptr,
                                std::chrono::milliseconds AInterval = std::chrono::milliseconds(1000));
  int Subscribe(std::function<void()> AHandler);
  void Unsubscribe(int AToken);
  void Start() { FWatch.Start(); }
  void Stop() { FWatch.Stop(); }
  bool Poll() { return FWatch.Poll(); }

private:
  void Changed();
  TPost FPost;
  std::shared_ptr<std::map<int, std::function<void()>>> FHandlers =
      std::make_shared<std::map<int, std::function<void()>>>();
  std::shared_ptr<std::mutex> FHandlersLock = std::make_shared<std::mutex>();
  int FNextToken = 1;
  TGroupPolicyWatch FWatch;
};

class TShutdownScriptPolicy {
public:
  // AProgram is the shutdown dialog, "Vesper" in the program's folder when empty.
  explicit TShutdownScriptPolicy(TGroupPolicyObject APolicy = TGroupPolicyObject(), std::string AProgram = {});
  const std::string& Program() const { return FProgram; }

  [[nodiscard]] bool RegisterShutdownScript();
  [[nodiscard]] bool UnregisterShutdownScript();
  [[nodiscard]] bool RemoveShutdownScriptFromPolicy();
  [[nodiscard]] bool ApplyShutdownPolicySettings();
  // What the service does when the policy changed.
  void GroupPolicyChanged();
  // Start: out of the policy object, settings, registered, subscribed. Stop: the reverse.
  void ServiceStart(TGroupPolicyNotifier& ANotifier);
  void ServiceStop(TGroupPolicyNotifier& ANotifier);

private:
  [[nodiscard]] bool Unregister(const std::string& AFirstBase);
  TGroupPolicyObject FPolicy;
  std::string FProgram;
  int FSubscription = 0;
};

// Writes the service's "Description" when its key exists.
void ServiceAfterInstall(const std::string& AServiceName, const std::string& ADescription);

} // namespace quil
