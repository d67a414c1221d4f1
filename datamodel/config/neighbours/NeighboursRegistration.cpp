// Records of the neighbouring record families that configuration sections hold.
#include "datamodel/config/neighbours/NetworkBootRecords.h"
#include "datamodel/config/neighbours/QueryData.h"

namespace quil {

QUIL_REGISTER_CLASSES(TQueryFieldData, TQueryFilterData, TQueryData, TBootLoader, TNetworkBinding, TMacAddressFilter);

} // namespace quil
