// The configuration root and the Nelto connection section.
#include "datamodel/config/root/UlvexConfigQuil.h"

namespace quil {

QUIL_REGISTER_CLASSES(TQuilConfig, TNeltoConnectionConfig);

} // namespace quil
