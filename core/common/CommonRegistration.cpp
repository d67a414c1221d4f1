// Records of the shared units that readers recreate from a stored class name.
#include "core/common/LicensePackage.h"

namespace quil {

QUIL_REGISTER_CLASSES(TLicensePackage);

} // namespace quil
