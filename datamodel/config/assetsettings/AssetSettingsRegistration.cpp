// Multi-language items, asset states and the asset-management settings records.
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"

namespace quil {

QUIL_REGISTER_CLASSES(TMultiLanguageItem, TAssetState, TAssetManagementCSVImportConfig,
                      TAssetManagementInventoryNumberConfig);

} // namespace quil
