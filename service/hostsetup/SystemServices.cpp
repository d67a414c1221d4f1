/*
 * Registers the group-policy notifier and the shutdown-script policy as singletons, and runs the
 * policy's service start and stop over them for as long as the holder lives.
 */
#include "service/hostsetup/SystemServices.h"

#include "core/logging/UlvexLogger.h"

namespace quil {

void RegisterShutdownScriptServices(TContainer& AContainer, TGroupPolicyNotifier::TPost APost) {
  AContainer
      .RegisterType<TGroupPolicyNotifier>([post = std::move(APost)](TContainer&) {
        return std::make_shared<TGroupPolicyNotifier>(TGroupPolicyObject(), post);
      })
      .Implements<TGroupPolicyNotifier>()
      .AsSingleton();
  AContainer.RegisterType<TShutdownScriptPolicy>([](TContainer&) { return std::make_shared<TShutdownScriptPolicy>(); })
      .Implements<TShutdownScriptPolicy>()
      .AsSingleton();
}

void TServiceShutdownScript::Start(TContainer& AContainer, TGroupPolicyNotifier::TPost APost) {
  if (FPolicy)
    return;
  if (!AContainer.HasService<TShutdownScriptPolicy>() || !AContainer.HasService<TGroupPolicyNotifier>()) {
    RegisterShutdownScriptServices(AContainer, std::move(APost));
    AContainer.Build();
  }
  FNotifier = AContainer.Resolve<TGroupPolicyNotifier>();
  FPolicy = AContainer.Resolve<TShutdownScriptPolicy>();
  // Both members are set before this call, so if it throws, Stop still runs the policy's stop.
  FPolicy->ServiceStart(*FNotifier);
}

void TServiceShutdownScript::Stop() {
  if (!FPolicy)
    return;
  // The destructor calls Stop, and an exception leaving a destructor would end the process.
  try {
    FPolicy->ServiceStop(*FNotifier);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ServiceStop");
  }
  FPolicy.reset();
  FNotifier.reset();
}

} // namespace quil
