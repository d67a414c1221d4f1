// Asset-type records that readers recreate from a stored class name.
#include "datamodel/assets/assettypes/AssetTypes.h"

namespace quil {

QUIL_REGISTER_CLASSES(TAssetFieldSetting, TNumberProfile, TAssetInventoryNumberProfile, TAssetType);

} // namespace quil
