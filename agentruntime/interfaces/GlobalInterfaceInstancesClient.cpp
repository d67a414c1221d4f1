/*
 * Defines two process-wide holders; constinit makes the compiler reject any run-time
 * initialisation.
 */
#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"

namespace quil {

constinit TGlobalValue<IRepoLinkPtr> GRepoLink;
constinit TGlobalValue<IJobListProviderPtr> GWumJobListProvider;

} // namespace quil
