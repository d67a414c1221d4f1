// Records of the neighbouring record families that configuration sections hold.
#include "datamodel/config/neighbours/NetworkBootRecords.h"

namespace quil {

QUIL_REGISTER_CLASSES(TBootLoader, TNetworkBinding, TMacAddressFilter);

} // namespace quil
