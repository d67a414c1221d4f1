// Licence products, their links and manual assignments, recreated from stored class names.
#include "datamodel/assets/licenceproducts/LicenceProducts.h"

namespace quil {

QUIL_REGISTER_CLASSES(TLicenseProductOverview, TLicenseProductOverviewDetectionPattern, TLicenseLicenseProductLink,
                      TLicenseNewVersionRightProductLink, TLicenseNewVersionRightDetectionPatternLink,
                      TLicenseProductLicenseLink, TLicenseProductClientLink, TLicenseProductAssetLink,
                      TLicenseProductContactLink, TLicenseProductRelationLink, TManualLicenseAssignment,
                      TFullManualLicenseAssignment, TLicenseProduct);

} // namespace quil
