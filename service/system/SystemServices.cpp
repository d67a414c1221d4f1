/*
 * Registers the group-policy notifier and the shutdown-script policy as container singletons; the
 * post callback moves into the notifier's factory, which hands it to the notifier when the
 * container builds it.
 */
#include "service/system/SystemServices.h"

namespace quil {

void RegisterShutdownScriptServices(TContainer& AContainer, TGroupPolicyNotifier::TPost APost) {
  AContainer
      .RegisterType<TGroupPolicyNotifier>([LPost = std::move(APost)](TContainer&) {
        return std::make_shared<TGroupPolicyNotifier>(TGroupPolicyObject(), LPost);
      })
      .Implements<TGroupPolicyNotifier>()
      .AsSingleton();
  AContainer.RegisterType<TShutdownScriptPolicy>([](TContainer&) { return std::make_shared<TShutdownScriptPolicy>(); })
      .Implements<TShutdownScriptPolicy>()
      .AsSingleton();
}

} // namespace quil
