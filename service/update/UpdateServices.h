#pragma once
// The update-file servant and the update manager as the service registers them.

#include "agentruntime/interfaces/RepoLinkIntf.h"
#include "platform/container/Container.h"
#include "service/update/ClientUpdateManager.h"

namespace quil {

// Registers IUpdateFileServant over ARepoLink (singleton) and IClientUpdateManager
// (singleton; resolves IClientStatusReporter, IServerRequestSender, IUpdateFileServant and,
// when the update module registered it, IClientUpdater). Finished parking passes are handled
// through APost on the main thread. Call before the container is built for the update manager.
void RegisterClientUpdateServices(TContainer& AContainer, IRepoLinkPtr ARepoLink, TUpdateMainThreadPost APost,
                                  std::filesystem::path AAgentDir = {});

} // namespace quil
