// Configuration sections that readers recreate from a stored class name.
#include "datamodel/config/UlvexConfigQuilClient.h"

namespace quil {

QUIL_REGISTER_CLASSES(TClientConfig);

} // namespace quil
