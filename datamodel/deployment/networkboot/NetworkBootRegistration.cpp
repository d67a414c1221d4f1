/*
 * Registers the network-boot record classes, the same nine that NetworkBootRecords.cpp defines.
 */
#include "datamodel/deployment/networkboot/NetworkBootRecords.h"

namespace quil {

QUIL_REGISTER_CLASSES(TBootLoader, TNetworkBinding, TMacAddressFilter, TBootClientInfo, TRolloutInfo,
                      TDuplicatedMacAddresses, TIpAddress, TServerInfo, TOsdStatus);

} // namespace quil
