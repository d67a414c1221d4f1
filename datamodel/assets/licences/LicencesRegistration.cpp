// Licences, their links and coefficients, recreated from stored class names.
#include "datamodel/assets/licences/Licences.h"

namespace quil {

QUIL_REGISTER_CLASSES(TLicenseLicenseLink, TLicenseLinkCollection, TLicense, TLicenseCoefficient);

} // namespace quil
