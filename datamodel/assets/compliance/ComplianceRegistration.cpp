// Compliance results, consumers and client virtualization, recreated from stored class names.
#include "datamodel/assets/compliance/Compliance.h"

namespace quil {

QUIL_REGISTER_CLASSES(TLicenseConsumer, TClientLicenseConsumer, TAssetLicenseConsumer, TContactLicenseConsumer,
                      TComplianceLicense, TDowngrades, TComplianceProduct, TComplianceProductDetails, TClientLicense,
                      TAssetLicense, TContactLicense, TVirtualizationClientLink, TVirtualizationHostLink,
                      TVirtualizationVirtualMachineLink, TClientVirtualizationConfig);

} // namespace quil
