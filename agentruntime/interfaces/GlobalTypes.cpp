/*
 * Defines the shared client values, the copying of server lists and the registration rule of
 * plug-in descriptions.
 */
#include "agentruntime/interfaces/GlobalTypes.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

constinit TGlobalValue<std::string> GClientId;
constinit TGlobalValue<std::string> GPrimaryMac;
constinit TGlobalValue<IServerListProviderPtr> GServerListProvider;

IServerListSnapshot::~IServerListSnapshot() = default;

std::vector<TSrvConnInfo> CopyServerList(IServerListProvider& AProvider) {
  // Iterating a provider that offers snapshots would bypass its lock, so its own copy is
  // preferred.
  if (auto* snapshot = dynamic_cast<IServerListSnapshot*>(&AProvider))
    return snapshot->GetServers();
  std::vector<TSrvConnInfo> servers;
  for (const TSrvConnInfo* server : AProvider.GetItemList())
    if (server)
      servers.push_back(*server);
  return servers;
}

bool TPluginInfo::GetRegister() const {
  // A file name of only blanks counts as none, so this can be false although FRegister is true.
  return FRegister && !Trim(FFilename).empty();
}

void TPluginInfo::Clear() {
  FDescription.clear();
  FEnabled = false;
  FFilename.clear();
  FID.clear();
  FPriority = 0;
  FRegister = true;
}

QUIL_DEFINE_CLASSES(TPluginInfo, TStartUpdateInfo);

} // namespace quil
