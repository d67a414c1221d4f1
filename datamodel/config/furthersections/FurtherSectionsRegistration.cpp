// Document, finance, first-steps, inventory, knowledge-base, licence, master-data, printout and
// query-management sections, and the table-relation record.
#include "datamodel/config/furthersections/FurtherSections.h"

namespace quil {

QUIL_REGISTER_CLASSES(TDocumentDocumentType, TContractType, TDocumentManagementConfig, TFinancialConfig,
                      TQuilFirstSteps, TvSphereServer, TInventoryConfig, TKnowledgeBaseConfig, TLicenseComparexConfig,
                      TOffice365PortalConfig, TLicenseManagementConfig, TContactConfig, TContractConfig,
                      TMasterDataConfig, TPrintoutAssetManagement, TPrintoutConfig, TQueryManagementConfig, TTableData);

} // namespace quil
