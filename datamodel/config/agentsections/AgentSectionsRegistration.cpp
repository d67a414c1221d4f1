// Agent installation, client command, database, account, login and network sections.
#include "datamodel/config/agentsections/AgentSections.h"

namespace quil {

QUIL_REGISTER_CLASSES(TAgentInstallationConfig, TClientCommandConfig, TDatabaseConfig, TUserAccount,
                      TGlobalAccountsConfig, TLoginConfig, TNetwork, TNetworkConfig);

} // namespace quil
