// The software catalogue's state records, recreated from stored class names; the widget data
// are made by their widgets and stay unregistered.
#include "datamodel/assets/licencedashboard/LicenceDashboard.h"

namespace quil {

QUIL_REGISTER_CLASSES(TComparexVersionInfo, TComparexProcessingStatus, TTarnCatalogRecalcLog);

} // namespace quil
