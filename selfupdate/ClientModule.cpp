// The self-update module: the preloader loads it, and it registers the update driver in the
// container that every module of the process shares.

#include "platform/container/ModuleRegistration.h"
#include "selfupdate/ClientUpdater.h"

QUIL_MODULE_REGISTRATION(AContainer) {
  using namespace quil;
  AContainer
      .RegisterType<TClientUpdater>([](TContainer& C) {
        return std::make_shared<TClientUpdater>(C.Resolve<IServerRequestSender>(), C.Resolve<IClientStatusReporter>(),
                                                C.Resolve<IUpdateFileServant>());
      })
      .Implements<IClientUpdater>();
}
