/*
 * Puts the update parts into the container: the file servant as a finished object, the update
 * manager as a factory whose dependencies are resolved when it runs.
 */
#include "service/update/UpdateServices.h"

#include "service/update/UpdateFileServant_Client.h"

namespace quil {

void RegisterClientUpdateServices(TContainer& AContainer, IRepoLinkPtr ARepoLink, TUpdateMainThreadPost APost,
                                  std::filesystem::path AAgentDir) {
  AContainer.RegisterInstance<IUpdateFileServant>(std::make_shared<TUpdateFileServant_Client>(ARepoLink, AAgentDir));
  // The factory holds its own callback and directory, since it can run after this function has
  // returned.
  AContainer
      .RegisterType<TClientUpdateManager>([post = std::move(APost), AAgentDir](TContainer& C) {
        IClientUpdaterPtr updater;
        // The updater is optional, hence TryResolve; the manager gets the pointer as this call
        // leaves it.
        C.TryResolve<IClientUpdater>(updater);
        return std::make_shared<TClientUpdateManager>(C.Resolve<IClientStatusReporter>(),
                                                      C.Resolve<IUpdateFileServant>(),
                                                      C.Resolve<IServerRequestSender>(), updater, AAgentDir, post);
      })
      .Implements<IClientUpdateManager>()
      .AsSingleton();
}

} // namespace quil
