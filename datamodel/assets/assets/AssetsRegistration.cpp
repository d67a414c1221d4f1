/*
 * Hands the asset, asset link and asset collection record classes to the registration macro.
 */
#include "datamodel/assets/assets/Asset.h"

namespace quil {

QUIL_REGISTER_CLASSES(TAsset, TAssetBasic, TAssetClientCreationValue, TAssetRental, TAssetLink, TAssetLinkCollection,
                      TTicketAssetLink, TAssetLinkGroup, TAssetCollection, TAssetCollectionLink);

} // namespace quil
