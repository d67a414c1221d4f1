// Custom-field records that readers recreate from a stored class name.
#include "datamodel/assets/customfields/CustomField.h"

namespace quil {

QUIL_REGISTER_CLASSES(TCustomField);

} // namespace quil
