// Contract and finance records that readers recreate from a stored class name.
#include "datamodel/assets/contracts/Contracts.h"

namespace quil {

QUIL_REGISTER_CLASSES(TContractMasterDataLink, TContractContactLink, TContractRelationLink, TContractReferencesLinkItem,
                      TContractFolder, TContract, TFinance);

} // namespace quil
