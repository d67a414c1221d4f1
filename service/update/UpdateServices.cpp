#include "service/update/UpdateServices.h"

#include "service/update/UpdateFileServant_Client.h"

namespace quil {

void RegisterClientUpdateServices(TContainer& AContainer, IRepoLinkPtr ARepoLink, TUpdateMainThreadPost APost,
                                  std::filesystem::path AAgentDir) {
  AContainer.RegisterInstance<IUpdateFileServant>(std::make_shared<TUpdateFileServant_Client>(ARepoLink, AAgentDir));
  AContainer
      .RegisterType<TClientUpdateManager>([LPost = std::move(APost), AAgentDir](TContainer& C) {
        IClientUpdaterPtr LUpdater;
        C.TryResolve<IClientUpdater>(LUpdater);
        return std::make_shared<TClientUpdateManager>(C.Resolve<IClientStatusReporter>(),
                                                      C.Resolve<IUpdateFileServant>(),
                                                      C.Resolve<IServerRequestSender>(), LUpdater, AAgentDir, LPost);
      })
      .Implements<IClientUpdateManager>()
      .AsSingleton();
}

} // namespace quil
