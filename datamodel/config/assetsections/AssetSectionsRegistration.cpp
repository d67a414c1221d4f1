// Asset management, antivirus, communication, container and repository-sync sections.
#include "datamodel/config/assetsections/AssetSections.h"

namespace quil {

QUIL_REGISTER_CLASSES(TAssetManagementConfig, TAviraConfig, TCommunicationConfig, TContainerConfig,
                      TDistribFileRepositoryConfig);

} // namespace quil
