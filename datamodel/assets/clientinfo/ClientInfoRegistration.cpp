// Client records that readers recreate from a stored class name.
#include "datamodel/assets/clientinfo/ClientInfo.h"

namespace quil {

QUIL_REGISTER_CLASSES(TCltClientInfo, TQueryRecord, TClientQueryRecord, TAssetQueryRecord, TJobQueryRecord,
                      TClientLinkItem, TAssetClientLinkItem);

} // namespace quil
