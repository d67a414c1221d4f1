// Network binding, deployment, directory and update-service sections.
#include "datamodel/config/deploysections/DeploymentSections.h"

namespace quil {

QUIL_REGISTER_CLASSES(TNetworkBindingConfig, TOsdGeneralConfig, TActiveDirectoryConfig, TInstallationSettings,
                      TNewUpdatesData, TProxySettings, TUpdateSearchSettings, TUpdateStartPageSettings,
                      TActiveUpdateConfig);

} // namespace quil
