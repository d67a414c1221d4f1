/*
 * Copies the package's declared fields after the inherited assignment, only from another license
 * package.
 */
#include "core/common/LicensePackage.h"

namespace quil {

void TLicensePackage::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLicensePackage*>(&ASource))
    AssignDeclaredFields(*source);
}

QUIL_DEFINE_CLASSES(TLicensePackage);

} // namespace quil
