// Mapped objects of the agent runtime that readers recreate from a stored class name.
#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/interfaces/ServerConnectionInfo.h"

namespace quil {

QUIL_REGISTER_CLASSES(TSrvConnInfo, TPluginInfo, TStartUpdateInfo);

} // namespace quil
