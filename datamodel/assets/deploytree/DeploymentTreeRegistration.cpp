// Network-tree records and installation rules, recreated from stored class names. The root
// items are made by code, never from a name.
#include "datamodel/assets/deploytree/DeploymentTree.h"

namespace quil {

QUIL_REGISTER_CLASSES(TComputer, TNetworkComputer, TActiveDirectoryComputer, TIpRangeComputer, TInventoryComputer,
                      TDeploymentCustomData, TDeploymentRootChild, TDomain, TIpRangeConfig, TIpv4RangeConfig,
                      TIPv4RangeGroup, TInstallationRuleOverview, TInstallationRule);

} // namespace quil
