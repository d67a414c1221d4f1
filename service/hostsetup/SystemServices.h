#pragma once
// The registrations of the agent's system services, as the service's start-up makes them.

#include "platform/container/Container.h"
#include "service/hostsetup/MsiCommands.h"
#include "service/hostsetup/ShutdownScript.h"

namespace quil {

// The group-policy notifier (singleton, changes told through APost on the main thread) and the
// shutdown-script policy (singleton). Neither is started here: the start-up calls
// TShutdownScriptPolicy::ServiceStart with the notifier, and ServiceStop on the way down.
void RegisterShutdownScriptServices(TContainer& AContainer, TGroupPolicyNotifier::TPost APost);

// The shutdown script while the service runs: registered at its start and again after every
// policy change, removed when it stops.
class TServiceShutdownScript {
public:
  // Registers the two services unless they are, then runs the policy's service start.
  void Start(TContainer& AContainer, TGroupPolicyNotifier::TPost APost);
  // Nothing when not started.
  void Stop();
  ~TServiceShutdownScript() { Stop(); }

private:
  std::shared_ptr<TGroupPolicyNotifier> FNotifier;
  std::shared_ptr<TShutdownScriptPolicy> FPolicy;
};

} // namespace quil
