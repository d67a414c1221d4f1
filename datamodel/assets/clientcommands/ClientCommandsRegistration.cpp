// Client-command records that readers recreate from a stored class name.
#include "datamodel/assets/clientcommands/CCBaseData.h"

namespace quil {

QUIL_REGISTER_CLASSES(TCCCustomData, TCCBaseData);

} // namespace quil
